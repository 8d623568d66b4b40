#include "engine/dust/MachineDrift.h"

#include <algorithm>

namespace hl72
{
void MachineDrift::prepare(double newSampleRate)
{
    sampleRate = newSampleRate;
    baseDelay = static_cast<float>(0.005 * sampleRate);
    maxDelay = static_cast<float>(0.011 * sampleRate);
    length = static_cast<int>(0.011 * sampleRate) + 4;
    lineL.assign(static_cast<std::size_t>(length), 0.0f);
    lineR.assign(static_cast<std::size_t>(length), 0.0f);
    wowIncrement = kTwoPi * kWowRateHz / sampleRate;
    flutterIncrement = kTwoPi * kFlutterRateHz / sampleRate;
    setAmount(amount);
    reset();
}

void MachineDrift::reset() noexcept
{
    std::fill(lineL.begin(), lineL.end(), 0.0f);
    std::fill(lineR.begin(), lineR.end(), 0.0f);
    writeIndex = 0;
    wowPhase = flutterPhase = 0.0;
    wowDepth = flutterDepth = 0.0f;
}

void MachineDrift::setAmount(float newAmount) noexcept
{
    amount = std::clamp(newAmount, 0.0f, 1.0f);
    const double squared = static_cast<double>(amount) * static_cast<double>(amount);
    wowDepthTarget = static_cast<float>(squared * 0.0035 * sampleRate);
    flutterDepthTarget = static_cast<float>(squared * 0.0003 * sampleRate);
}
} // namespace hl72
