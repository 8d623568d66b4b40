#include "engine/dust/GlobalDust.h"
#include "engine/dust/JitterEngine.h"
#include "engine/dust/MachineDrift.h"
#include "engine/dust/NoiseEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;
constexpr double kPi = 3.14159265358979323846;
constexpr int kBlock = 512;

struct Stereo
{
    std::vector<float> left, right;

    explicit Stereo(std::size_t n) : left(n, 0.0f), right(n, 0.0f) {}
    std::size_t size() const { return left.size(); }
};

// A busy test signal: two detuned tones per channel with an amplitude wobble.
Stereo music(std::size_t n)
{
    Stereo s(n);
    for (std::size_t i = 0; i < n; ++i)
    {
        const double t = static_cast<double>(i) / kRate;
        const double wobble = 0.6 + 0.4 * std::sin(2.0 * kPi * 3.0 * t);
        s.left[i] = static_cast<float>(
            wobble * (0.4 * std::sin(2.0 * kPi * 220.0 * t) + 0.3 * std::sin(2.0 * kPi * 1375.0 * t)));
        s.right[i] = static_cast<float>(
            wobble * (0.4 * std::sin(2.0 * kPi * 331.0 * t) + 0.3 * std::sin(2.0 * kPi * 2750.0 * t)));
    }
    return s;
}

// Runs the stage in host-sized blocks, setting the parameters before each block like the macro chain.
void render(hl72::GlobalDust& dust, const hl72::GlobalDust::Params& params, Stereo& io, std::size_t from = 0,
            std::size_t to = std::numeric_limits<std::size_t>::max())
{
    to = std::min(to, io.size());
    for (std::size_t i = from; i < to; i += kBlock)
    {
        const auto n = static_cast<int>(std::min<std::size_t>(kBlock, to - i));
        dust.setParams(params);
        dust.process(io.left.data() + i, io.right.data() + i, n);
    }
}

// Amplitude of the component of x[from .. to) at frequency hz (a single-bin DFT).
double amplitudeAt(const std::vector<float>& x, std::size_t from, std::size_t to, double hz)
{
    double re = 0.0, im = 0.0;
    for (std::size_t i = from; i < to; ++i)
    {
        const double phase = 2.0 * kPi * hz * static_cast<double>(i) / kRate;
        re += static_cast<double>(x[i]) * std::cos(phase);
        im += static_cast<double>(x[i]) * std::sin(phase);
    }
    return 2.0 * std::hypot(re, im) / static_cast<double>(to - from);
}

double rms(const std::vector<float>& x, std::size_t from, std::size_t to)
{
    double sum = 0.0;
    for (std::size_t i = from; i < to; ++i)
        sum += static_cast<double>(x[i]) * static_cast<double>(x[i]);
    return std::sqrt(sum / static_cast<double>(to - from));
}

double toneCutoffHz(double tone)
{
    return 2200.0 * std::pow(9.090909, tone / 100.0);
}
} // namespace

