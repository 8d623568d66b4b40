/*
 * Keeps the low-pass coefficient in step with the cutoff; prepare takes 44.1 kHz for a
 * non-positive rate, then resets states and cutoff.
 */
#include "engine/ToneFilter.h"

#include <algorithm>
#include <cmath>

namespace hl72
{
void ToneFilter::prepare(double newSampleRate)
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    reset();
}

void ToneFilter::reset() noexcept
{
    lastRatio = 1.0f;
    setCutoff(kMaxCutoff);
    toneLowL = toneLowR = 0.0f;
}

void ToneFilter::setCutoff(float cutoffHz) noexcept
{
    constexpr double twoPi = 6.28318530717958647692;
    toneCutoff = cutoffHz;
    // At 16 kHz and 44.1 kHz, the coefficient is 1 - e^(-2.28) ≈ 0.90.
    const double hz = std::min(static_cast<double>(std::max(cutoffHz, 10.0f)), 0.45 * sampleRate);
    toneCoef = static_cast<float>(1.0 - std::exp(-twoPi * hz / sampleRate));
}
} // namespace hl72
