#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace hl72
{
// The motion macro: a dual-LFO vibrato (a modulated delay of 8 ms +- 4.2 ms at full motion, the
// right channel a quarter cycle ahead) blended with a low-pass whose cutoff a third LFO moves.
// When the motion ramp comes to rest at zero the stage crossfades to its input over 3 ms before
// bypassing itself, so its two-sample minimum delay does not leave with a jump.
class MotionStage
{
public:
    // Sizes the delay lines and resets; the only call that allocates.
    void prepare(double sampleRate);
    // Clears the lines and filter, resets the LFO phases and returns the motion to zero.
    void reset() noexcept;

    // Per slice: the motion amount 0..1 (clamped) as the ramp target, and the LFO rates. In the
    // PM (HQ) era the target is 0 and the rates sit at their resting values.
    void setSlice(float motion01, bool pmEra) noexcept;

    // In place; skipped entirely while the stage is neutral.
    void process(float* left, float* right, int numSamples) noexcept;

    bool isActive() const noexcept;
    float currentMotion() const noexcept { return motionSmooth.getCurrentValue(); }
    // Delay-line length in samples (the read position stays at least 3 samples inside it).
    int lineLength() const noexcept { return length; }

private:
    static constexpr int kChunk = 64;
    void processChunk(float* left, float* right, int n) noexcept;
    void keepRecentInput(const float* left, const float* right, int numSamples) noexcept;

    double sampleRate = 44100.0;
    std::vector<float> lineL, lineR; // power-of-two rings; only the newest `length` samples are read
    int length = 8, mask = 0, writeIndex = 0;

    double phaseL = 0.0, phaseR = 0.0, filterPhase = 0.0;
    float rateL = 0.13f, rateR = 0.37f, filterRate = 0.07f;
    float lowCoeff = 1.0f, lowL = 0.0f, lowR = 0.0f;

    juce::SmoothedValue<float> motionSmooth;
    juce::SmoothedValue<float> wetSmooth; // de-click fade between the delayed and the direct signal
};
} // namespace hl72
