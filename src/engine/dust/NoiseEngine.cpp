/*
 * Prepares the noise filters. prepare computes the fixed 60 Hz high-pass and reapplies the stored
 * low-pass cutoff at the new rate before reset. setLowpass clamps the cutoff and recomputes only
 * when it changes.
 */
#include "engine/dust/NoiseEngine.h"

#include "engine/StereoLanes.h"

#include <algorithm>
#include <cmath>

namespace hl72
{
void NoiseEngine::SvfCoefficients::set(double cutoffHz, double rate) noexcept
{
    // The arithmetic of juce::dsp::StateVariableTPTFilter::update(), resonance 1 / sqrt(2).
    constexpr double pi = 3.14159265358979323846;
    constexpr float resonance = 0.70710677f;
    // At 60 Hz and 48 kHz, g is tan(0.003927), about 0.00393.
    g = static_cast<float>(std::tan(pi * cutoffHz / rate));
    const float r2 = 1.0f / resonance;
    h = static_cast<float>(1.0 / (1.0 + static_cast<double>(r2 * g) + static_cast<double>(g * g)));
    gPlusR2 = g + r2;
}

void NoiseEngine::generate(float* left, float* right, int n) noexcept
{
    generate(n,
             [left, right](int i, Float2 v) noexcept
             {
                 left[i] = v[0];
                 right[i] = v[1];
             });
}

void NoiseEngine::prepare(double newSampleRate)
{
    sampleRate = newSampleRate;
    highpass.set(static_cast<double>(kHighpassHz), sampleRate);
    const float cutoff = lowpassCutoff;
    // Clearing the stored cutoff gets past the unchanged check, so the low-pass is recomputed for
    // the new rate.
    lowpassCutoff = -1.0f;
    setLowpass(cutoff);
    reset();
}

void NoiseEngine::reset() noexcept
{
    for (auto& c : channels)
        c = Channel{};
    channels[0].random.seed = kSeedLeft;
    channels[1].random.seed = kSeedRight;
}

void NoiseEngine::setLowpass(float cutoffHz) noexcept
{
    // Above 0.49 of the sample rate the filter would turn unstable (at rates below 40.8 kHz).
    const float limit = std::min(20000.0f, static_cast<float>(0.49 * sampleRate));
    // At 22050 Hz the limit is 10804.5 Hz, and the inner min keeps the lower bound from exceeding
    // it.
    cutoffHz = std::clamp(cutoffHz, std::min(500.0f, limit), limit);
    if (cutoffHz == lowpassCutoff)
        return;
    lowpassCutoff = cutoffHz;
    lowpass.set(static_cast<double>(cutoffHz), sampleRate);
}
} // namespace hl72