TEST(GlobalDust, DerivedValuesFollowTheMacroInBothEras)
{
    struct Case
    {
        float macDust;
        bool pm;
        bool enabled;
        float crushLevels; // 2^(bits - 1)
        double holdPeriod; // samples between sample-and-hold updates
        double noiseLevel; // gain of the noise at an open gate
        double wowMs;      // wow depth
        double toneHz;     // tone low-pass cutoff
    };
    const Case cases[] = {
        // Custom, full: intensity 85 (x1.7), 5-bit crush, hold at ~0.24 of the rate, noise 0.072.
        {100.0f, false, true, 16.0f, 1.0 / (1.0 - 0.857 * 0.884), 0.12 * std::pow(0.714, 1.5),
         3.5 * 0.986 * 0.986, 3421.0},
        // Custom, half way: intensity 57.5 (x1.15), crush 35 x 1.15 -> 11 bits.
        {50.0f, false, true, 1024.0f, 1.0 / (1.0 - 0.857 * 0.368), 0.12 * std::pow(0.2415, 1.5),
         3.5 * 0.4715 * 0.4715, toneCutoffHz(31.0)},
        // Custom, off below half a percent.
        {0.5f, false, false, 16384.0f, 1.0 / (1.0 - 0.857 * 0.07387), 0.0, 3.5 * 0.14635 * 0.14635,
         toneCutoffHz(41.89)},
        // PM (HQ), full: intensity 50 (x1), fixed character, 12-bit crush, tone 8.3 kHz.
        {100.0f, true, true, 2048.0f, 1.0 / (1.0 - 0.857 * 0.3), 0.12 * std::pow(0.25, 1.5), 3.5 * 0.09,
         8274.0},
        // PM (HQ), a quarter: intensity 12.5 (x0.25), still on above a quarter of a percent.
        {25.0f, true, true, 16384.0f, 1.0 / (1.0 - 0.857 * 0.075), 0.12 * std::pow(0.0625, 1.5),
         3.5 * 0.075 * 0.075, 8274.0},
        {0.25f, true, false, 32768.0f, 1.0, 0.0, 0.0, 8274.0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "dust " << c.macDust << (c.pm ? " PM" : " Custom"));
        const auto params = hl72::GlobalDust::paramsFor(c.macDust, c.pm);
        EXPECT_EQ(params.enabled, c.enabled);
        EXPECT_TRUE(params.normalise);
        EXPECT_FLOAT_EQ(params.level, 100.0f);

        hl72::GlobalDust dust;
        dust.prepare(kRate);
        dust.setParams(params);
        EXPECT_EQ(dust.crushLevels(), c.crushLevels);
        EXPECT_NEAR(dust.holdPeriod(), c.holdPeriod, 0.01);
        EXPECT_NEAR(dust.noiseTarget(), c.noiseLevel, 0.0005);
        EXPECT_NEAR(static_cast<double>(dust.machineDrift().wowDepthSamples()) / kRate * 1000.0, c.wowMs,
                    0.005);
        EXPECT_NEAR(dust.toneCutoffHz(), c.toneHz, c.toneHz * 0.001);
    }
}

TEST(GlobalDust, DustZeroInTheCustomEraLeavesTheSignalUntouched)
{
    const auto off = hl72::GlobalDust::paramsFor(0.0f, false);
    const auto full = hl72::GlobalDust::paramsFor(100.0f, false);
    const Stereo input = music(static_cast<std::size_t>(kRate));

    // Prepared with the dust off: exact from the first sample.
    {
        hl72::GlobalDust dust;
        dust.setParams(off);
        dust.prepare(kRate);
        Stereo io = input;
        render(dust, off, io);
        EXPECT_EQ(io.left, input.left);
        EXPECT_EQ(io.right, input.right);
    }

    // Turned off after running at full: exact once the 30 ms fade-out is over.
    {
        hl72::GlobalDust dust;
        dust.prepare(kRate);
        Stereo io = input;
        const std::size_t switchAt = 24000, fadeEnd = switchAt + 1440;
        render(dust, full, io, 0, switchAt);
        double changed = 0.0;
        for (std::size_t i = 12000; i < switchAt; ++i)
            changed = std::max(changed, static_cast<double>(std::abs(io.left[i] - input.left[i])));
        EXPECT_GT(changed, 0.05) << "the dust should audibly change the signal while on";

        render(dust, off, io, switchAt);
        for (std::size_t i = fadeEnd; i < io.size(); ++i)
        {
            ASSERT_EQ(io.left[i], input.left[i]) << i;
            ASSERT_EQ(io.right[i], input.right[i]) << i;
        }
    }
}

