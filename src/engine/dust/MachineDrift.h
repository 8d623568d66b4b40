#pragma once

#include <cstddef>
#include <vector>

namespace hl72
{
// Tape wow (0.9 Hz) and flutter (6.6 Hz) as a modulated delay around 5 ms, the same modulation on
// both channels. The depths glide to their targets so a new amount never clicks.
class MachineDrift
{
public:
    static constexpr double kWowRateHz = 0.9;
    static constexpr double kFlutterRateHz = 6.6;

    // Sizes the two delay lines (11 ms each) and resets; the only call that allocates.
    void prepare(double sampleRate);
    // Clears the lines, the phases and the smoothed depths (the targets stay).
    void reset() noexcept;

    // amount 0..1: wow up to 3.5 ms and flutter up to 0.3 ms deep, both growing with amount^2.
    void setAmount(float amount) noexcept;

    // One stereo sample in place.
    void processSample(float& left, float& right) noexcept
    {
        wowPhase += wowIncrement;
        wowPhase -= wowPhase >= kTwoPi ? kTwoPi : 0.0;
        flutterPhase += flutterIncrement;
        flutterPhase -= flutterPhase >= kTwoPi ? kTwoPi : 0.0;
        wowDepth += (wowDepthTarget - wowDepth) * 0.0015f;
        flutterDepth += (flutterDepthTarget - flutterDepth) * 0.0015f;

        float delay = baseDelay + sine(static_cast<float>(wowPhase)) * wowDepth +
                      sine(static_cast<float>(flutterPhase)) * flutterDepth;
        delay = delay < 1.0f ? 1.0f : (delay > maxDelay ? maxDelay : delay);

        lineL[static_cast<std::size_t>(writeIndex)] = left;
        lineR[static_cast<std::size_t>(writeIndex)] = right;

        float position = static_cast<float>(writeIndex) - delay;
        position += position < 0.0f ? static_cast<float>(length) : 0.0f;
        int i0 = static_cast<int>(position);
        i0 = i0 >= length ? i0 - length : i0; // a tiny negative position can round up to the length
        const float frac = position - static_cast<float>(i0);
        const int i1 = i0 + 1 < length ? i0 + 1 : 0;
        const auto a = static_cast<std::size_t>(i0), b = static_cast<std::size_t>(i1);
        left = lineL[a] + (lineL[b] - lineL[a]) * frac;
        right = lineR[a] + (lineR[b] - lineR[a]) * frac;

        writeIndex = writeIndex + 1 < length ? writeIndex + 1 : 0;
    }

    static constexpr int kMaxBlock = 128;

    // n (at most kMaxBlock) stereo samples from inLeft/inRight to outLeft/outRight: the values of
    // processSample on each, with the modulation worked out for the whole run first so that its
    // sines run as one vectorised loop.
    void process(const float* inLeft, const float* inRight, float* outLeft, float* outRight, int n) noexcept;

    bool isPrepared() const noexcept { return length > 0; }
    float baseDelaySamples() const noexcept { return baseDelay; }
    float maxDelaySamples() const noexcept { return maxDelay; }
    float wowDepthSamples() const noexcept { return wowDepthTarget; }
    float flutterDepthSamples() const noexcept { return flutterDepthTarget; }

    // sin(x) for x in [0, 2 pi], within 2e-7: the wow needs a sine every sample, and a library
    // call costs more than the rest of this stage.
    static float sine(float x) noexcept
    {
        constexpr float pi = 3.14159265358979f;
        // sin(x) = -sin(x - pi), with x - pi in [-pi, pi]; fold that onto [-pi/2, pi/2].
        float y = x - pi;
        y = y > 0.5f * pi ? pi - y : y;
        y = y < -0.5f * pi ? -pi - y : y;
        const float y2 = y * y;
        float p = -2.50521084e-8f;
        p = p * y2 + 2.75573192e-6f;
        p = p * y2 - 1.98412698e-4f;
        p = p * y2 + 8.33333333e-3f;
        p = p * y2 - 1.66666667e-1f;
        p = p * y2 + 1.0f;
        return -y * p;
    }

private:
    static constexpr double kTwoPi = 6.283185307179586;

    std::vector<float> lineL, lineR;
    int length = 0, writeIndex = 0;
    double sampleRate = 44100.0;
    float baseDelay = 0.0f, maxDelay = 1.0f;
    double wowPhase = 0.0, flutterPhase = 0.0, wowIncrement = 0.0, flutterIncrement = 0.0;
    float wowDepth = 0.0f, flutterDepth = 0.0f, wowDepthTarget = 0.0f, flutterDepthTarget = 0.0f;
    float amount = 0.0f;
};
} // namespace hl72
