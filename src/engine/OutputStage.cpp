#include "engine/OutputStage.h"

#include "engine/Sanitise.h"

#include <algorithm>
#include <cmath>

namespace hl72
{
namespace
{
int rampSamples(double sampleRate, double seconds) { return static_cast<int>(std::floor(seconds * sampleRate)); }

float decibelsToGain(float db) noexcept { return db <= -100.0f ? 0.0f : std::pow(10.0f, db / 20.0f); }

float softClip(float x) noexcept { return OutputStage::kCeiling * std::tanh(x / OutputStage::kCeiling); }
} // namespace

float OutputStage::trimGain(float db) noexcept { return decibelsToGain(db); }

void OutputStage::prepare(double sampleRate, float outTrimDb, bool bypass)
{
    blendWet.reset(rampSamples(sampleRate, 0.03));
    blendDry.reset(rampSamples(sampleRate, 0.03));
    outputGain.reset(rampSamples(sampleRate, 0.03));
    outputTrim.reset(rampSamples(sampleRate, 0.02));
    bypassMix.reset(rampSamples(sampleRate, 0.04));

    blendWet.setCurrentAndTargetValue(1.0f);
    blendDry.setCurrentAndTargetValue(0.0f);
    outputGain.setCurrentAndTargetValue(1.0f);
    outputTrim.setCurrentAndTargetValue(trimGain(outTrimDb));
    bypassMix.setCurrentAndTargetValue(bypass ? 0.0f : 1.0f);

    for (auto& f : focus)
        f.prepare(sampleRate);
}

void OutputStage::setTargets(const Settings& s) noexcept
{
    blendWet.setTargetValue(std::min(1.0f, s.macBlend / 50.0f));
    blendDry.setTargetValue(std::max(0.0f, 1.0f - s.macBlend / 50.0f));
    outputGain.setTargetValue(decibelsToGain((s.macOutput - 50.0f) * 0.48f));

    for (auto& f : focus)
    {
        f.setLowpass(s.focusLowpassHz);
        f.setHighpass(s.focusHighpassHz);
    }

    outputTrim.setTargetValue(trimGain(s.outTrimDb));
    bypassMix.setTargetValue(s.bypass ? 0.0f : 1.0f);
}

OutputStage::Peaks OutputStage::process(const Io& io, int numSamples) noexcept
{
    switch (io.tap)
    {
    case Tap::wetOnly:
        return run<Tap::wetOnly>(io, numSamples);
    case Tap::fullOutput:
        return run<Tap::fullOutput>(io, numSamples);
    case Tap::off:
        break;
    }
    return run<Tap::off>(io, numSamples);
}

template <OutputStage::Tap tapMode>
OutputStage::Peaks OutputStage::run(const Io& io, int numSamples) noexcept
{
    Peaks peaks;
    const float* dryL = io.dry[0];
    const float* dryR = io.dry[1];
    const float* wetL = io.wet[0];
    const float* wetR = io.wet[1];
    float* hostL = io.out[0];
    float* hostR = io.out[1];

    for (int i = 0; i < numSamples; ++i)
    {
        const float wet = blendWet.getNextValue();
        const float dry = blendDry.getNextValue();
        const float gain = outputGain.getNextValue() * outputTrim.getNextValue();
        const float mix = bypassMix.getNextValue();

        const float fL = focus[0].processSample(wetL[i] * wet);
        const float fR = focus[1].processSample(wetR[i] * wet);

        const float mainL = softClip((dryL[i] * dry + fL) * gain);
        const float mainR = softClip((dryR[i] * dry + fR) * gain);

        if constexpr (tapMode == Tap::wetOnly)
        {
            const float aL = fL * gain;
            const float aR = fR * gain;
            io.tapOut[0][i] = isFiniteSample(aL) ? softClip(aL) : 0.0f;
            io.tapOut[1][i] = isFiniteSample(aR) ? softClip(aR) : 0.0f;
        }

        const float outL = finiteOrZero(mainL * mix + dryL[i] * (1.0f - mix));
        const float outR = finiteOrZero(mainR * mix + dryR[i] * (1.0f - mix));

        if constexpr (tapMode == Tap::fullOutput)
        {
            io.tapOut[0][i] = outL;
            io.tapOut[1][i] = outR;
        }

        peaks.outL = std::max(peaks.outL, std::abs(outL));
        peaks.outR = std::max(peaks.outR, std::abs(outR));
        peaks.inL = std::max(peaks.inL, std::abs(dryL[i]));
        peaks.inR = std::max(peaks.inR, std::abs(dryR[i]));

        if (hostR != nullptr)
        {
            hostL[i] = outL;
            hostR[i] = outR;
        }
        else
        {
            hostL[i] = (outL + outR) * 0.5f;
        }
    }
    return peaks;
}
} // namespace hl72