TEST(GlobalDust, SilenceInGivesSilenceOut)
{
    for (const bool pm : {false, true})
    {
        SCOPED_TRACE(pm ? "PM" : "Custom");
        const auto params = hl72::GlobalDust::paramsFor(100.0f, pm);
        hl72::GlobalDust dust;
        dust.prepare(kRate);

        // Silence from the start: the gate never opens.
        Stereo io(static_cast<std::size_t>(kRate));
        render(dust, params, io);
        for (std::size_t i = 0; i < io.size(); ++i)
        {
            ASSERT_EQ(io.left[i], 0.0f) << i;
            ASSERT_EQ(io.right[i], 0.0f) << i;
        }

        // After a loud burst the gate closes again with the input envelope.
        const std::size_t burst = 24000, total = burst + static_cast<std::size_t>(6.0 * kRate);
        Stereo tail(total);
        const Stereo loud = music(burst);
        std::copy(loud.left.begin(), loud.left.end(), tail.left.begin());
        std::copy(loud.right.begin(), loud.right.end(), tail.right.begin());
        render(dust, params, tail);
        EXPECT_GT(rms(tail.left, burst + 1000, burst + 5000), 1e-4) << "noise rings on after the burst";
        const std::size_t quiet = burst + static_cast<std::size_t>(5.0 * kRate);
        for (std::size_t i = quiet; i < total; ++i)
        {
            ASSERT_LT(std::abs(tail.left[i]), 1e-6f) << i;
            ASSERT_LT(std::abs(tail.right[i]), 1e-6f) << i;
        }
    }
}

TEST(GlobalDust, WowSwingsTheDelayAtPointNineHertz)
{
    // Only the delays: level 0 returns the wow and jitter output, jitter 0 holds the jitter line at
    // its 1.5 ms base. A ramp input turns the output into a direct reading of the delay.
    auto params = hl72::GlobalDust::paramsFor(100.0f, false);
    params.level = 0.0f;
    params.jitter = 0.0f;

    hl72::GlobalDust dust;
    dust.prepare(kRate);
    const std::size_t settle = 24000, periods = static_cast<std::size_t>(9.0 / 0.9 * kRate);
    Stereo io(settle + periods);
    for (std::size_t i = 0; i < io.size(); ++i)
        io.left[i] = io.right[i] = static_cast<float>(i) / 1024.0f;
    render(dust, params, io);

    std::vector<float> delayMs(io.size());
    for (std::size_t i = settle; i < io.size(); ++i)
    {
        delayMs[i] = static_cast<float>((static_cast<double>(i) - 1024.0 * static_cast<double>(io.left[i])) /
                                        kRate * 1000.0);
        ASSERT_EQ(io.left[i], io.right[i]) << "both channels share the modulation";
    }
    double mean = 0.0;
    for (std::size_t i = settle; i < io.size(); ++i)
        mean += static_cast<double>(delayMs[i]);
    mean /= static_cast<double>(periods);

    EXPECT_NEAR(mean, 6.5, 0.02);                                          // 5 ms wow + 1.5 ms jitter base
    EXPECT_NEAR(amplitudeAt(delayMs, settle, io.size(), 0.9), 3.40, 0.05); // wow
    EXPECT_NEAR(amplitudeAt(delayMs, settle, io.size(), 6.6), 0.29, 0.02); // flutter
    EXPECT_LT(amplitudeAt(delayMs, settle, io.size(), 2.0), 0.02);         // nothing else
}

TEST(GlobalDust, ToneLowPassSitsAtTheEraCutoff)
{
    struct Case
    {
        bool pm;
        double cutoffHz;
    };
    for (const Case c : {Case{false, 3421.0}, Case{true, 8274.0}})
    {
        SCOPED_TRACE(c.pm ? "PM" : "Custom");
        // A quiet sine through the degrade path with crush, hold, noise and the delays taken out:
        // the saturator is then unity gain and what remains is the tone filter.
        auto params = hl72::GlobalDust::paramsFor(100.0f, c.pm);
        params.crush = params.rateReduce = params.noise = params.wow = params.jitter = 0.0f;

        const double a = 1.0 - std::exp(-2.0 * kPi * c.cutoffHz / kRate);
        for (const double hz : {c.cutoffHz / 4.0, c.cutoffHz, c.cutoffHz * 2.0})
        {
            SCOPED_TRACE(hz);
            hl72::GlobalDust dust;
            dust.prepare(kRate);
            const std::size_t settle = 4800, n = settle + 48000;
            Stereo io(n);
            for (std::size_t i = 0; i < n; ++i)
                io.left[i] = io.right[i] =
                    static_cast<float>(0.01 * std::sin(2.0 * kPi * hz * static_cast<double>(i) / kRate));
            render(dust, params, io);

            const double w = 2.0 * kPi * hz / kRate;
            const double expected =
                a / std::sqrt(1.0 - 2.0 * (1.0 - a) * std::cos(w) + (1.0 - a) * (1.0 - a));
            const double measured = amplitudeAt(io.left, settle, n, hz) / 0.01;
            EXPECT_NEAR(20.0 * std::log10(measured), 20.0 * std::log10(expected), 0.05);
        }
    }
}

