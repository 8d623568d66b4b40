#include "engine/dust/JitterEngine.h"

#include <algorithm>

namespace hl72
{
namespace
{
float followerCoeff(double seconds, double sampleRate) noexcept
{
    return static_cast<float>(1.0 - std::exp(-1.0 / (seconds * sampleRate)));
}
} // namespace

void JitterEngine::prepare(double newSampleRate)
{
    sampleRate = newSampleRate;
    baseDelay = static_cast<float>(0.0015 * sampleRate);
    maxDelay = static_cast<float>(0.004 * sampleRate);
    length = static_cast<int>(0.004 * sampleRate) + 4;
    for (auto& c : channels)
        c.line.assign(static_cast<std::size_t>(length), 0.0f);
    fastCoeff = followerCoeff(0.002, sampleRate);
    slowCoeff = followerCoeff(0.05, sampleRate);
    reset();
}

void JitterEngine::reset() noexcept
{
    for (auto& c : channels)
    {
        std::fill(c.line.begin(), c.line.end(), 0.0f);
        c.fast = c.slow = 0.0f;
        c.value = c.step = 0.0f;
        c.countdown = 0;
        c.tapMix = 1.0f;
    }
    channels[0].random.seed = kSeedLeft;
    channels[1].random.seed = kSeedRight;
    writeIndex[0] = writeIndex[1] = 0;
    updateStepPeriod();
}

void JitterEngine::setAmount(float amount) noexcept
{
    const float j = std::clamp(amount, 0.0f, 1.0f);
    depth = static_cast<float>(0.0007 * sampleRate * static_cast<double>(j * j));
    active = depth > 0.0001f;
    stepPeriodAt44k = 786.0; // 1600 - 1480 x 0.55
    updateStepPeriod();
}

void JitterEngine::updateStepPeriod() noexcept
{
    stepPeriod = std::max(8, static_cast<int>(sampleRate / 44100.0 * stepPeriodAt44k));
}
} // namespace hl72
