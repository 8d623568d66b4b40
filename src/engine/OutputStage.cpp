#include "engine/OutputStage.h"

#include "engine/SimdClones.h"

#include "engine/FastTanh.h"
#include "engine/Sanitise.h"

#include <algorithm>
#include <cmath>

namespace hl72
{
namespace
{
int rampSamples(double sampleRate, double seconds) { return static_cast<int>(std::floor(seconds * sampleRate)); }

float decibelsToGain(float db) noexcept { return db <= -100.0f ? 0.0f : std::pow(10.0f, db / 20.0f); }

float softClip(float x) noexcept { return OutputStage::kCeiling * fastTanh(x * (1.0f / OutputStage::kCeiling)); }

// Writes a ramp's next n values; a ramp at rest is a constant fill.
void fillRamp(juce::SmoothedValue<float>& ramp, float* dest, int n) noexcept
{
    if (!ramp.isSmoothing())
    {
        std::fill(dest, dest + n, ramp.getTargetValue());
        return;
    }
    for (int i = 0; i < n; ++i)
        dest[i] = ramp.getNextValue();
}

// Writes the product of two ramps' next n values.
void fillRampProduct(juce::SmoothedValue<float>& a, juce::SmoothedValue<float>& b, float* dest, float* scratch,
                     int n) noexcept
{
    fillRamp(a, dest, n);
    fillRamp(b, scratch, n);
    for (int i = 0; i < n; ++i)
        dest[i] *= scratch[i];
}

// The output stage runs as a few passes over the slice, one simple operation each, so that every
// pass vectorises (a single fused loop does not, with GCC).

// tap = softClip(wet x gain); a non-finite argument gives silence.
HL72_INLINE_IN_CLONES void wetTap(const float* __restrict wet, const float* __restrict gain,
                                  float* __restrict tap, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        tap[i] = finiteOrZero(wet[i] * gain[i]);
    for (int i = 0; i < n; ++i)
        tap[i] = softClip(tap[i]);
}

// wet = (dry x dryShare + wet) x gain
HL72_INLINE_IN_CLONES void blendDryIntoWet(const float* __restrict dry, const float* __restrict dryShare,
                                           const float* __restrict gain, float* __restrict wet,
                                           int n) noexcept
{
    for (int i = 0; i < n; ++i)
        wet[i] = (dry[i] * dryShare[i] + wet[i]) * gain[i];
}

HL72_INLINE_IN_CLONES void softClipInPlace(float* __restrict x, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        x[i] = softClip(x[i]);
}

// out = processed x mix + dry x (1 - mix), non-finite results replaced by 0
HL72_INLINE_IN_CLONES void crossfadeToDry(const float* __restrict dry, const float* __restrict processed,
                                          const float* __restrict mix, float* __restrict out, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        out[i] = finiteOrZero(processed[i] * mix[i] + dry[i] * (1.0f - mix[i]));
}

// Largest magnitude (JUCE's min/max search is SIMD).
float peakOf(const float* x, int n) noexcept
{
    const auto range = juce::FloatVectorOperations::findMinAndMax(x, n);
    return std::max(-range.getStart(), range.getEnd());
}
} // namespace

void OutputStage::prepare(double sampleRate, int maxSliceLength, float outTrimDb, bool bypass)
{
    for (auto* v : {&wetGain, &dryGain, &gain, &bypassGain, &focusedL, &focusedR, &monoL, &monoR})
        v->assign(static_cast<size_t>(maxSliceLength), 0.0f);

    blendWet.reset(rampSamples(sampleRate, 0.03));
    blendDry.reset(rampSamples(sampleRate, 0.03));
    outputGain.reset(rampSamples(sampleRate, 0.03));
    outputTrim.reset(rampSamples(sampleRate, 0.02));
    bypassMix.reset(rampSamples(sampleRate, 0.04));

    blendWet.setCurrentAndTargetValue(1.0f);
    blendDry.setCurrentAndTargetValue(0.0f);
    outputGain.setCurrentAndTargetValue(1.0f);
    lastMacOutput = 50.0f;
    macOutputGain = 1.0f;
    lastTrimDb = outTrimDb;
    trimGain = decibelsToGain(outTrimDb);
    outputTrim.setCurrentAndTargetValue(trimGain);
    bypassMix.setCurrentAndTargetValue(bypass ? 0.0f : 1.0f);

    for (auto& f : focus)
        f.prepare(sampleRate);
}

void OutputStage::setTargets(const Settings& s) noexcept
{
    // The decibel conversions run only when their control moved.
    if (s.macOutput != lastMacOutput)
    {
        lastMacOutput = s.macOutput;
        macOutputGain = decibelsToGain((s.macOutput - 50.0f) * 0.48f);
    }
    if (s.outTrimDb != lastTrimDb)
    {
        lastTrimDb = s.outTrimDb;
        trimGain = decibelsToGain(s.outTrimDb);
    }

    blendWet.setTargetValue(std::min(1.0f, s.macBlend / 50.0f));
    blendDry.setTargetValue(std::max(0.0f, 1.0f - s.macBlend / 50.0f));
    outputGain.setTargetValue(macOutputGain);

    for (auto& f : focus)
    {
        f.setLowpass(s.focusLowpassHz);
        f.setHighpass(s.focusHighpassHz);
    }

    outputTrim.setTargetValue(trimGain);
    bypassMix.setTargetValue(s.bypass ? 0.0f : 1.0f);
}

HL72_SIMD_CLONES OutputStage::Peaks OutputStage::process(const Io& io, int n) noexcept
{
    if (!blendWet.isSmoothing() && !blendDry.isSmoothing() && !outputGain.isSmoothing() &&
        !outputTrim.isSmoothing() && !bypassMix.isSmoothing() && !focus[0].isGliding() && !focus[1].isGliding() &&
        io.tap != Tap::wetOnly)
        return processAtRest(io, n);

    // Every ramp advances one step per sample; they are laid out per slice so the loops below
    // carry no per-sample bookkeeping.
    fillRamp(blendWet, wetGain.data(), n);
    fillRamp(blendDry, dryGain.data(), n);
    fillRampProduct(outputGain, outputTrim, gain.data(), focusedL.data(), n);
    fillRamp(bypassMix, bypassGain.data(), n);

    // Focus filters on the wet signal, scaled by the wet share.
    float* fL = focusedL.data();
    float* fR = focusedR.data();
    const float* wetL = io.wet[0];
    const float* wetR = io.wet[1];
    const float* wg = wetGain.data();
    for (int i = 0; i < n; ++i)
    {
        fL[i] = wetL[i] * wg[i];
        fR[i] = wetR[i] * wg[i];
    }
    ChannelFilter::processStereo(focus[0], focus[1], fL, fR, n);

    return mixAndClip(io, n);
}

HL72_SIMD_CLONES OutputStage::Peaks OutputStage::mixAndClip(const Io& io, int n) noexcept
{
    const bool stereoOut = io.out[1] != nullptr;
    float* focused[2] = {focusedL.data(), focusedR.data()};
    float* out[2] = {stereoOut ? io.out[0] : monoL.data(), // a mono host gets (L + R) / 2 in finish()
                     stereoOut ? io.out[1] : monoR.data()};

    for (int ch = 0; ch < 2; ++ch)
    {
        if (io.tap == Tap::wetOnly)
            wetTap(focused[ch], gain.data(), io.tapOut[ch], n);
        blendDryIntoWet(io.dry[ch], dryGain.data(), gain.data(), focused[ch], n);
        softClipInPlace(focused[ch], n);
        crossfadeToDry(io.dry[ch], focused[ch], bypassGain.data(), out[ch], n);
        if (io.tap == Tap::fullOutput)
            std::copy(out[ch], out[ch] + n, io.tapOut[ch]);
    }
    return finish(io, out, n);
}

HL72_SIMD_CLONES OutputStage::Peaks OutputStage::processAtRest(const Io& io, int n) noexcept
{
    // The ramps' values, as their fills would write them.
    const float wg = blendWet.getTargetValue();
    const float dg = blendDry.getTargetValue();
    const float g = outputGain.getTargetValue() * outputTrim.getTargetValue();
    const float mix = bypassMix.getTargetValue();
    const float dryMix = 1.0f - mix;

    // The focus filters on the wet signal scaled by the wet share, in one loop.
    float* __restrict fL = focusedL.data();
    float* __restrict fR = focusedR.data();
    const float* __restrict wetL = io.wet[0];
    const float* __restrict wetR = io.wet[1];
    ChannelFilter::StereoRun run(focus[0], focus[1]);
    for (int i = 0; i < n; ++i)
    {
        float l = wetL[i] * wg, r = wetR[i] * wg;
        run.process(l, r);
        fL[i] = l;
        fR[i] = r;
    }
    run.store();

    // Blend, gain, soft clip and the bypass crossfade in one pass per channel.
    const bool stereoOut = io.out[1] != nullptr;
    float* const out[2] = {stereoOut ? io.out[0] : monoL.data(), stereoOut ? io.out[1] : monoR.data()};
    const float* const focused[2] = {fL, fR};
    for (int ch = 0; ch < 2; ++ch)
    {
        const float* __restrict dry = io.dry[ch];
        const float* __restrict wet = focused[ch];
        float* __restrict dest = out[ch];
        for (int i = 0; i < n; ++i)
        {
            const float clipped = softClip((dry[i] * dg + wet[i]) * g);
            dest[i] = finiteOrZero(clipped * mix + dry[i] * dryMix);
        }
        if (io.tap == Tap::fullOutput)
            std::copy(dest, dest + n, io.tapOut[ch]);
    }
    return finish(io, out, n);
}

HL72_SIMD_CLONES OutputStage::Peaks OutputStage::finish(const Io& io, float* const out[2], int n) noexcept
{
    if (io.mixAfterTap != nullptr)
        io.mixAfterTap(io.mixContext, out[0], out[1], n);
    Peaks peaks;
    peaks.inL = peakOf(io.dry[0], n);
    peaks.outL = peakOf(out[0], n);
    peaks.inR = peakOf(io.dry[1], n);
    peaks.outR = peakOf(out[1], n);

    if (io.out[1] == nullptr)
        for (int i = 0; i < n; ++i)
            io.out[0][i] = (out[0][i] + out[1][i]) * 0.5f;
    return peaks;
}
} // namespace hl72
