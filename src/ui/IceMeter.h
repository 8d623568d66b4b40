#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A pair of horizontal 30-segment meters, left channel above and right below; levels 0 to 1.
class IceMeter : public juce::Component
{
public:
    IceMeter();

    void paint(juce::Graphics& g) override;
    static void drawBar(juce::Graphics& g, juce::Rectangle<float> area, float value);
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    // Segments lit for a level: value x 30 rounded half away from zero, kept to 0..30.
    static int litSegments(float value) noexcept;

    float levelL = 0.0f;
    float levelR = 0.0f;
};