TEST(GlobalDust, NoiseLevelFollowsTheInputEnvelope)
{
    // A DC input leaves nothing of itself after the DC blocker, so the output is the gated noise.
    // Reference: the noise source through a one-pole at the tone cutoff, at 0.072 and the gate.
    const auto params = hl72::GlobalDust::paramsFor(100.0f, false);
    const double toneHz = 3421.0, noiseLevel = 0.12 * std::pow(0.714, 1.5);
    const std::size_t settle = 48000, n = settle + 96000;

    hl72::NoiseEngine source;
    source.setLowpass(static_cast<float>(toneHz));
    source.prepare(kRate);
    const double a = 1.0 - std::exp(-2.0 * kPi * toneHz / kRate);
    std::vector<float> referenceL(n), referenceR(n);
    double stateL = 0.0, stateR = 0.0;
    for (std::size_t i = 0; i < n; ++i)
    {
        stateL += (static_cast<double>(source.process(0)) - stateL) * a;
        stateR += (static_cast<double>(source.process(1)) - stateR) * a;
        referenceL[i] = static_cast<float>(stateL);
        referenceR[i] = static_cast<float>(stateR);
    }
    const double expectedL = rms(referenceL, settle, n) * noiseLevel;
    const double expectedR = rms(referenceR, settle, n) * noiseLevel;
    ASSERT_GT(expectedL, 0.0005);

    struct Case
    {
        float input;
        double gate; // 12 x the input level, at most 1
    };
    for (const Case c : {Case{0.5f, 1.0}, Case{0.02f, 0.24}, Case{-0.05f, 0.6}})
    {
        SCOPED_TRACE(c.input);
        hl72::GlobalDust dust;
        dust.prepare(kRate);
        Stereo io(n);
        std::fill(io.left.begin(), io.left.end(), c.input);
        std::fill(io.right.begin(), io.right.end(), c.input);
        render(dust, params, io);
        EXPECT_NEAR(rms(io.left, settle, n) / expectedL, c.gate, 0.03 * c.gate);
        EXPECT_NEAR(rms(io.right, settle, n) / expectedR, c.gate, 0.03 * c.gate);
    }
}

TEST(GlobalDust, ResetReproducesTheOutputBitForBit)
{
    for (const bool pm : {false, true})
    {
        SCOPED_TRACE(pm ? "PM" : "Custom");
        const auto params = hl72::GlobalDust::paramsFor(100.0f, pm);
        const Stereo input = music(48000);

        hl72::GlobalDust dust;
        dust.setParams(params);
        dust.prepare(kRate);
        Stereo first = input;
        render(dust, params, first);
        Stereo other = music(30000);
        render(dust, hl72::GlobalDust::paramsFor(37.0f, !pm), other);

        dust.setParams(params); // reset makes the ramps jump to the targets last set
        dust.reset();
        Stereo second = input;
        render(dust, params, second);
        EXPECT_EQ(first.left, second.left);
        EXPECT_EQ(first.right, second.right);
        EXPECT_NE(first.left, input.left);
        EXPECT_NE(first.left, first.right) << "the channels have their own noise and jitter";
    }
}

TEST(MachineDrift, SineIsAccurateOverTheWholeCycle)
{
    double worst = 0.0;
    for (int i = 0; i <= 100000; ++i)
    {
        const float x = static_cast<float>(2.0 * kPi * i / 100000.0);
        worst = std::max(worst, std::abs(static_cast<double>(hl72::MachineDrift::sine(x)) -
                                         std::sin(static_cast<double>(x))));
    }
    EXPECT_LT(worst, 3e-7);
}

