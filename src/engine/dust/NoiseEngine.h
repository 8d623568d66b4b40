#pragma once

#include "engine/EngineRandom.h"
#include "engine/StereoLanes.h"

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

    // The next n samples of both channels: the values of n calls of process(0) and process(1)
    // in turn, to the bit, with the two channels' filters run side by side.
    void generate(float* left, float* right, int n) noexcept;
    // The same n samples handed to consume(i, value) one by one (left in lane 0), so that the
    // caller's own per-sample work runs in the same loop, alongside the filters.
    template <typename Consume>
    void generate(int n, Consume&& consume) noexcept;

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

template <typename Consume>
void NoiseEngine::generate(int n, Consume&& consume) noexcept
{
    // process() with every channel value held as a pair of lanes; only the generators stay
    // scalar (SSE2 has no 32-bit lane multiply).
    Channel& cl = channels[0];
    Channel& cr = channels[1];
    std::uint32_t seedL = cl.random.seed, seedR = cr.random.seed;
    Float2 b0 = lanes(cl.b0, cr.b0), b1 = lanes(cl.b1, cr.b1), b2 = lanes(cl.b2, cr.b2);
    Float2 b3 = lanes(cl.b3, cr.b3), b4 = lanes(cl.b4, cr.b4), b5 = lanes(cl.b5, cr.b5);
    Float2 b6 = lanes(cl.b6, cr.b6), crackleEnv = lanes(cl.crackle, cr.crackle);
    Float2 hp1 = lanes(cl.highpass.s1, cr.highpass.s1), hp2 = lanes(cl.highpass.s2, cr.highpass.s2);
    Float2 lp1 = lanes(cl.lowpass.s1, cr.lowpass.s1), lp2 = lanes(cl.lowpass.s2, cr.lowpass.s2);
    const float hpG = highpass.g, hpH = highpass.h, hpR = highpass.gPlusR2;
    const float lpG = lowpass.g, lpH = lowpass.h, lpR = lowpass.gPlusR2;
    const auto toUnit = [](std::uint32_t v) noexcept
    { return static_cast<float>(static_cast<std::int32_t>(v)) * 4.656613e-10f; };

    for (int i = 0; i < n; ++i)
    {
        seedL = seedL * 1664525u + 1013904223u;
        seedR = seedR * 1664525u + 1013904223u;
        const Float2 w = lanes(toUnit(seedL), toUnit(seedR));
        b0 = 0.99886f * b0 + 0.0555179f * w;
        b1 = 0.99332f * b1 + 0.0750759f * w;
        b2 = 0.969f * b2 + 0.153852f * w;
        b3 = 0.8665f * b3 + 0.3104856f * w;
        b4 = 0.55f * b4 + 0.5329522f * w;
        b5 = -0.7616f * b5 - 0.016898f * w;
        const Float2 pink = (b0 + b1 + b2 + b3 + b4 + b5 + b6 + 0.5362f * w) * 0.2f;
        b6 = 0.115926f * w;

        seedL = seedL * 1664525u + 1013904223u;
        seedR = seedR * 1664525u + 1013904223u;
        const Float2 u = lanes(static_cast<float>(seedL >> 9), static_cast<float>(seedR >> 9)) * 1.1920929e-7f;
        crackleEnv = u < 0.0006f ? Float2{0.55f, 0.55f} : crackleEnv * 0.55f;
        const Float2 raw = lanes(static_cast<float>(static_cast<std::int32_t>(seedL)),
                                 static_cast<float>(static_cast<std::int32_t>(seedR)));
        const Float2 crackle = crackleEnv * raw * 4.656613e-10f * 1.1f;

        // The high-pass, then the low-pass (SvfCoefficients::process).
        const Float2 x = 0.8f * pink + crackle;
        const Float2 hpHigh = hpH * (x - hp1 * hpR - hp2);
        const Float2 hpBand = hpHigh * hpG + hp1;
        hp1 = hpHigh * hpG + hpBand;
        const Float2 hpLow = hpBand * hpG + hp2;
        hp2 = hpBand * hpG + hpLow;

        const Float2 lpHigh = lpH * (hpHigh - lp1 * lpR - lp2);
        const Float2 lpBand = lpHigh * lpG + lp1;
        lp1 = lpHigh * lpG + lpBand;
        const Float2 lpLow = lpBand * lpG + lp2;
        lp2 = lpBand * lpG + lpLow;

        consume(i, lpLow);
    }

    cl.random.seed = seedL;
    cr.random.seed = seedR;
    const auto store = [](Float2 v, float& l, float& r) noexcept
    {
        l = v[0];
        r = v[1];
    };
    store(b0, cl.b0, cr.b0);
    store(b1, cl.b1, cr.b1);
    store(b2, cl.b2, cr.b2);
    store(b3, cl.b3, cr.b3);
    store(b4, cl.b4, cr.b4);
    store(b5, cl.b5, cr.b5);
    store(b6, cl.b6, cr.b6);
    store(crackleEnv, cl.crackle, cr.crackle);
    cl.highpass = {hp1[0], hp2[0]};
    cr.highpass = {hp1[1], hp2[1]};
    cl.lowpass = {lp1[0], lp2[0]};
    cr.lowpass = {lp1[1], lp2[1]};
}
} // namespace hl72
