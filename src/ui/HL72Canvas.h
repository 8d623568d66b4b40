#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The panel that carries every control of the window; its painting is delegated to the editor.
class HL72Canvas : public juce::Component
{
public:
    std::function<void(juce::Graphics&)> onPaint;

    void paint(juce::Graphics& g) override
    {
        if (onPaint)
            onPaint(g);
    }
};