TEST(JitterEngine, DelayStaysWithinItsLine)
{
    // A ramp input reads out the delay directly. A steep ramp keeps the fast follower above the
    // slow one (a permanent transient), which doubles the swing.
    struct Case
    {
        double slope;    // input per sample
        double maxSwing; // in units of the walk's depth
    };
    for (const Case c : {Case{1.0 / 1024.0, 1.0 + 0.35 * 3.0}, Case{1e-7, 1.0}})
    {
        SCOPED_TRACE(c.slope);
        hl72::JitterEngine jitter;
        jitter.prepare(kRate);
        jitter.setAmount(1.0f);
        ASSERT_TRUE(jitter.isActive());
        const double depth = static_cast<double>(jitter.depthSamples());
        EXPECT_NEAR(depth, 0.0007 * kRate, 1e-3);

        double lowest = 1e9, highest = -1e9;
        for (int i = 0; i < 10 * 48000; ++i)
        {
            const float x = static_cast<float>(c.slope * i);
            const float y = jitter.processSample(0, x);
            jitter.processSample(1, x);
            if (i < 1000)
                continue;
            const double delay = i - static_cast<double>(y) / c.slope;
            lowest = std::min(lowest, delay);
            highest = std::max(highest, delay);
        }
        const double base = 0.0015 * kRate;
        EXPECT_GE(lowest, std::max(1.0, base - c.maxSwing * depth) - 0.5);
        EXPECT_LE(highest, std::min(0.004 * kRate, base + c.maxSwing * depth) + 0.5);
        EXPECT_GT(highest - lowest, 1.2 * c.maxSwing * depth) << "the walk should use most of its range";
    }
}

TEST(JitterEngine, NonFiniteInputBecomesZero)
{
    hl72::JitterEngine jitter;
    jitter.prepare(kRate);
    jitter.setAmount(0.0f); // no walk: a fixed 1.5 ms delay
    ASSERT_FALSE(jitter.isActive());
    const int delay = static_cast<int>(0.0015 * kRate);
    const int nanAt = 1000, infAt = 1500;
    for (int i = 0; i < 3000; ++i)
    {
        float x = 0.5f;
        if (i == nanAt)
            x = std::numeric_limits<float>::quiet_NaN();
        if (i == infAt)
            x = -std::numeric_limits<float>::infinity();
        const float y = jitter.processSample(0, x);
        ASSERT_TRUE(std::isfinite(y)) << i;
        if (i == nanAt + delay || i == infAt + delay)
        {
            EXPECT_EQ(y, 0.0f) << i;
        }
        else if (i >= delay)
        {
            EXPECT_EQ(y, 0.5f) << i;
        }
    }
}

TEST(NoiseEngine, ChannelsAreIndependentAndBandLimited)
{
    hl72::NoiseEngine noise;
    noise.prepare(kRate);
    noise.setLowpass(1000.0f);
    const std::size_t n = 96000;
    std::vector<float> l(n), r(n);
    for (std::size_t i = 0; i < n; ++i)
    {
        l[i] = noise.process(0);
        r[i] = noise.process(1);
    }
    double cross = 0.0;
    for (std::size_t i = 0; i < n; ++i)
        cross += static_cast<double>(l[i]) * static_cast<double>(r[i]);
    const double level = rms(l, 0, n);
    EXPECT_GT(level, 0.02);
    EXPECT_LT(std::abs(cross / static_cast<double>(n)) / (level * rms(r, 0, n)), 0.05);

    // Pink below the low-pass, then falling away: compare a few bins' averaged amplitudes.
    auto band = [&](double hz)
    {
        double sum = 0.0;
        for (int k = -12; k <= 12; ++k)
            sum += amplitudeAt(l, 0, n, hz + k * 2.0);
        return sum / 25.0;
    };
    const double at250 = band(250.0), at500 = band(500.0), at8k = band(8000.0), at20 = band(20.0);
    EXPECT_NEAR(20.0 * std::log10(at250 / at500), 3.0, 1.5); // pink: -3 dB per octave
    EXPECT_LT(at8k, at500 * 0.05);                           // low-pass at 1 kHz
    EXPECT_LT(at20, at250 * 0.5);                            // high-pass at 60 Hz
}

