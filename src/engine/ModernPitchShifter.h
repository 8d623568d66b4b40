#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace hl72
{
// The shifter ratio for a pitch change in semitones: at most two octaves up, and two octaves down
// for anything at or below -24.
float shifterRatioForSemis(float semis) noexcept;

// A stereo delay-line pitch shifter. Two read taps half a sweep apart slide through each
// channel's delay line at the pitch ratio and are crossfaded by a raised cosine of the sweep
// phase, so each tap is silent where its delay wraps. At ratio 1 the output is the input delayed
// by latency() exactly. Whenever the ratio comes near 1 the sweep is re-aligned to the phase whose
// delay is latency(), crossfading to it when the jump would be audible, so that moving between
// shifted and unshifted output is seamless.
//
// prepare() before anything else; then per sample: advanceAndGetRatio() once, and processSample()
// for channels 0 and 1 with the ratio it returned.
class ModernPitchShifter
{
public:
    // Sizes the delay lines for the sample rate (the only call that allocates) and resets.
    void prepare(double sampleRate);

    // Clears the delay lines and the sweep; the ratio jumps to the last target without a ramp.
    void reset() noexcept;

    // Glides the ratio to newRatio over 40 ms.
    void setTargetRatio(float newRatio) noexcept;

    // Advances the ratio ramp and the sweep by one sample and returns the ratio for this sample.
    float advanceAndGetRatio() noexcept;

    // Writes x into the channel's delay line and returns the shifted sample. currentRatio is the
    // value advanceAndGetRatio() returned for this sample.
    float processSample(int channel, float x, float currentRatio) noexcept;

    // The channel's input of the last processSample() call delayed by latency(): the unshifted
    // signal that lines up with the shifted one.
    float lastDry(int channel) const noexcept { return lastDrySample[channel]; }

    // The two crossfaded taps at sweep phase sweepPhase (0 ... 1) of a channel's delay line whose
    // newest sample sits at writePosition.
    float shiftedRead(const float* buffer, int writePosition, float sweepPhase) const noexcept;

    // Delay of the unshifted path in samples.
    int latency() const noexcept { return latencySamples; }

private:
    static constexpr float minDelay = 4.0f;

    static float wrapPhase(float p) noexcept
    {
        p += p < 0.0f ? 1.0f : 0.0f;
        p -= p >= 1.0f ? 1.0f : 0.0f;
        return p;
    }

    // 1 within 0.0012 of unity, falling linearly to 0 at 0.0145 away.
    static float nearUnity(float r) noexcept
    {
        const float away = (std::abs(r - 1.0f) - 0.0012f) * (1.0f / 0.0133f);
        return 1.0f - std::min(std::max(away, 0.0f), 1.0f);
    }

    // (1 - cos(2 pi p)) / 2 for p in [0, 1], as cos^2(pi (p - 0.5)) with a polynomial cosine on
    // [-pi/2, pi/2]: within 1e-6 of the exact curve, exactly 1 at p = 0.5 and 0 to 1e-12 at the ends.
    static float raisedCosine(float p) noexcept
    {
        const float y = 3.14159265358979f * (p - 0.5f);
        const float z = y * y;
        const float c =
            1.0f + z * (-0.5f + z * (1.0f / 24.0f + z * (-1.0f / 720.0f +
                                                         z * (1.0f / 40320.0f + z * (-1.0f / 3628800.0f)))));
        return c * c;
    }

    // One tap: the linearly interpolated sample delay samples before writePosition.
    float readTap(const float* buffer, int writePosition, float delay) const noexcept
    {
        float position = static_cast<float>(writePosition) - delay;
        position += position < 0.0f ? static_cast<float>(bufferLength) : 0.0f;
        int i = static_cast<int>(position);
        const float t = position - static_cast<float>(i);
        i -= i >= bufferLength ? bufferLength : 0; // a tiny negative position can round up to the length
        const int next = i + 1 < bufferLength ? i + 1 : 0;
        return buffer[i] * (1.0f - t) + buffer[next] * t;
    }

    double sampleRate = 44100.0;
    float window = 512.0f, inverseWindow = 1.0f / 512.0f; // length of the delay sweep
    int bufferLength = 0;
    int latencySamples = 260;
    float latencyPhase = 0.5f;    // the sweep phase whose delay is latencySamples
    float resyncThreshold = 2.0f; // samples of delay jump that call for a crossfade
    int resyncLength = 32;        // samples of that crossfade

    float phase = 0.0f;
    float targetRatio = 1.0f;
    int resyncCounter = -1; // -1 while no resync runs
    float resyncPhase = 0.0f, resyncMix = 0.0f;
    bool wasNearUnity = false;

    std::vector<float> buffers[2];
    int writeIndex[2] = {0, 0};
    float lastDrySample[2] = {0.0f, 0.0f};
    juce::SmoothedValue<float> ratio{1.0f};
};

inline float ModernPitchShifter::advanceAndGetRatio() noexcept
{
    const float r = ratio.getNextValue();

    float e = phase;
    if (resyncCounter >= resyncLength)
    {
        e = resyncPhase; // a finished resync hands its phase over
        resyncCounter = -1;
    }
    const float increment = (1.0f - r) * inverseWindow;
    e = wrapPhase(e + increment);
    phase = e;
    const bool resyncRunning = resyncCounter >= 0;
    if (resyncRunning)
        resyncPhase = wrapPhase(resyncPhase + increment);

    // Distance from the latency-matched phase, modulo half a sweep (the taps swap roles there).
    const float n = nearUnity(r);
    float err = e - latencyPhase;
    const float twice = 2.0f * err;
    err -= 0.5f * static_cast<float>(static_cast<int>(twice + (twice < 0.0f ? -0.5f : 0.5f)));
    const float aligned = e - err;

    if (n > 0.0f && !resyncRunning && !wasNearUnity)
    {
        wasNearUnity = true;
        if (window * std::abs(err) > resyncThreshold)
        {
            resyncPhase = wrapPhase(aligned);
            resyncMix = 1.0f / static_cast<float>(resyncLength);
            resyncCounter = 1;
            return r;
        }
    }
    else
    {
        wasNearUnity = n > 0.0f;
        if (resyncRunning)
        {
            resyncMix = static_cast<float>(resyncCounter + 1) / static_cast<float>(resyncLength);
            ++resyncCounter;
            return r;
        }
    }

    resyncMix = 0.0f;
    if (n > 0.999f)
        phase = wrapPhase(aligned);
    return r;
}

inline float ModernPitchShifter::processSample(int channel, float x, float currentRatio) noexcept
{
    float* const buffer = buffers[channel].data();
    const int w = writeIndex[channel];
    buffer[w] = x;
    writeIndex[channel] = w + 1 < bufferLength ? w + 1 : 0;

    const int dryIndex = w - latencySamples;
    const float dry = buffer[dryIndex < 0 ? dryIndex + bufferLength : dryIndex];
    lastDrySample[channel] = dry;

    if (resyncMix > 0.0f)
    {
        const float a = shiftedRead(buffer, w, phase);
        const float b = shiftedRead(buffer, w, resyncPhase);
        return a + (b - a) * resyncMix;
    }

    const float n = nearUnity(currentRatio);
    if (n > 0.999f)
        return dry;
    return shiftedRead(buffer, w, phase) * (1.0f - n) + dry * n;
}

inline float ModernPitchShifter::shiftedRead(const float* buffer, int writePosition,
                                             float sweepPhase) const noexcept
{
    float phaseB = sweepPhase + 0.5f;
    phaseB -= phaseB >= 1.0f ? 1.0f : 0.0f;
    const float a = readTap(buffer, writePosition, sweepPhase * window + minDelay);
    const float b = readTap(buffer, writePosition, phaseB * window + minDelay);
    const float x = raisedCosine(sweepPhase);
    return x * a + (1.0f - x) * b;
}
} // namespace hl72
