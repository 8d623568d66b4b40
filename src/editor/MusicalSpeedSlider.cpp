#include "editor/MusicalSpeedSlider.h"

#include "engine/MusicalIntervals.h"

double MusicalSpeedSlider::snapValue(double attemptedValue, juce::Slider::DragMode dragMode)
{
    // Typed values, host automation and attachment updates arrive as notDragging: never moved.
    if (dragMode == juce::Slider::notDragging || !snapModeProvider)
        return attemptedValue;

    const int mode = snapModeProvider();
    if (mode != hl72::musical::softLatch && mode != hl72::musical::hardSnap)
        return attemptedValue;

    // Hard Snap rounds to whole semitones (25 value units per octave, 50 at unison) and clamps to
    // 0 ... 100; Soft Latch pulls towards the nearby interval. Both are the engine's own behaviours.
    const auto behaviour = static_cast<hl72::musical::Behaviour>(mode);
    return static_cast<double>(hl72::musical::applyBehaviour(static_cast<float>(attemptedValue), behaviour));
}
