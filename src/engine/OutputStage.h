#pragma once

#include "engine/macros/ChannelFilter.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace hl72
{
// The last stage of a slice: blends dry and wet, runs the wet signal through the focus filters,
// applies output gain and trim, soft-clips at 0.977, crossfades to the dry signal while bypassed,
// fills the vault tap, lets the take preview mix in and measures the slice's peaks.
class OutputStage
{
public:
    static constexpr float kCeiling = 0.977f;

    // Which of the two tap points feeds the vault recorder for this slice.
    enum class Tap
    {
        off,
        wetOnly,
        fullOutput
    };

    struct Settings
    {
        float macBlend = 50.0f;  // 0..100: dry to wet from 0 to 50, fully wet above
        float macOutput = 50.0f; // 0..100: -24 dB .. +24 dB
        float outTrimDb = 0.0f;
        bool bypass = false;
        float focusLowpassHz = 20000.0f;
        float focusHighpassHz = 20.0f;
    };

    struct Io
    {
        const float* dry[2];
        const float* wet[2];
        float* out[2]; // out[1] may be null: a mono output receives (L + R) / 2
        float* tapOut[2]; // written only when tap != Tap::off
        Tap tap = Tap::off;
        // Mixes something into both output channels after the tap and before the peaks and a mono
        // host's sum (the vault's take preview); null for nothing.
        void (*mixAfterTap)(void* context, float* left, float* right, int numSamples) noexcept = nullptr;
        void* mixContext = nullptr;
    };

    struct Peaks
    {
        float inL = 0.0f, inR = 0.0f, outL = 0.0f, outR = 0.0f;
    };

    // Sizes the per-slice scratch for slices of up to maxSliceLength samples and resets filters and
    // ramps: blend fully wet, unity gain, trim and bypass jump to the given values.
    void prepare(double sampleRate, int maxSliceLength, float outTrimDb, bool bypass);

    // Sets this slice's ramp targets and focus cutoffs.
    void setTargets(const Settings& settings) noexcept;

    Peaks process(const Io& io, int numSamples) noexcept;

    float maxFocusCutoff() const noexcept { return focus[0].maxCutoff(); }
    const ChannelFilter& focusFilter(int channel) const noexcept { return focus[channel]; }

private:
    Peaks mixAndClip(const Io& io, int numSamples) noexcept;
    // process() while no ramp moves and the focus filters hold their cutoffs: each ramp is a
    // constant, and the mix runs as one pass per channel.
    Peaks processAtRest(const Io& io, int numSamples) noexcept;
    // After the mix: the take preview, the peaks and a mono host's sum.
    Peaks finish(const Io& io, float* const out[2], int numSamples) noexcept;

    juce::SmoothedValue<float> blendWet, blendDry, outputGain, outputTrim, bypassMix;
    float lastMacOutput = 50.0f, macOutputGain = 1.0f, lastTrimDb = 0.0f, trimGain = 1.0f;
    ChannelFilter focus[2];

    // Per-slice scratch: each ramp's value per sample, the focus-filtered wet signal, and the two
    // output channels before a mono host's sum.
    std::vector<float> wetGain, dryGain, gain, bypassGain, focusedL, focusedR, monoL, monoR;
};
} // namespace hl72
