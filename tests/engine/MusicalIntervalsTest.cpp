/*
 * Checks the knob-to-interval mapping: how each behaviour reshapes a knob speed on the semitone
 * scale, and how an interval with cents becomes text. Speed and semitones are linked by the test
 * values as 25 speed per 12 semitones around 50, so 0 is -24 and 100 is +24. The soft latch pulls
 * a value toward the nearest latch inside that latch's radius by raising the remaining distance to
 * a power. The text writer is also held to its buffer size and to a fixed maximum length.
 */
#include "engine/MusicalIntervals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace musical = hl72::musical;

namespace
{
// Formats into a local 64-byte buffer, larger than any expected text, and returns it as a string.
std::string text(int semitones, float cents)
{
    char out[64];
    musical::intervalWithCents({semitones, cents}, out, sizeof(out));
    return out;
}
} // namespace

TEST(MusicalIntervals, BehavioursMoveTheKnob)
{
    struct Case
    {
        musical::Behaviour behaviour;
        float semis;         // knob position in semitones
        float expectedSemis; // after the behaviour
    };
    // A soft-latch pull: distance 0.5 from the fifth, inside radius 1.5, becomes 1.5 ×
    // (0.5/1.5)^2.2 ≈ 0.134.
    const float fifthPulled = 7.0f + 1.5f * std::pow(0.5f / 1.5f, 2.2f); // about 7.13
    const Case cases[] = {
        {musical::displayOnly, 7.5f, 7.5f},
        {musical::displayOnly, -3.3f, -3.3f},
        {musical::softLatch, 7.5f, fifthPulled},
        {musical::softLatch, 6.5f, 14.0f - fifthPulled}, // symmetric below the fifth
        {musical::softLatch, 1.6f, 1.6f},                // between unison and the m3 latch
        {musical::softLatch, 3.2f, 3.0f + 0.45f * std::pow(0.2f / 0.45f, 1.5f)}, // narrow, gentle latch
        {musical::softLatch, -11.0f, -12.0f + 1.5f * std::pow(1.0f / 1.5f, 2.2f)},
        {musical::softLatch, 12.0f, 12.0f},
        {musical::softLatch, -24.0f, -24.0f},
        {musical::hardSnap, 2.4f, 2.0f},
        {musical::hardSnap, -2.6f, -3.0f},
        {musical::hardSnap, 23.7f, 24.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "behaviour " << c.behaviour << ", " << c.semis << " semitones");
        // Goes from semitones to speed and back, so the expectations can be written in semitones.
        const float out = musical::applyBehaviour(musical::speedFromSemis(c.semis), c.behaviour);
        EXPECT_NEAR(musical::semisFromSpeed(out), c.expectedSemis, 2.0e-4f);
    }
    // Speed 55 is 2.4 semitones, which snaps to 2, and 50 + 2 × 25/12 ≈ 54.1667.
    EXPECT_NEAR(musical::applyBehaviour(55.0f, musical::hardSnap), 54.1667f, 1.0e-4f);
    EXPECT_NEAR(
        musical::semisFromSpeed(musical::applyBehaviour(musical::speedFromSemis(7.5f), musical::softLatch)),
        7.13f, 0.005f);

    // Display Only passes anything through; the others keep the knob's range.
    EXPECT_EQ(musical::applyBehaviour(104.0f, musical::displayOnly), 104.0f);
    // Out-of-range speeds are clamped to 0–100 by these two behaviours.
    for (const auto b : {musical::softLatch, musical::hardSnap})
    {
        EXPECT_EQ(musical::applyBehaviour(104.0f, b), 100.0f);
        EXPECT_EQ(musical::applyBehaviour(-3.0f, b), 0.0f);
    }
}

TEST(MusicalIntervals, SoftLatchIsContinuousMonotonicAndPullsInward)
{
    // Over the whole knob: never moves backwards, never jumps, never pushes a value away from the
    // latch it sits in, and leaves every latch point where it is.
    float previous = musical::applyBehaviour(0.0f, musical::softLatch);
    // Steps of 0.001 across 0–100. Each output may not fall, and may not rise by 0.01 or more,
    // which would be a jump.
    for (int i = 1; i <= 100000; ++i)
    {
        const float speed = static_cast<float>(i) * 0.001f;
        const float out = musical::applyBehaviour(speed, musical::softLatch);
        ASSERT_GE(out, previous) << speed;
        ASSERT_LT(out - previous, 0.01f) << speed;
        previous = out;

        const float semis = musical::semisFromSpeed(speed);
        for (const auto& latch : musical::kLatches)
        {
            // Only positions inside a latch's radius are checked: the pulled value must lie no
            // farther from that latch than the input did.
            if (std::abs(semis - latch.semitones) < latch.radius)
            {
                ASSERT_LE(std::abs(musical::semisFromSpeed(out) - latch.semitones),
                          std::abs(semis - latch.semitones) + 1.0e-4f)
                    << speed;
            }
        }
    }
    // Each latch's own position must come back unchanged.
    for (const auto& latch : musical::kLatches)
        EXPECT_NEAR(musical::applyBehaviour(musical::speedFromSemis(latch.semitones), musical::softLatch),
                    musical::speedFromSemis(latch.semitones), 1.0e-4f)
            << latch.semitones;
}