// The dust's block paths (both channels side by side, passes over chunks) against the
// sample-by-sample steps they replace: the same values to the bit, over ragged block sizes.
TEST(DustBlockPaths, MatchTheSampleBySampleStepsToTheBit)
{
    const Stereo input = music(20000);
    const int blocks[] = {64, 1, 63, 17, 64, 40};
    const auto forEachBlock = [&](auto&& run)
    {
        std::size_t at = 0;
        for (int b = 0; at < input.size(); b = (b + 1) % 6)
        {
            const auto n = static_cast<int>(
                std::min<std::size_t>(static_cast<std::size_t>(blocks[b]), input.size() - at));
            run(at, n);
            at += static_cast<std::size_t>(n);
        }
    };

    {
        SCOPED_TRACE("noise");
        hl72::NoiseEngine single, block;
        for (auto* noise : {&single, &block})
        {
            noise->prepare(kRate);
            noise->setLowpass(3000.0f);
        }
        Stereo a(input.size()), b(input.size());
        for (std::size_t i = 0; i < input.size(); ++i)
        {
            a.left[i] = single.process(0);
            a.right[i] = single.process(1);
        }
        forEachBlock([&](std::size_t at, int n)
                     { block.generate(b.left.data() + at, b.right.data() + at, n); });
        EXPECT_EQ(a.left, b.left);
        EXPECT_EQ(a.right, b.right);
    }
    for (const float amount : {0.0f, 0.6f, 1.0f})
    {
        SCOPED_TRACE(testing::Message() << "jitter " << amount);
        hl72::JitterEngine single, block;
        for (auto* jitter : {&single, &block})
        {
            jitter->prepare(kRate);
            jitter->setAmount(amount);
        }
        Stereo a(input.size()), b(input.size());
        for (std::size_t i = 0; i < input.size(); ++i)
        {
            a.left[i] = single.processSample(0, input.left[i]);
            a.right[i] = single.processSample(1, input.right[i]);
        }
        forEachBlock(
            [&](std::size_t at, int n)
            {
                block.process(input.left.data() + at, input.right.data() + at, b.left.data() + at,
                              b.right.data() + at, n);
            });
        EXPECT_EQ(a.left, b.left);
        EXPECT_EQ(a.right, b.right);
    }
    {
        SCOPED_TRACE("wow and flutter");
        hl72::MachineDrift single, block;
        for (auto* drift : {&single, &block})
        {
            drift->prepare(kRate);
            drift->setAmount(0.8f); // the depths glide in from zero, then settle
        }
        Stereo a = input, b(input.size());
        for (std::size_t i = 0; i < input.size(); ++i)
            single.processSample(a.left[i], a.right[i]);
        forEachBlock(
            [&](std::size_t at, int n)
            {
                block.process(input.left.data() + at, input.right.data() + at, b.left.data() + at,
                              b.right.data() + at, n);
            });
        EXPECT_EQ(a.left, b.left);
        EXPECT_EQ(a.right, b.right);
    }
}

TEST(GlobalDust, NoiseDrawnAheadGivesTheSameOutput)
{
    // The macro chain draws the noise ahead inside its band-limit loop whenever the dust runs
    // steadily; across a fade in and out the two ways must agree to the bit.
    const Stereo input = music(48000);
    Stereo plain = input, ahead = input;
    hl72::GlobalDust a, b;
    a.prepare(kRate);
    b.prepare(kRate, kBlock);
    int drawn = 0;
    for (std::size_t i = 0; i < input.size(); i += kBlock)
    {
        const auto n = static_cast<int>(std::min<std::size_t>(kBlock, input.size() - i));
        const bool on = i < 20000 || i > 30000;
        const auto params = hl72::GlobalDust::paramsFor(on ? 100.0f : 0.0f, false);
        a.setParams(params);
        b.setParams(params);
        a.process(plain.left.data() + i, plain.right.data() + i, n);
        int calls = 0;
        if (b.drawNoiseAhead(n, [&](int k) { calls += k >= 0 ? 1 : 0; }))
        {
            EXPECT_EQ(calls, n);
            ++drawn;
        }
        b.process(ahead.left.data() + i, ahead.right.data() + i, n);
    }
    EXPECT_GT(drawn, 50);
    EXPECT_EQ(plain.left, ahead.left);
    EXPECT_EQ(plain.right, ahead.right);
}
