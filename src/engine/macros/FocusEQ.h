#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace hl72
{
// The focus macro's tone and image: above 50 a presence peak at 3 kHz, a dip at 300 Hz, a high
// shelf lift, a narrower image and a lower level; below 50 a high shelf cut, a wider image and a
// little more level. Focus glides over 30 ms; at 50 the stage is an exact bypass.
class FocusEQ
{
public:
    void prepare(double sampleRate);
    // Clears the filters and returns to focus 50 without a glide.
    void reset() noexcept;

    // Per slice: focus 0..100 (clamped), 50 neutral.
    void setFocus(float focus) noexcept;

    // In place; skipped while neutral.
    void process(float* left, float* right, int numSamples) noexcept;

    bool isActive() const noexcept;
    float widthTarget() const noexcept { return widthSmooth.getTargetValue(); }
    float gainTarget() const noexcept { return gainSmooth.getTargetValue(); }

private:
    struct Coeffs
    {
        float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    };
    struct State
    {
        float s1 = 0.0f, s2 = 0.0f;
    };
    static constexpr int kBands = 3;

    void updateCoefficients(float focus) noexcept;
    void settleRungOutBands() noexcept;
    bool rungOut(int band) const noexcept;
    void clearStates() noexcept;
    template <bool Ramping> void run(float* left, float* right, int start, int end) noexcept;

    double sampleRate = 44100.0;
    float sinW0[kBands] = {}, cosW0[kBands] = {};
    Coeffs coeffs[kBands];
    State states[2][kBands];
    float gainsDb[kBands] = {};
    // A band whose gain is below 0.01 dB becomes an identity, but only once its filter has rung
    // out: cutting off the ringing of a filter that just glided flat would click.
    bool identity[kBands] = {true, true, true};
    bool neutral = true;

    juce::SmoothedValue<float> focusSmooth, widthSmooth, gainSmooth;
};
} // namespace hl72
