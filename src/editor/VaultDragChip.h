#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// "DRAG TO DAW": dragging it out of the window hands the selected take (or its edited render) to the host.
class VaultDragChip : public juce::Component
{
public:
    VaultDragChip();

    void paint(juce::Graphics& g) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;

    std::function<juce::File()> fileProvider;
    bool dragStarted = false;
};
