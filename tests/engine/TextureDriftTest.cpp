#include "engine/DriftWalks.h"
#include "engine/EngineRandom.h"
#include "engine/TextureCrush.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>
#include <vector>

namespace
{
// The generator worked out in 64-bit arithmetic: x = (x * 1664525 + 1013904223) mod 2^32, read as
// a signed 32-bit value and scaled by 2^-31.
std::vector<double> referenceDraws(std::uint64_t x, int count)
{
    std::vector<double> draws;
    for (int i = 0; i < count; ++i)
    {
        x = (x * 1664525u + 1013904223u) % 4294967296u;
        const double asSigned =
            x >= 2147483648u ? static_cast<double>(x) - 4294967296.0 : static_cast<double>(x);
        draws.push_back(asSigned / 2147483648.0);
    }
    return draws;
}

double muLawCompress(double y)
{
    return std::copysign(std::log1p(255.0 * std::abs(y)) / std::log(256.0), y);
}

constexpr double kRate = 48000.0;

// Runs the walks for n samples the way the frozen voice does: jitter first, then drift.
void advance(hl72::DriftWalks& walks, int n)
{
    for (int i = 0; i < n; ++i)
    {
        walks.advanceJitter();
        walks.advanceDrift();
    }
}
} // namespace

TEST(EngineRandom, FollowsTheGeneratorFromTheEngineSeeds)
{
    for (const std::uint32_t seed : {hl72::DriftWalks::kDriftSeed, hl72::DriftWalks::kJitterSeed})
    {
        SCOPED_TRACE(seed);
        hl72::EngineRandom rng{seed};
        const auto expected = referenceDraws(seed, 200000);
        double sum = 0.0, lowest = 1.0, highest = -1.0;
        for (std::size_t i = 0; i < expected.size(); ++i)
        {
            const float v = rng.next();
            ASSERT_NEAR(v, expected[i], 1.2e-7) << "draw " << i;
            sum += static_cast<double>(v);
            lowest = std::min(lowest, static_cast<double>(v));
            highest = std::max(highest, static_cast<double>(v));
        }
        EXPECT_NEAR(sum / static_cast<double>(expected.size()), 0.0, 0.01);
        EXPECT_GE(lowest, -1.0);
        EXPECT_LE(highest, 1.0);
        EXPECT_LT(lowest, -0.999);
        EXPECT_GT(highest, 0.999);
    }
}

TEST(TextureSettings, FollowTheTextureKnob)
{
    struct Case
    {
        float texture;
        int bits;
        float drive;
    };
    // 16 - 9 T rounded to the nearest bit: 15.55 is 16, 15.46 is 15, 11.5 is 12.
    const Case cases[] = {{0, 16, 1.0f},   {5, 16, 1.045f}, {6, 15, 1.054f},
                          {50, 12, 1.45f}, {100, 7, 1.9f},  {200, 2, 2.8f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.texture);
        const auto s = hl72::TextureSettings::fromTexture(c.texture);
        EXPECT_FLOAT_EQ(s.amount, c.texture / 100.0f);
        EXPECT_EQ(s.crushBits, c.bits);
        EXPECT_EQ(s.crushLevels, std::ldexp(1.0f, c.bits - 1));
        EXPECT_EQ(s.crushStep * s.crushLevels, 1.0f);
        EXPECT_FLOAT_EQ(s.drive, c.drive);
        EXPECT_NEAR(std::tanh(static_cast<double>(s.drive)) * static_cast<double>(s.norm), 1.0, 1e-6);
    }
}

TEST(TextureCrush, KeepsSilenceSilentAndFullScaleFull)
{
    for (const float texture : {1.0f, 30.0f, 75.0f, 100.0f})
    {
        SCOPED_TRACE(texture);
        const auto s = hl72::TextureSettings::fromTexture(texture);
        EXPECT_EQ(hl72::textureCrush(0.0f, s), 0.0f);
        EXPECT_NEAR(hl72::textureCrush(1.0f, s), 1.0f, 1e-6f);
        EXPECT_NEAR(hl72::textureCrush(-1.0f, s), -1.0f, 1e-6f);
        for (int i = 0; i <= 2000; ++i)
        {
            const float x = static_cast<float>(i) / 2000.0f;
            const float y = hl72::textureCrush(x, s);
            ASSERT_LE(std::abs(y), 1.0f) << x;
            ASSERT_EQ(hl72::textureCrush(-x, s), -y) << x;
        }
    }

    // At no texture the mix leaves every sample exactly as it was.
    const auto none = hl72::TextureSettings::fromTexture(0.0f);
    for (const float x : {-1.5f, -0.3f, 1.0e-6f, 0.77f, 2.0f})
        EXPECT_EQ(hl72::textureCrush(x, none), x);
}

