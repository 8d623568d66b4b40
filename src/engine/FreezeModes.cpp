/*
 * Sets the sample-rate-dependent coefficients and phase steps used by the inline smoothing, colour
 * and gain code, clears the running state, and takes each slice's mode and stutter rate. prepare()
 * must come first, because setSlice() uses its sampleRate for the stutter step.
 */
#include "engine/FreezeModes.h"

#include "engine/OnePole.h"

#include <algorithm>
#include <cmath>

namespace hl72
{
namespace
{
constexpr double twoPi = 6.283185307179586;

} // namespace

void FreezeModes::prepare(double rate) noexcept
{
    sampleRate = rate;
    directionCoef = onePoleCoefficient(0.05, rate);
    shareCoef = onePoleCoefficient(0.09, rate);
    gateCoef = onePoleCoefficient(0.004, rate);
    swellRampCoef = onePoleCoefficient(0.35, rate);
    // The Ghost low-pass cutoff is 0.45 of the rate, capped at 2400 Hz; at 44.1 kHz the cap
    // applies, giving 1 - exp(-2π·2400/44100) ≈ 0.29.
    ghostCoef = static_cast<float>(1.0 - std::exp(-twoPi * std::min(0.45 * rate, 2400.0) / rate));
    swellPhaseStep = static_cast<float>(0.16 / rate);
    stutterPhaseStep = static_cast<float>(static_cast<double>(stutterRate) / rate);
    reset();
}

void FreezeModes::reset() noexcept
{
    reverseDirection = 1.0f;
    swellAmount = stutterAmount = ghostAmount = 0.0f;
    swellRamp = 1.0f;
    swellPhase = stutterPhase = 0.0f;
    stutterGate = 1.0f;
    ghostLowL = ghostLowR = 0.0f;
    atRest = false;
}

void FreezeModes::setSlice(int mode, float stutterRateHz) noexcept
{
    const int newMode = std::clamp(mode, 0, 4);
    // Only a real mode change wakes smooth(), so the shares head for the new targets.
    if (newMode != currentMode)
        atRest = false;
    currentMode = newMode;
    if (stutterRateHz != stutterRate)
    {
        stutterRate = stutterRateHz;
        stutterPhaseStep = static_cast<float>(static_cast<double>(stutterRate) / sampleRate);
    }
}


} // namespace hl72
