#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The speed fader: while dragged with musical speed on, it snaps (HARD SNAP) or latches (SOFT LATCH)
// to musical intervals. Values set by typing, the host or the attachment are never snapped.
class MusicalSpeedSlider : public juce::Slider
{
public:
    ~MusicalSpeedSlider() override = default;

    double snapValue(double attemptedValue, juce::Slider::DragMode dragMode) override;

    // 0 off or DISPLAY, 1 SOFT LATCH, 2 HARD SNAP.
    std::function<int()> snapModeProvider;
};