TEST(TextureCrush, FullTextureLandsOnASevenBitMuLawGrid)
{
    const auto s = hl72::TextureSettings::fromTexture(100.0f);
    std::set<long> stepsSeen;
    long previous = 0;
    for (int i = 0; i <= 100000; ++i)
    {
        const float x = static_cast<float>(i) / 100000.0f;
        const double step = muLawCompress(hl72::textureCrush(x, s)) * 64.0;
        ASSERT_NEAR(step, std::round(step), 1e-3) << x;
        const long index = std::lround(step);
        ASSERT_GE(index, previous) << x; // a staircase, rising with the input
        previous = index;
        stepsSeen.insert(index);
    }
    EXPECT_EQ(stepsSeen.size(), 65u); // 0 and every one of the 64 steps up to full scale
}

TEST(TextureCrush, MuLawRoundsToTheNearestStepOfItsGrid)
{
    for (const float levels : {2.0f, 64.0f, 4096.0f, 32768.0f})
    {
        SCOPED_TRACE(levels);
        const float step = 1.0f / levels;
        EXPECT_EQ(hl72::muLawCrush(0.0f, levels, step), 0.0f);
        EXPECT_NEAR(hl72::muLawCrush(1.0f, levels, step), 1.0f, 1e-6f);
        for (int i = -1000; i <= 1000; ++i)
        {
            const float y = static_cast<float>(i) / 1000.0f;
            const float crushed = hl72::muLawCrush(y, levels, step);
            // Within half a step of the input on the compressed scale, and already on the grid.
            ASSERT_LE(std::abs(muLawCompress(crushed) - muLawCompress(y)),
                      0.5 / static_cast<double>(levels) + 1e-6)
                << y;
            ASSERT_NEAR(hl72::muLawCrush(crushed, levels, step), crushed, 1e-6f) << y;
        }
    }
}

TEST(DriftWalks, NoDriftLeavesTheDepthAtZeroInEitherStyle)
{
    for (const bool breathe : {false, true})
    {
        SCOPED_TRACE(breathe);
        hl72::DriftWalks walks;
        walks.setSlice(0.0f, breathe);
        walks.prepare(kRate);
        EXPECT_EQ(walks.breatheMix(), breathe ? 1.0f : 0.0f); // no glide after a reset
        EXPECT_FLOAT_EQ(walks.lfoRate(), 0.04f);
        bool wandered = false;
        for (int i = 0; i < static_cast<int>(kRate); ++i)
        {
            advance(walks, 1);
            ASSERT_EQ(walks.driftDepth(), 0.0f) << i;
            wandered = wandered || walks.driftWander() != 0.0f;
        }
        EXPECT_TRUE(wandered); // the walk runs; zero depth is what silences it
    }
}

TEST(DriftWalks, DepthAndMixGlideToTheirTargetsThenSnap)
{
    hl72::DriftWalks walks;
    walks.prepare(kRate);
    ASSERT_EQ(walks.driftDepth(), 0.0f);
    ASSERT_EQ(walks.breatheMix(), 0.0f);

    walks.setSlice(100.0f, true);
    EXPECT_FLOAT_EQ(walks.lfoRate(), 0.32f);
    int depthLands = -1, mixLands = -1;
    for (int i = 1; i <= 30000; ++i)
    {
        advance(walks, 1);
        ASSERT_LE(walks.driftDepth(), 1.0f);
        ASSERT_LE(walks.breatheMix(), 1.0f);
        if (i == 2000) // one time constant
        {
            EXPECT_NEAR(walks.driftDepth(), 1.0 - std::exp(-1.0), 0.005);
            EXPECT_NEAR(walks.breatheMix(), 1.0 - std::exp(-1.0), 0.005);
        }
        if (depthLands < 0 && walks.driftDepth() == 1.0f)
            depthLands = i;
        if (mixLands < 0 && walks.breatheMix() == 1.0f)
            mixLands = i;
    }
    // The mix lands within 1e-4 of its target, ln(1e-4) time constants of 2000 samples. The depth
    // lands by the time it is within 1e-5 (ln(1e-5) time constants), and not before 1e-4.
    EXPECT_NEAR(mixLands, 18420, 300);
    EXPECT_GT(depthLands, 18000);
    EXPECT_LT(depthLands, 23100);

    // A capture takes the new depth at once; the mix keeps gliding.
    walks.setSlice(40.0f, false);
    advance(walks, 10);
    EXPECT_GT(walks.driftDepth(), 0.99f);
    walks.snapDepthToTarget();
    EXPECT_EQ(walks.driftDepth(), 0.4f);
    EXPECT_GT(walks.breatheMix(), 0.99f);

    // A reset jumps both to the last slice's targets.
    walks.reset();
    EXPECT_EQ(walks.driftDepth(), 0.4f);
    EXPECT_EQ(walks.breatheMix(), 0.0f);
}

