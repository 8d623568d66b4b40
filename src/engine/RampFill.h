#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace hl72
{
// The next n values of a linear ramp into out: the values of n calls of getNextValue(), with a
// plain fill (which vectorises) once the ramp rests.
inline void fillRamp(juce::SmoothedValue<float>& ramp, float* out, int n) noexcept
{
    int i = 0;
    for (; i < n && ramp.isSmoothing(); ++i)
        out[i] = ramp.getNextValue();
    const float target = ramp.getTargetValue();
    for (; i < n; ++i)
        out[i] = target;
}
} // namespace hl72
