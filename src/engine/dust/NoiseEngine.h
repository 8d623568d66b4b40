#pragma once

#include "engine/EngineRandom.h"

#include <cstdint>

namespace hl72
{
// Pink noise with vinyl crackle, one independent generator per channel, high-passed at 60 Hz and
// low-passed at the tone cutoff. The filters are state-variable TPT filters (the arithmetic of
// juce::dsp::StateVariableTPTFilter) with Butterworth resonance.
class NoiseEngine
{
public:
    static constexpr std::uint32_t kSeedLeft = 4096u;
    static constexpr std::uint32_t kSeedRight = 0x9e3789b9u;
    static constexpr float kHighpassHz = 60.0f;

    void prepare(double sampleRate);
    // Clears the pink filters, crackle envelopes and filter states and reseeds the generators.
    void reset() noexcept;
    // Low-pass cutoff in Hz, clamped to 500 .. 20000 Hz (and below 0.49 of the sample rate);
    // recomputed only when it changes.
    void setLowpass(float cutoffHz) noexcept;
    float lowpassHz() const noexcept { return lowpassCutoff; }

    // The next sample of channel 0 (left) or 1 (right).
    float process(int channel) noexcept
    {
        Channel& c = channels[channel & 1];
        const float w = c.random.next();
        c.b0 = 0.99886f * c.b0 + 0.0555179f * w;
        c.b1 = 0.99332f * c.b1 + 0.0750759f * w;
        c.b2 = 0.969f * c.b2 + 0.153852f * w;
        c.b3 = 0.8665f * c.b3 + 0.3104856f * w;
        c.b4 = 0.55f * c.b4 + 0.5329522f * w;
        c.b5 = -0.7616f * c.b5 - 0.016898f * w;
        const float pink = (c.b0 + c.b1 + c.b2 + c.b3 + c.b4 + c.b5 + c.b6 + 0.5362f * w) * 0.2f;
        c.b6 = 0.115926f * w;

        // Crackle: a rare click (0.06 % of samples) that dies away by 0.55 per sample.
        c.random.next();
        const std::uint32_t s2 = c.random.seed;
        const float u = static_cast<float>(s2 >> 9) * 1.1920929e-7f; // 2^-23
        c.crackle = u < 0.0006f ? 0.55f : c.crackle * 0.55f;
        const float crackle =
            c.crackle * static_cast<float>(static_cast<std::int32_t>(s2)) * 4.656613e-10f * 1.1f;

        const float y = highpass.process(c.highpass, 0.8f * pink + crackle, false);
        return lowpass.process(c.lowpass, y, true);
    }

private:
    struct SvfState
    {
        float s1 = 0.0f, s2 = 0.0f;
    };

    struct SvfCoefficients
    {
        float g = 0.0f, h = 1.0f, gPlusR2 = 0.0f;

        void set(double cutoffHz, double sampleRate) noexcept;

        float process(SvfState& s, float x, bool lowOutput) const noexcept
        {
            const float yHp = h * (x - s.s1 * gPlusR2 - s.s2);
            const float yBp = yHp * g + s.s1;
            s.s1 = yHp * g + yBp;
            const float yLp = yBp * g + s.s2;
            s.s2 = yBp * g + yLp;
            return lowOutput ? yLp : yHp;
        }
    };

    struct Channel
    {
        EngineRandom random{0};
        float b0 = 0.0f, b1 = 0.0f, b2 = 0.0f, b3 = 0.0f, b4 = 0.0f, b5 = 0.0f, b6 = 0.0f;
        float crackle = 0.0f;
        SvfState highpass, lowpass;
    };

    Channel channels[2];
    SvfCoefficients highpass, lowpass;
    double sampleRate = 44100.0;
    float lowpassCutoff = 20000.0f;
};
} // namespace hl72