TEST(DriftWalks, EachPeriodTakesItsLengthFromTheDriftAtItsEnd)
{
    hl72::DriftWalks walks;
    walks.setSlice(0.0f, false);
    walks.prepare(kRate);

    std::vector<int> draws;
    for (int i = 0; i < 40000; ++i)
    {
        if (i == 5000)
            walks.setSlice(100.0f, false); // mid-period: the running period keeps its length
        if (i == 22000)
            walks.setSlice(50.0f, false);
        advance(walks, 1);
        if (walks.state().driftCounter == 0)
            draws.push_back(i);
    }
    // The first draw comes on the first sample; then 0.35 s at no drift, 0.08 s at full drift and
    // 0.215 s at half (to the sample: the lengths are truncated).
    ASSERT_EQ(draws.size(), 5u);
    EXPECT_EQ(draws[0], 0);
    EXPECT_EQ(draws[1], 16800);
    const int expectedPeriods[] = {3840, 3840, 10320};
    for (std::size_t k = 0; k < 3; ++k)
        EXPECT_NEAR(draws[k + 2] - draws[k + 1], expectedPeriods[k], 1) << "period " << k + 2;
}

TEST(DriftWalks, WalksDrawFromTheirSeedsAndRepeatAfterEachReset)
{
    hl72::DriftWalks walks;
    walks.setSlice(60.0f, true);
    walks.prepare(kRate);

    const auto driftDraws = referenceDraws(hl72::DriftWalks::kDriftSeed, 1);
    const auto jitterDraws = referenceDraws(hl72::DriftWalks::kJitterSeed, 1);
    const int jitterInterval = static_cast<int>(0.05 * kRate);

    const auto run = [&walks, &driftDraws, &jitterDraws, jitterInterval]
    {
        std::vector<float> trace;
        float firstDrift = 0.0f, firstJitter = 0.0f;
        for (int i = 0; i < static_cast<int>(kRate); ++i)
        {
            advance(walks, 1);
            if (i == 0)
                firstDrift = walks.state().driftWanderTarget;
            if (i == jitterInterval - 2)
            {
                EXPECT_EQ(walks.state().jitterWanderTarget, 0.0f);
            }
            if (i == jitterInterval - 1)
                firstJitter = walks.state().jitterWanderTarget;
            if (i == 2500) // one time constant of the slow walk
            {
                EXPECT_NEAR(walks.driftWander() / firstDrift, 1.0 - std::exp(-1.0), 0.01);
            }
            if (i == jitterInterval - 1 + 1667) // one time constant of the fast walk
            {
                EXPECT_NEAR(walks.jitterWander() / firstJitter, 1.0 - std::exp(-1.0), 0.01);
            }
            EXPECT_LE(std::abs(walks.driftWander()), 1.0f);
            EXPECT_LE(std::abs(walks.jitterWander()), 1.0f);
            trace.push_back(walks.driftWander());
            trace.push_back(walks.jitterWander());
        }
        EXPECT_NEAR(firstDrift, driftDraws[0], 1.2e-7);
        EXPECT_NEAR(firstJitter, jitterDraws[0], 1.2e-7);
        return trace;
    };

    const auto first = run();
    walks.reset();
    EXPECT_EQ(run(), first);
    walks.prepare(kRate);
    EXPECT_EQ(run(), first);
}

TEST(TextureCrusher, MatchesTheDirectCrushToTheBit)
{
    hl72::TextureCrusher crusher;
    crusher.prepare();
    for (const float texture : {1.5f, 5.0f, 33.0f, 50.0f, 77.0f, 100.0f, 20.0f})
    {
        SCOPED_TRACE(texture);
        crusher.setTexture(texture);
        const auto s = hl72::TextureSettings::fromTexture(texture);
        for (float x = -1.5f; x <= 1.5f; x += 0.000731f)
            ASSERT_EQ(crusher.process(x), hl72::textureCrush(x, s)) << x;
    }
}
