#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A large push button with a bold caption over a small second line. Red style (redToggle) lights
// with the toggle state; blue style lights while held down.
class TwoLineButton : public juce::Button
{
public:
    TwoLineButton(const juce::String& top, const juce::String& bottom, bool redStyle);

    void paintButton(juce::Graphics& g, bool shouldDrawAsHighlighted, bool shouldDrawAsDown) override;

    // Sets both lines, the accessible title ("TOP BOTTOM") and repaints.
    void setLines(const juce::String& top, const juce::String& bottom);

    juce::String topText, bottomText;
    bool redToggle = false;
};