TEST(MusicalIntervals, IntervalTexts)
{
    struct Case
    {
        int semitones;
        float cents;
        const char* expected;
    };
    // Cents round to whole numbers, halves away from zero.
    const Case cases[] = {
        {0, 0.0f, "Unison"},      {0, 0.4f, "Unison"},      {0, -0.5f, "Unison -1c"},
        {7, 3.4f, "+5th +3c"},    {1, 0.0f, "+m2"},         {-6, 0.0f, "-Tri"},
        {11, -49.6f, "+M7 -50c"}, {-12, 0.0f, "-1 Oct"},    {12, 12.5f, "+1 Oct +13c"},
        {14, 0.0f, "+1 Oct+M2"},  {19, 0.0f, "+1 Oct+5th"}, {-23, 2.0f, "-1 Oct-M7 +2c"},
        {24, 0.0f, "+2 Oct"},     {-24, 0.0f, "-2 Oct"},
    };
    // Cents are left out when they round to zero. Values from 13 to 23 semitones are written as
    // the octave plus a base name.
    for (const auto& c : cases)
        EXPECT_EQ(text(c.semitones, c.cents), c.expected) << c.semitones << " " << c.cents;

    EXPECT_STREQ(musical::baseName(4), "M3");
    EXPECT_STREQ(musical::baseName(12), "1 Oct");
    // Outside 0–12 the base name is empty, not null.
    EXPECT_STREQ(musical::baseName(-1), "");
    EXPECT_STREQ(musical::baseName(13), "");
}

TEST(MusicalIntervals, IntervalTextNeverWritesPastTheGivenSize)
{
    const std::string full = "-1 Oct-M7 -37c";
    // Covers size 0 and sizes past the full text. Nothing may be written at or beyond `size`.
    for (unsigned long size = 0; size <= full.size() + 2; ++size)
    {
        char out[32];
        std::memset(out, '#', sizeof(out));
        musical::intervalWithCents({-23, -37.0f}, out, size);
        for (unsigned long i = size; i < sizeof(out); ++i)
            ASSERT_EQ(out[i], '#') << "size " << size << " byte " << i;
        if (size > 0)
        {
            // With room for size - 1 characters plus the terminator, the output is the leading
            // part of the full text.
            EXPECT_EQ(std::string(out), full.substr(0, size - 1)) << size;
        }
    }

    // Extreme readings still fit the 40-byte limit.
    char out[64];
    // The smallest int for semitones and a huge negative cents value.
    musical::intervalWithCents({-2147483647 - 1, -3.0e9f}, out, sizeof(out));
    EXPECT_LT(std::strlen(out), musical::kMaxIntervalText);
    // NaN cents are dropped, leaving just the interval.
    musical::intervalWithCents({3, std::nanf("")}, out, sizeof(out));
    EXPECT_STREQ(out, "+m3");
}

TEST(MusicalIntervals, ReadingFromTheKnob)
{
    struct Case
    {
        float speed;
        int semitones;
        float cents;
        const char* text;
    };
    // Readings round to the nearest semitone, with cents in between. For example, 51.2 is 0.576
    // semitones, read as 1 semitone and -42.4 cents. Speed 110 is 28.8 semitones, held at 24 plus
    // 480 cents.
    const Case cases[] = {
        {50.0f, 0, 0.0f, "Unison"},           {55.0f, 2, 40.0f, "+M2 +40c"}, {51.2f, 1, -42.4f, "+m2 -42c"},
        {64.58333f, 7, 0.0f, "+5th"},         {0.0f, -24, 0.0f, "-2 Oct"},   {100.0f, 24, 0.0f, "+2 Oct"},
        {110.0f, 24, 480.0f, "+2 Oct +480c"}, // beyond the knob the semitones stop at two octaves
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.speed);
        const auto reading = musical::readingFromSpeed(c.speed);
        EXPECT_EQ(reading.semitones, c.semitones);
        EXPECT_NEAR(reading.cents, c.cents, 0.05f);
        char out[musical::kMaxIntervalText];
        musical::intervalWithCents(reading, out, sizeof(out));
        EXPECT_STREQ(out, c.text);
    }
}
