#include "engine/ModernPitchShifter.h"

#include <algorithm>
#include <cmath>

namespace hl72
{
float shifterRatioForSemis(float semis) noexcept
{
    if (!(semis >= -24.0f)) // also catches a NaN
        return 0.25f;
    return std::exp2(std::min(semis, 24.0f) / 12.0f);
}

void ModernPitchShifter::prepare(double newSampleRate)
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    window = std::max(512.0f, static_cast<float>(0.05 * sampleRate));
    inverseWindow = 1.0f / window;
    bufferLength = static_cast<int>(2.0f * window) + 16;
    latencySamples = static_cast<int>(0.5f * window + 4.0f);
    latencyPhase = static_cast<float>(latencySamples - 4) / window;
    resyncThreshold = std::max(2.0f, static_cast<float>(0.0005 * sampleRate));
    resyncLength = std::max(32, static_cast<int>(0.005 * sampleRate));

    for (auto& buffer : buffers)
        buffer.assign(static_cast<size_t>(bufferLength), 0.0f);
    ratio.reset(sampleRate, 0.04);
    reset();
}

void ModernPitchShifter::reset() noexcept
{
    phase = 0.0f;
    resyncCounter = -1;
    resyncMix = 0.0f;
    resyncPhase = 0.0f;
    wasNearUnity = false;
    for (auto& buffer : buffers)
        std::fill(buffer.begin(), buffer.end(), 0.0f);
    writeIndex[0] = writeIndex[1] = 0;
    lastDrySample[0] = lastDrySample[1] = 0.0f;
    ratio.setCurrentAndTargetValue(targetRatio);
}

void ModernPitchShifter::setTargetRatio(float newRatio) noexcept
{
    targetRatio = newRatio;
    ratio.setTargetValue(newRatio);
}
} // namespace hl72
