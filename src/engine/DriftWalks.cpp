/*
 * Derives the walks' timing from the sample rate and the slice's drift amount: the 50 ms jitter
 * redraw interval, the drift redraw period and the scan/wow LFO rate.
 */
#include "engine/DriftWalks.h"

#include <algorithm>

namespace hl72
{
void DriftWalks::prepare(double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    jitterInterval = static_cast<float>(0.05 * sampleRate);
    updatePeriod();
    reset();
}

void DriftWalks::reset() noexcept
{
    st = State{};
    st.driftDepth = driftTarget;
    st.breatheMix = breatheTarget;
}

void DriftWalks::setSlice(float driftAmount0to100, bool breathe) noexcept
{
    const float d = driftAmount0to100 / 100.0f;
    breatheTarget = breathe ? 1.0f : 0.0f;
    driftTarget = d;
    // The LFO rate runs from 0.04 Hz at drift 0 to 0.32 Hz at drift 100.
    rateHz = 0.04f + 0.28f * d;
    if (d != amount)
    {
        amount = d;
        updatePeriod();
    }
}

void DriftWalks::updatePeriod() noexcept
{
    // The period runs from 0.35 s at no drift down to 0.08 s at full drift.
    const double seconds = 0.35 - 0.27 * static_cast<double>(amount);
    // At 48 kHz the period is 16800 samples at no drift and 3840 at full drift.
    periodForAmount = std::max(1, static_cast<int>(std::max(0.0, seconds * sampleRate)));
}
} // namespace hl72
