#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The bypass button: toggle state on means bypassed (a dim symbol), off a lit symbol with a glow.
class PowerButton : public juce::Button
{
public:
    PowerButton();

    void paintButton(juce::Graphics& g, bool shouldDrawAsHighlighted, bool shouldDrawAsDown) override;
};
