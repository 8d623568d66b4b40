#include "engine/FreezeModes.h"

#include <algorithm>
#include <cmath>

namespace hl72
{
namespace
{
constexpr double twoPi = 6.283185307179586;

float onePole(double seconds, double sampleRate)
{
    return static_cast<float>(1.0 - std::exp(-1.0 / (seconds * sampleRate)));
}
} // namespace

void FreezeModes::prepare(double rate) noexcept
{
    sampleRate = rate;
    directionCoef = onePole(0.05, rate);
    shareCoef = onePole(0.09, rate);
    gateCoef = onePole(0.004, rate);
    swellRampCoef = onePole(0.35, rate);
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
}

void FreezeModes::setSlice(int mode, float stutterRateHz) noexcept
{
    currentMode = std::clamp(mode, 0, 4);
    if (stutterRateHz != stutterRate)
    {
        stutterRate = stutterRateHz;
        stutterPhaseStep = static_cast<float>(static_cast<double>(stutterRate) / sampleRate);
    }
}

void FreezeModes::colour(float& left, float& right) noexcept
{
    if (ghostAmount <= 0.0001f)
        return;
    ghostLowL += (left - ghostLowL) * ghostCoef;
    ghostLowR += (right - ghostLowR) * ghostCoef;
    left += ghostAmount * (ghostLowL - left);
    right += ghostAmount * (ghostLowR - right);
}

float FreezeModes::shapeGain(float g) noexcept
{
    if (swellRamp < 1.0f)
    {
        swellRamp = std::min(1.0f, swellRamp + (1.02f - swellRamp) * swellRampCoef);
        g *= swellRamp;
    }
    if (swellAmount > 0.0001f)
    {
        swellPhase += swellPhaseStep;
        if (swellPhase >= 1.0f)
            swellPhase -= 1.0f;
        g *= 1.0f - 0.08f * swellAmount * (0.5f + 0.5f * std::sin(static_cast<float>(twoPi) * swellPhase));
    }
    if (stutterAmount > 0.0001f)
    {
        stutterPhase += stutterPhaseStep;
        if (stutterPhase >= 1.0f)
            stutterPhase -= 1.0f;
        const float gate = stutterPhase < 0.62f ? 1.0f : 0.0f;
        stutterGate += (gate - stutterGate) * gateCoef;
        g *= 1.0f - stutterAmount * (1.0f - stutterGate);
    }
    if (ghostAmount > 0.0001f)
        g *= 1.0f - 0.1f * ghostAmount;
    return g;
}
} // namespace hl72
