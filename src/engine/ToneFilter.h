#pragma once

namespace hl72
{
// A stereo one-pole low-pass that follows the playback speed: 16 kHz up to normal speed, lowered
// in proportion when the voice plays faster (16000 / ratio), never below 4 kHz, and never above
// 0.45 x the sample rate. The coefficient is recomputed only when the cutoff changes.
class ToneFilter
{
public:
    static constexpr float kMaxCutoff = 16000.0f, kMinCutoff = 4000.0f;

    void prepare(double sampleRate);

    // States to 0, cutoff back to 16 kHz.
    void reset() noexcept;

    // Filters one stereo sample in place at the cutoff for the playback ratio.
    void process(float& left, float& right, float ratio) noexcept
    {
        if (ratio != lastRatio)
            followRatio(ratio);
        toneLowL += (left - toneLowL) * toneCoef;
        toneLowR += (right - toneLowR) * toneCoef;
        left = toneLowL;
        right = toneLowR;
    }

    float cutoff() const noexcept { return toneCutoff; }

private:
    void followRatio(float ratio) noexcept
    {
        lastRatio = ratio;
        const float speedUp = ratio > 1.0f ? ratio : 1.0f; // a NaN counts as 1
        float cutoffHz = kMaxCutoff / speedUp;
        cutoffHz = cutoffHz < kMinCutoff ? kMinCutoff : cutoffHz;
        if (cutoffHz != toneCutoff)
            setCutoff(cutoffHz);
    }

    void setCutoff(float cutoffHz) noexcept;

    double sampleRate = 44100.0;
    float lastRatio = 1.0f; // the ratio toneCutoff was worked out for
    float toneCutoff = kMaxCutoff, toneCoef = 1.0f;
    float toneLowL = 0.0f, toneLowR = 0.0f;
};
} // namespace hl72
