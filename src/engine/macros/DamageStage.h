#pragma once

#include "engine/TextureCrush.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace hl72
{
// The damage macro: a pre-filtered asymmetric tanh saturator normalised to unity small-signal gain,
// then compression, a µ-law crush, a sine wave-folder, make-up gain and a 10 Hz DC blocker, mixed
// with the input by a 30 ms ramp. Crush and fold only engage high on the knob.
class DamageStage
{
public:
    // Values derived from the amount, for tests and meters.
    struct Settings
    {
        float amount = 0.0f;
        float drive = 1.0f;     // saturator input gain (ramped)
        float asymmetry = 0.0f; // extra curvature of the positive half
        float slopeNorm = 1.0f; // 1 / the saturator's slope at zero
        float preFilterHz = 20000.0f;
        float crushMix = 0.0f;
        int crushBits = 16;
        float compAmount = 0.0f;
        float foldAmount = 0.0f;
        float makeup = 1.0f; // output gain (ramped)
    };

    void prepare(double sampleRate);
    // Clears the filter states and makes the ramps jump to their targets.
    void reset() noexcept;

    // 0..1 (clamped). Coefficients are recomputed only when the amount changes. A change to 0
    // fades the stage out with the character it has, so turning damage off (or leaving the era)
    // never switches the saturator's gain while it is still heard.
    void setAmount(float amount) noexcept;

    // In place; skipped while the mix ramp rests at zero.
    void process(float* left, float* right, int numSamples) noexcept;

    bool isActive() const noexcept;
    // The values for the last amount set.
    const Settings& settings() const noexcept { return requested.settings; }

private:
    static constexpr int kChunk = 64;

    MuLawTable crushTable; // the crush, with its expansions looked up
    // Settings with the per-sample constants derived from them.
    struct Shape
    {
        Settings settings;
        float preCoeff = 1.0f;
        float crushLevels = 32768.0f, crushStep = 1.0f / 32768.0f;
        float asymPos = 1.0f, asymNeg = 1.0f, asymNormPos = 1.0f, asymNormNeg = 1.0f;
    };

    Shape shapeFor(float amount) const noexcept;
    void apply(const Shape& shape) noexcept;

    double sampleRate = 44100.0;
    Shape requested; // for the last amount set
    Shape applied;   // what process runs: the requested shape, or the old one while fading out
    float lastAmount = -1.0f;
    float compCoeff = 0.0f, dcR = 1.0f;

    // Per-channel state.
    float lp[2] = {0.0f, 0.0f};
    float env[2] = {0.0f, 0.0f};
    float dcPrevIn[2] = {0.0f, 0.0f}, dcPrevOut[2] = {0.0f, 0.0f};

    juce::SmoothedValue<float> mixSmooth, driveSmooth, makeupSmooth;
};
} // namespace hl72
