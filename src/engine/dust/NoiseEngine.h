#pragma once

#include "engine/EngineRandom.h"
#include "engine/SimdClones.h"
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
    // generate(n, consume) with, in the same loop, a low-pass then a high-pass stage of the same
    // filter arithmetic (pairs of lanes g, h, gPlusR2, s1, s2, left in lane 0) run in place on
    // left and right: the values of Stage's own process(x, low) then process(y, high), to the bit.
    template <typename Stage, typename Consume>
    void generateAlongside(int n, Stage& lowStage, Stage& highStage, float* left, float* right,
                           Consume&& consume) noexcept;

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

    struct Source;

    Channel channels[2];
    SvfCoefficients highpass, lowpass;
    double sampleRate = 44100.0;
    float lowpassCutoff = 20000.0f;
};

// The generators, pink filters and crackle envelopes of both channels in locals, the values of
// process() before its filters, left in lane 0 (only the generators stay scalar: SSE2 has no
// 32-bit lane multiply).
struct NoiseEngine::Source
{
    std::uint32_t seedL, seedR;
    Float2 b0, b1, b2, b3, b4, b5, b6, crackleEnv;

    Source(const Channel& cl, const Channel& cr) noexcept
        : seedL(cl.random.seed), seedR(cr.random.seed), b0(lanes(cl.b0, cr.b0)), b1(lanes(cl.b1, cr.b1)),
          b2(lanes(cl.b2, cr.b2)), b3(lanes(cl.b3, cr.b3)), b4(lanes(cl.b4, cr.b4)), b5(lanes(cl.b5, cr.b5)),
          b6(lanes(cl.b6, cr.b6)), crackleEnv(lanes(cl.crackle, cr.crackle))
    {
    }

    Float2 next() noexcept
    {
        const auto toUnit = [](std::uint32_t v) noexcept
        { return static_cast<float>(static_cast<std::int32_t>(v)) * 4.656613e-10f; };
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
        return 0.8f * pink + crackle;
    }

    void store(Channel& cl, Channel& cr) const noexcept
    {
        cl.random.seed = seedL;
        cr.random.seed = seedR;
        const auto put = [](Float2 v, float& l, float& r) noexcept
        {
            l = v[0];
            r = v[1];
        };
        put(b0, cl.b0, cr.b0);
        put(b1, cl.b1, cr.b1);
        put(b2, cl.b2, cr.b2);
        put(b3, cl.b3, cr.b3);
        put(b4, cl.b4, cr.b4);
        put(b5, cl.b5, cr.b5);
        put(b6, cl.b6, cr.b6);
        put(crackleEnv, cl.crackle, cr.crackle);
    }
};

template <typename Consume>
HL72_INLINE_IN_CLONES void NoiseEngine::generate(int n, Consume&& consume) noexcept
{
    Channel& cl = channels[0];
    Channel& cr = channels[1];
    Source source(cl, cr);
    Float2 hp1 = lanes(cl.highpass.s1, cr.highpass.s1), hp2 = lanes(cl.highpass.s2, cr.highpass.s2);
    Float2 lp1 = lanes(cl.lowpass.s1, cr.lowpass.s1), lp2 = lanes(cl.lowpass.s2, cr.lowpass.s2);
    const float hpG = highpass.g, hpH = highpass.h, hpR = highpass.gPlusR2;
    const float lpG = lowpass.g, lpH = lowpass.h, lpR = lowpass.gPlusR2;

    for (int i = 0; i < n; ++i)
    {
        // The high-pass, then the low-pass (SvfCoefficients::process).
        const Float2 x = source.next();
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

    source.store(cl, cr);
    cl.highpass = {hp1[0], hp2[0]};
    cr.highpass = {hp1[1], hp2[1]};
    cl.lowpass = {lp1[0], lp2[0]};
    cr.lowpass = {lp1[1], lp2[1]};
}

template <typename Stage, typename Consume>
HL72_INLINE_IN_CLONES void NoiseEngine::generateAlongside(int n, Stage& lowStage, Stage& highStage,
                                                          float* left, float* right,
                                                          Consume&& consume) noexcept
{
    // The noise's high-pass and the audio's low-pass are the same filter arithmetic, and so are the
    // noise's low-pass and the audio's high-pass: each pair runs as one four-lane filter, the noise
    // in lanes 0 and 1, the audio in lanes 2 and 3. Both outputs are formed in every lane; the mask
    // picks each lane's own.
    Channel& cl = channels[0];
    Channel& cr = channels[1];
    Source source(cl, cr);
    const auto broadcast = [](float v) noexcept { return Float2{v, v}; };
    const Float4 gA = lanes(broadcast(highpass.g), lowStage.g), hA = lanes(broadcast(highpass.h), lowStage.h);
    const Float4 rA = lanes(broadcast(highpass.gPlusR2), lowStage.gPlusR2);
    const Float4 gB = lanes(broadcast(lowpass.g), highStage.g), hB = lanes(broadcast(lowpass.h), highStage.h);
    const Float4 rB = lanes(broadcast(lowpass.gPlusR2), highStage.gPlusR2);
    Float4 a1 = lanes(lanes(cl.highpass.s1, cr.highpass.s1), lowStage.s1);
    Float4 a2 = lanes(lanes(cl.highpass.s2, cr.highpass.s2), lowStage.s2);
    Float4 b1 = lanes(lanes(cl.lowpass.s1, cr.lowpass.s1), highStage.s1);
    Float4 b2 = lanes(lanes(cl.lowpass.s2, cr.lowpass.s2), highStage.s2);
    const Int4 noiseLanes = {-1, -1, 0, 0}, audioLanes = {0, 0, -1, -1};
    // One step of a four-lane filter (SvfCoefficients::process in every lane): the high-pass
    // output in the lanes set in takeHigh, the low-pass output in the others.
    const auto step = [](Float4 x, Float4& s1, Float4& s2, Float4 g, Float4 h, Float4 r,
                         Int4 takeHigh) noexcept __attribute__((always_inline))
    {
        const Float4 high = h * (x - s1 * r - s2);
        const Float4 band = high * g + s1;
        s1 = high * g + band;
        const Float4 low = band * g + s2;
        s2 = band * g + low;
        return takeHigh ? high : low;
    };

    for (int i = 0; i < n; ++i)
    {
        const Float4 x = lanes(source.next(), lanes(left[i], right[i]));
        const Float4 y = step(x, a1, a2, gA, hA, rA, noiseLanes);
        const Float4 z = step(y, b1, b2, gB, hB, rB, audioLanes);

        left[i] = z[2];
        right[i] = z[3];
        consume(i, Float2{z[0], z[1]});
    }

    source.store(cl, cr);
    cl.highpass = {a1[0], a2[0]};
    cr.highpass = {a1[1], a2[1]};
    cl.lowpass = {b1[0], b2[0]};
    cr.lowpass = {b1[1], b2[1]};
    lowStage.s1 = Float2{a1[2], a1[3]};
    lowStage.s2 = Float2{a2[2], a2[3]};
    highStage.s1 = Float2{b1[2], b1[3]};
    highStage.s2 = Float2{b2[2], b2[3]};
}
} // namespace hl72
