/*
 * Checks how the speed knob maps to a varispeed ratio. It also checks how the musical snap or
 * latch and the pitch modes split that ratio between the voice rate and a pitch shifter, and how
 * the tone filter's cutoff follows the ratio. The sweep test feeds speedForRatio back into
 * speedRatioForSpeed and pitchShiftSemis into shifterRatioForSemis, which ties the three functions
 * together. The filter test derives its expected samples from the one-pole step response.
 */
#include "engine/SpeedAndPitch.h"
#include "engine/ModernPitchShifter.h"
#include "engine/MusicalIntervals.h"
#include "engine/ToneFilter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
constexpr double kPi = 3.14159265358979323846;
}

TEST(SpeedAndPitch, KnobSetsTheVoiceRate)
{
    struct Case
    {
        float speed, ratio;
    };
    // The mapping is 4^((speed - 50) / 50), so 75 gives 4^0.5 = 2 and the knob spans two octaves
    // each way. Speeds outside 0..100 clamp to the ends, and NaN falls to the bottom ratio of
    // 0.25.
    const Case cases[] = {{50.0f, 1.0f},   {0.0f, 0.25f},  {100.0f, 4.0f},        {75.0f, 2.0f},
                          {-10.0f, 0.25f}, {130.0f, 4.0f}, {std::nanf(""), 0.25f}};
    for (const auto& c : cases)
        EXPECT_NEAR(hl72::speedRatioForSpeed(c.speed), c.ratio, 1.0e-6f) << c.speed;
}

