#pragma once

#include "engine/TextureCrush.h"

#include "engine/dust/JitterEngine.h"
#include "engine/dust/MachineDrift.h"
#include "engine/dust/NoiseEngine.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace hl72
{
// The dust stage: makes the wet signal sound played from worn tape or vinyl. Tape wow and flutter
// (MachineDrift), small random delay jumps that grow on transients (JitterEngine), a degrade section
// (saturation, sample-and-hold rate reduction, µ-law crush) and gated pink noise with crackle
// (NoiseEngine), then a tone low-pass and a DC blocker. The whole stage fades in and out over 30 ms
// with `enabled`.
class GlobalDust
{
public:
    struct Params
    {
        bool enabled = false;
        bool normalise = true;
        float intensity = 0.0f;  // scales every amount: 50 is unity, 100 doubles
        float crush = 0.0f;      // 0..100: 16 bits down to 4 bits (at unity intensity)
        float rateReduce = 0.0f; // 0..100: full rate down to 0.143 of it
        float noise = 0.0f;      // 0..100
        float wow = 0.0f;        // 0..100
        float jitter = 0.0f;     // 0..100
        float tone = 0.0f;       // 0..100: low-pass 2.2 kHz .. 20 kHz
        float level = 100.0f;    // 0..100: wet share of the degraded signal
    };

    // The dust macro's parameter set: macDust 0..100; pmEra selects the PM (HQ) era's fixed
    // character instead of the Custom era's.
    static Params paramsFor(float macDust, bool pmEra) noexcept;

    // Sizes the delay lines (and, with maxBlockSize, the buffer for noise drawn ahead) and resets;
    // the only call that allocates.
    void prepare(double sampleRate, int maxBlockSize = 0);
    // Clears all state, reseeds the generators and makes the ramps jump to their targets.
    void reset() noexcept;
    // Per slice, before process. Coefficients are recomputed only for values that changed.
    void setParams(const Params& params) noexcept;
    // In place.
    void process(float* left, float* right, int numSamples) noexcept;

    // While the stage runs steadily (no fade), the noise of the next numSamples samples can be
    // drawn ahead, inside the sample loop of the stage before this one, so that its filters run
    // alongside the noise generator's: perSample(i) is called for i = 0 .. numSamples - 1, one
    // after each noise sample. Returns false, calling nothing, when the noise cannot be drawn
    // ahead. The next process(numSamples) uses the noise drawn; the output is the same either way.
    template <typename PerSample>
    bool drawNoiseAhead(int numSamples, PerSample&& perSample) noexcept
    {
        if (numSamples <= 0 || numSamples > static_cast<int>(noiseAheadL.size()) || !drift.isPrepared() ||
            enabledSmooth.isSmoothing() || !(enabledSmooth.getTargetValue() > 0.0002f))
            return false;
        float* const l = noiseAheadL.data();
        float* const r = noiseAheadR.data();
        noise.generate(numSamples,
                       [&](int i, Float2 v) noexcept
                       {
                           l[i] = v[0];
                           r[i] = v[1];
                           perSample(i);
                       });
        noiseAheadCount = numSamples;
        return true;
    }

    // drawNoiseAhead for a low-pass then high-pass stage pair in place on left and right (for
    // instance a ChannelFilter::StereoRun's lowpassLanes() and highpassLanes()), the two filter
    // chains run as one in four lanes; the same values as running the stages per sample.
    template <typename Stage>
    bool drawNoiseAheadAlongside(int numSamples, Stage& lowStage, Stage& highStage, float* left, float* right) noexcept
    {
        if (numSamples <= 0 || numSamples > static_cast<int>(noiseAheadL.size()) || !drift.isPrepared() ||
            enabledSmooth.isSmoothing() || !(enabledSmooth.getTargetValue() > 0.0002f))
            return false;
        float* const l = noiseAheadL.data();
        float* const r = noiseAheadR.data();
        noise.generateAlongside(numSamples, lowStage, highStage, left, right,
                                [l, r](int i, Float2 v) noexcept
                                {
                                    l[i] = v[0];
                                    r[i] = v[1];
                                });
        noiseAheadCount = numSamples;
        return true;
    }

    // Derived values, for tests and meters.
    float crushLevels() const noexcept { return crushLevelsValue; }
    float holdPeriod() const noexcept { return holdPeriodValue; }
    float noiseTarget() const noexcept { return noiseSmooth.getTargetValue(); }
    float toneCutoffHz() const noexcept { return toneHz; }
    float drive() const noexcept { return driveValue; }
    float driveNorm() const noexcept { return driveNormValue; }
    const MachineDrift& machineDrift() const noexcept { return drift; }
    const JitterEngine& jitterEngine() const noexcept { return jitter; }

private:
    MuLawTable crushTable; // the crush, with its expansions looked up
    void applyParams(const Params& params, bool force) noexcept;
    static constexpr int kChunk = 128;

    void skipWhileOff(int numSamples) noexcept;
    // noiseLeft/noiseRight: the chunk's noise drawn ahead, or null to draw it here.
    void processChunk(float* left, float* right, int numSamples, const float* noiseLeft,
                      const float* noiseRight) noexcept;

    MachineDrift drift;
    JitterEngine jitter;
    NoiseEngine noise;
    std::vector<float> noiseAheadL, noiseAheadR;
    int noiseAheadCount = 0;

    double sampleRate = 44100.0;
    Params lastParams{};

    juce::SmoothedValue<float> enabledSmooth, levelSmooth, noiseSmooth;

    // Degrade section: saturation, sample-and-hold and crush.
    float crushLevelsValue = 32768.0f, crushStepValue = 1.0f / 32768.0f;
    float holdPeriodValue = 1.0f;
    float holdCounter[2] = {0.0f, 0.0f};
    float heldCrushed[2] = {0.0f, 0.0f}; // the held sample after the crush
    float driveValue = 1.0f, driveNormValue = 1.0f;
    bool normalise = true;

    // Input level follower that opens the noise gate.
    float envelope = 0.0f, envAttack = 0.0f, envRelease = 0.0f;

    // Tone low-pass and DC blocker.
    float toneHz = 20000.0f, toneCoeff = 1.0f;
    float toneState[2] = {0.0f, 0.0f};
    float dcR = 1.0f, dcPrevIn[2] = {0.0f, 0.0f}, dcPrevOut[2] = {0.0f, 0.0f};
};
} // namespace hl72
