#pragma once

#include "engine/EngineRandom.h"

#include <cmath>
#include <cstddef>
#include <vector>

namespace hl72
{
// Small random delay jumps around 1.5 ms: a piecewise linear random walk of the read position that
// swings further on transients (a fast level follower rising above a slow one).
class JitterEngine
{
public:
    static constexpr std::uint32_t kSeedLeft = 0x01234567u;
    static constexpr std::uint32_t kSeedRight = 0x89abcdefu;
    static constexpr float kTransientBoost = 0.35f;

    // Sizes the two delay lines (4 ms each) and resets; the only call that allocates.
    void prepare(double sampleRate);
    // Clears lines, followers and walks, reseeds the generators and recomputes the step period.
    void reset() noexcept;

    // amount 0..1: the walk's depth, up to 0.7 ms growing with amount^2. Below a hundredth of a
    // sample the walk stops drawing and glides back to 0.
    void setAmount(float amount) noexcept;

    // One sample of one channel (0 left, 1 right). Non-finite input is taken as 0.
    float processSample(int channel, float x) noexcept
    {
        Channel& c = channels[channel & 1];
        x = std::isfinite(x) ? x : 0.0f;
        c.line[static_cast<std::size_t>(writeIndex[channel & 1])] = x;
        const int p = writeIndex[channel & 1];
        writeIndex[channel & 1] = p + 1 < length ? p + 1 : 0;

        const float level = std::abs(x);
        c.fast += (level - c.fast) * fastCoeff;
        c.slow += (level - c.slow) * slowCoeff;
        float trans = (c.fast - c.slow) * 6.0f;
        trans = trans < 0.0f ? 0.0f : (trans > 1.0f ? 1.0f : trans);

        if (active)
        {
            if (c.countdown-- <= 1)
            {
                c.countdown = stepPeriod;
                const float target = c.random.next() * depth;
                c.step = (target - c.value) / static_cast<float>(stepPeriod);
            }
        }
        else
        {
            c.step = (0.0f - c.value) * 0.002f;
        }
        c.value += c.step;
        c.tapMix += (1.0f - c.tapMix) * 0.001f;

        const float offset = (trans * kTransientBoost * 3.0f + 1.0f) * c.value;
        float delay = offset + baseDelay;
        delay = delay < 1.0f ? 1.0f : (delay > maxDelay ? maxDelay : delay);
        const float b = read(c, p, delay);
        if (c.tapMix >= 1.0f)
            return b;
        return b * c.tapMix + read(c, p, baseDelay) * (1.0f - c.tapMix);
    }

    // n samples of both channels from inLeft/inRight to outLeft/outRight: the values of
    // processSample on each (left, then right, sample by sample), with the two channels' level
    // followers and delays worked side by side.
    void process(const float* inLeft, const float* inRight, float* outLeft, float* outRight, int n) noexcept;

    bool isPrepared() const noexcept { return length > 0; }
    bool isActive() const noexcept { return active; }
    float depthSamples() const noexcept { return depth; }
    float baseDelaySamples() const noexcept { return baseDelay; }
    float maxDelaySamples() const noexcept { return maxDelay; }
    int stepPeriodSamples() const noexcept { return stepPeriod; }

private:
    struct Channel
    {
        std::vector<float> line;
        float fast = 0.0f, slow = 0.0f;
        float value = 0.0f, step = 0.0f;
        int countdown = 0;
        float tapMix = 0.0f;
        EngineRandom random{0};
    };

    // Linear interpolation at delay (1 .. maxDelay) samples behind index p.
    float read(const Channel& c, int p, float delay) const noexcept
    {
        float position = static_cast<float>(p) - delay;
        position += position < 0.0f ? static_cast<float>(length) : 0.0f;
        int i0 = static_cast<int>(position);
        i0 = i0 >= length ? i0 - length : i0; // a tiny negative position can round up to the length
        const float frac = position - static_cast<float>(i0);
        const int i1 = i0 + 1 < length ? i0 + 1 : 0;
        const float a = c.line[static_cast<std::size_t>(i0)];
        return a + (c.line[static_cast<std::size_t>(i1)] - a) * frac;
    }

    void updateStepPeriod() noexcept;

    static constexpr int kChunk = 128;

    Channel channels[2];
    int writeIndex[2] = {0, 0};
    int length = 0;
    double sampleRate = 44100.0;
    float baseDelay = 0.0f, maxDelay = 1.0f;
    float fastCoeff = 0.0f, slowCoeff = 0.0f;
    float depth = 0.0f;
    bool active = false;
    // The walk's step period at 44.1 kHz: 1600 - 1480 x rate, with the rate 0.5405 until the first
    // setAmount and 0.55 from then on.
    double stepPeriodAt44k = 1600.0 - 1480.0 * 0.5405;
    int stepPeriod = 800;
};
} // namespace hl72
