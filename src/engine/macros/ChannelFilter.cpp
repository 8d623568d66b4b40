#include "engine/macros/ChannelFilter.h"

#include <algorithm>
#include <cmath>

namespace hl72
{
void ChannelFilter::Svf::setCutoff(double cutoffHz, double rate) noexcept
{
    // The same arithmetic as juce::dsp::StateVariableTPTFilter::update().
    constexpr double pi = 3.14159265358979323846;
    g = static_cast<float>(std::tan(pi * cutoffHz / rate));
    r2 = static_cast<float>(1.0 / static_cast<double>(kResonance));
    h = static_cast<float>(1.0 / (1.0 + static_cast<double>(r2 * g) + static_cast<double>(g * g)));
    gPlusR2 = g + r2;
}

void ChannelFilter::prepare(double newSampleRate)
{
    sampleRate = newSampleRate;
    maxCutoffHz = static_cast<float>(0.49 * newSampleRate);
    lowpassHz = highpassHz = -1.0f;
    setLowpass(std::min(maxCutoffHz, 20000.0f));
    setHighpass(20.0f);
    reset();
}

void ChannelFilter::reset() noexcept
{
    lowpass.s1 = lowpass.s2 = 0.0f;
    highpass.s1 = highpass.s2 = 0.0f;
}

void ChannelFilter::setLowpass(float cutoffHz) noexcept
{
    cutoffHz = std::min(cutoffHz, maxCutoffHz);
    if (cutoffHz == lowpassHz)
        return;
    lowpassHz = cutoffHz;
    lowpass.setCutoff(cutoffHz, sampleRate);
}

void ChannelFilter::setHighpass(float cutoffHz) noexcept
{
    cutoffHz = std::min(cutoffHz, maxCutoffHz);
    if (cutoffHz == highpassHz)
        return;
    highpassHz = cutoffHz;
    highpass.setCutoff(cutoffHz, sampleRate);
}
} // namespace hl72