TEST(SpeedAndPitch, ResolvesTheMusicalAndPitchModes)
{
    struct Case
    {
        const char* what;
        float speed;
        bool musicalOn;
        float musicalMode, pitchMode;
        hl72::SpeedAndPitch expected;
    };
    // The soft latch pulls 7.5 semitones towards the fifth: the 0.5 semitone excess over a 1.5
    // semitone span is raised to 2.2, which gives about 7.134 semitones.
    const float latchedSemis = 7.0f + 1.5f * std::pow(0.5f / 1.5f, 2.2f);
    const float latched = hl72::musical::speedFromSemis(latchedSemis);
    const float aboveFifth = hl72::musical::speedFromSemis(7.5f);
    // At 55 the voice is 2.4 semitones up (5/50 of 24), and the hard snap lands on 2, which is
    // speed 50 + 2 x 50/24 = 54.16667. Raw mode values truncate and clamp to 0..2, so 2.9/1.7 act
    // as 2/1, 9/5 act as 2/2, and negative values fall to 0/0 and leave the speed alone.
    const Case cases[] = {
        {"speed + pitch", 100.0f, false, 0.0f, 0.0f, {100.0f, 100.0f, false, 0.0f}},
        {"just pitch keeps the voice's speed", 100.0f, false, 0.0f, 1.0f, {100.0f, 50.0f, true, 24.0f}},
        {"just speed shifts the pitch back", 100.0f, false, 0.0f, 2.0f, {100.0f, 100.0f, true, -24.0f}},
        {"just speed slowed down", 0.0f, false, 0.0f, 2.0f, {0.0f, 0.0f, true, 24.0f}},
        {"hard snap, then just pitch", 55.0f, true, 2.0f, 1.0f, {54.16667f, 50.0f, true, 2.0f}},
        {"soft latch + just speed", aboveFifth, true, 1.0f, 2.0f, {latched, latched, true, -latchedSemis}},
        {"display only", aboveFifth, true, 0.0f, 0.0f, {aboveFifth, aboveFifth, false, 0.0f}},
        {"musical switch off", 55.0f, false, 2.0f, 0.0f, {55.0f, 55.0f, false, 0.0f}},
        {"raw choices truncate", 55.0f, true, 2.9f, 1.7f, {54.16667f, 50.0f, true, 2.0f}},
        {"raw choices clamp high", 55.0f, true, 9.0f, 5.0f, {54.16667f, 54.16667f, true, -2.0f}},
        {"raw choices clamp low", 55.0f, true, -3.0f, -1.0f, {55.0f, 55.0f, false, 0.0f}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto r = hl72::resolveSpeedAndPitch(c.speed, c.musicalOn, c.musicalMode, c.pitchMode);
        EXPECT_NEAR(r.effectiveSpeed, c.expected.effectiveSpeed, 1.0e-3f);
        EXPECT_NEAR(r.speedForRatio, c.expected.speedForRatio, 1.0e-3f);
        EXPECT_EQ(r.pitchActive, c.expected.pitchActive);
        EXPECT_NEAR(r.pitchShiftSemis, c.expected.pitchShiftSemis, 1.0e-3f);
    }
}

TEST(SpeedAndPitch, PitchModesSplitSpeedAndPitchOverTheWholeKnob)
{
    // The heard pitch is voice rate x shifter ratio and the heard tempo is the voice rate.
    for (float speed = 0.0f; speed <= 100.0f; speed += 0.5f)
    {
        SCOPED_TRACE(speed);
        const float varispeed = hl72::speedRatioForSpeed(speed);
        // semisFromSpeed must agree with the ratio mapping, because the pitch modes convert the
        // knob into semitones for the shifter.
        EXPECT_NEAR(varispeed, std::exp2(hl72::musical::semisFromSpeed(speed) / 12.0f), 1.0e-5f * varispeed);

        // Just pitch: the voice runs at unity and the shifter supplies the whole varispeed ratio.
        const auto justPitch = hl72::resolveSpeedAndPitch(speed, false, 0.0f, 1.0f);
        EXPECT_FLOAT_EQ(hl72::speedRatioForSpeed(justPitch.speedForRatio), 1.0f);
        EXPECT_NEAR(hl72::shifterRatioForSemis(justPitch.pitchShiftSemis), varispeed, 1.0e-5f * varispeed);

        // Just speed: the voice keeps the varispeed rate and the shifter cancels it, so their
        // product stays 1.
        const auto justSpeed = hl72::resolveSpeedAndPitch(speed, false, 0.0f, 2.0f);
        const float rate = hl72::speedRatioForSpeed(justSpeed.speedForRatio);
        EXPECT_NEAR(rate, varispeed, 1.0e-6f);
        EXPECT_NEAR(rate * hl72::shifterRatioForSemis(justSpeed.pitchShiftSemis), 1.0f, 1.0e-5f);
    }
}

TEST(ToneFilter, CutoffFollowsTheSpeedUpBetween4And16Kilohertz)
{
    struct Case
    {
        double sampleRate;
        float ratio;
        float cutoff;     // the cutoff for this ratio
        double appliedHz; // the cutoff the coefficient uses, capped at 0.45 x the sample rate
    };
    // The cutoff is 16000 / ratio, held to 4000..16000. So 3.2 gives 5000, 6 stops at 4000, and
    // 0.25 would give 64000 but stops at 16000. At 22050 Hz the 0.45 cap applies 9922.5 Hz
    // instead.
    const Case cases[] = {
        {48000.0, 0.25f, 16000.0f, 16000.0}, {48000.0, 1.0f, 16000.0f, 16000.0},
        {48000.0, 2.0f, 8000.0f, 8000.0},    {48000.0, 3.2f, 5000.0f, 5000.0},
        {48000.0, 4.0f, 4000.0f, 4000.0},    {48000.0, 6.0f, 4000.0f, 4000.0},
        {22050.0, 1.0f, 16000.0f, 9922.5},   {22050.0, 2.0f, 8000.0f, 8000.0},
        {96000.0, 1.6f, 10000.0f, 10000.0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.sampleRate << " Hz, ratio " << c.ratio);
        hl72::ToneFilter filter;
        filter.prepare(c.sampleRate);
        EXPECT_EQ(filter.cutoff(), 16000.0f);

        // A unit step from rest: the first output is the coefficient, then 1 - (1 - c)^n.
        const double coef = 1.0 - std::exp(-2.0 * kPi * c.appliedHz / c.sampleRate);
        // State carries across iterations, which is what builds up the step response. Both
        // channels share the coefficient, so the right channel is the same curve scaled by its
        // -0.5 input.
        for (int n = 1; n <= 4; ++n)
        {
            float left = 1.0f, right = -0.5f;
            filter.process(left, right, c.ratio);
            const double expected = 1.0 - std::pow(1.0 - coef, n);
            EXPECT_NEAR(left, expected, 1.0e-5) << n;
            EXPECT_NEAR(right, -0.5 * expected, 1.0e-5) << n;
        }
        // cutoff() reports the ratio's cutoff before the sample-rate cap: the 22050 Hz row expects
        // 16000 here while the coefficient used 9922.5.
        EXPECT_NEAR(filter.cutoff(), c.cutoff, 0.01f);

        // reset returns the cutoff to 16000 and clears the filter state, so the next output is
        // again exactly the coefficient at min(16000, 0.45 x rate).
        filter.reset();
        EXPECT_EQ(filter.cutoff(), 16000.0f);
        float left = 1.0f, right = 1.0f;
        filter.process(left, right, 1.0f);
        EXPECT_NEAR(left, 1.0 - std::exp(-2.0 * kPi * std::min(16000.0, 0.45 * c.sampleRate) / c.sampleRate),
                    1.0e-6);
    }
}
