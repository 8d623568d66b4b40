// The Stakeout engine: the live signal shaped by the transient shaper or the beat, pitch-shifted,
// wowed and crushed.

#include "engine/FreezeEngine.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

using namespace hl72test;

namespace
{
constexpr double kRate = 48000.0;
// 480-sample slices are 10 ms at 48 kHz, and run hands the engine one slice at a time.
constexpr int kSlice = 480;

// Holds one FreezeEngine over the shared PublishedValues and one settings block that run re-sends
// before every slice, so edits to settings between runs reach the engine on its next slice.
class StakeoutTest : public ::testing::Test
{
protected:
    hl72::PublishedValues published;
    hl72::FreezeEngine engine{published};
    hl72::FreezeEngine::SliceSettings settings;

    // armOn is set before setKnobs because setKnobs copies it into the stakeout block.
    void SetUp() override
    {
        engine.prepare(kRate, kSlice);
        settings.effectiveLength = static_cast<int>(0.85 * kRate);
        settings.mix = 100.0f; // fully processed
        settings.armOn = true;
        setKnobs(50.0f, 50.0f, 50.0f, 50.0f);
    }

    // Knobs are 0..100 and reach the stakeout block as 0..1. armOn and freeze are copied from the
    // outer settings here, so a test that changes them must do so before calling setKnobs.
    void setKnobs(float attack, float decay, float sustain, float release)
    {
        settings.adsr = hl72::AdsrSettings::fromKnobs(attack, decay, sustain, release, kRate);
        auto& so = settings.stakeout;
        so.attack = attack / 100.0f;
        so.decay = decay / 100.0f;
        so.sustain = sustain / 100.0f;
        so.release = release / 100.0f;
        so.adsr = settings.adsr;
        so.freezeDepth = settings.freeze / 100.0f;
        so.armOn = settings.armOn;
    }

    // Processes the input in slices; clockFor(sliceStart) gives each slice's beat clock.
    std::vector<float> run(const std::vector<float>& input, const std::function<hl72::BeatClock(long long)>& clockFor = {})
    {
        // Only the left channel is returned; the right copy exists because processStakeout works
        // on both buffers in place.
        std::vector<float> out(input);
        std::vector<float> right(input);
        for (size_t start = 0; start < input.size(); start += kSlice)
        {
            // The last slice is shorter when the input length is not a multiple of 480.
            const int n = static_cast<int>(std::min<size_t>(kSlice, input.size() - start));
            // Without clockFor the stakeout clock keeps whatever value it already had.
            if (clockFor)
                settings.stakeout.clock = clockFor(static_cast<long long>(start));
            engine.setSlice(settings);
            engine.processStakeout(out.data() + start, right.data() + start, n);
        }
        return out;
    }

    // Samples before silentUntil stay zero, which gives the attack test a clean onset.
    static std::vector<float> tone(int samples, double hz, float level, int silentUntil = 0)
    {
        std::vector<float> v(static_cast<size_t>(samples), 0.0f);
        for (int i = silentUntil; i < samples; ++i)
            v[static_cast<size_t>(i)] = level * static_cast<float>(std::sin(2.0 * juce::MathConstants<double>::pi * hz * i / kRate));
        return v;
    }

    static float peak(const std::vector<float>& v, int from, int to)
    {
        float p = 0.0f;
        for (int i = from; i < to; ++i)
            p = std::max(p, std::abs(v[static_cast<size_t>(i)]));
        return p;
    }
};
} // namespace

TEST_F(StakeoutTest, ShaperAtFiftyIsUnityOnAnyInput)
{
    std::vector<float> input(48000);
    juce::Random rng(3);
    // Bursts and silences alternate every 4000 samples. With all knobs at 50, the output must
    // match the input within 2e-6 through each transition.
    for (size_t i = 0; i < input.size(); ++i) // bursts of noise with silences: every envelope phase
        input[i] = (i / 4000) % 2 == 0 ? rng.nextFloat() * 1.6f - 0.8f : 0.0f;
    const auto out = run(input);
    for (size_t i = 0; i < input.size(); ++i)
        ASSERT_NEAR(out[i], input[i], 2e-6f) << i;
}

TEST_F(StakeoutTest, AttackRaisesTransientsAndLeavesSteadyTonesAlone)
{
    setKnobs(100.0f, 50.0f, 50.0f, 50.0f);
    // The tone starts at 0.5 s. The onset window is its first 20 ms and the steady window is the
    // last 0.25 s.
    const auto input = tone(96000, 440.0, 0.2f, 24000);
    const auto out = run(input);
    const float onset = peak(out, 24000, 24000 + 960);
    EXPECT_GT(onset, 2.0f * 0.2f);  // raised...
    EXPECT_LE(onset, 4.0f * 0.2f);  // ...by at most 4x
    EXPECT_NEAR(peak(out, 84000, 96000), 0.2f, 0.004f); // a steady tone stays at unity
}

TEST_F(StakeoutTest, SustainZeroSilencesTheHeldPartOfASound)
{
    // A steady tone is almost all sustain phase (the peak follower's ripple leaves a little attack
    // and release energy), so sustain 0 pulls it far down and sustain 100 lifts it.
    setKnobs(50.0f, 50.0f, 0.0f, 50.0f);
    auto out = run(tone(144000, 300.0, 0.5f));
    EXPECT_LT(peak(out, 120000, 144000), 0.2f * 0.5f);
    // reset clears the envelope state left by the first run, so the sustain-100 run starts from
    // rest.
    engine.reset();
    setKnobs(50.0f, 50.0f, 100.0f, 50.0f);
    out = run(tone(144000, 300.0, 0.5f));
    EXPECT_GT(peak(out, 120000, 144000), 1.5f * 0.5f);
}

TEST_F(StakeoutTest, DisarmedItOnlyShiftsThePitch)
{
    settings.armOn = false;
    // armOn was cleared first, so setKnobs copies false into the stakeout settings.
    setKnobs(100.0f, 0.0f, 0.0f, 0.0f); // would reshape heavily if armed
    settings.stakeoutSemis = 12.0f;
    const auto out = run(tone(48000, 480.0, 0.3f));
    // An octave up: zero crossings double, level kept.
    int crossings = 0;
    // Starting at 24001, the loop counts upward zero crossings over the last 0.5 s, where a 960 Hz
    // tone gives 480.
    for (size_t i = 24001; i < out.size(); ++i)
        crossings += out[i - 1] < 0.0f && out[i] >= 0.0f ? 1 : 0;
    EXPECT_NEAR(crossings, 480, 12);
    EXPECT_NEAR(peak(out, 24000, 48000), 0.3f, 0.06f);
}

TEST_F(StakeoutTest, PumpDucksOnTheBeatSample)
{
    // 1/4 at 120 BPM: a division every 24000 samples. The host position puts beats at samples
    // 10000, 34000 and 58000; slices of 480 never start on them.
    settings.stakeout.beat = true;
    // The test expects the ducked level to settle near the sustain knob's 20 %, checked as staying
    // under 0.15 for the 0.5 input.
    setKnobs(0.0f, 0.0f, 20.0f, 0.0f);
    const int period = 24000, firstBeat = 10000;
    const std::vector<float> input(72000, 0.5f);
    const auto out = run(input,
                         [&](long long sliceStart)
                         {
                             hl72::BeatClock c;
                             c.period = period;
                             // The double modulo keeps the position in 0..period for slices before
                             // the first beat. At slice 0, -10000 % 24000 is -10000 in C++, so the
                             // position is 14000 and the first beat lands 10000 samples later.
                             c.position = static_cast<int>(((sliceStart - firstBeat) % period + period) % period);
                             return c;
                         });
    for (const int beat : {firstBeat, firstBeat + period, firstBeat + 2 * period})
    {
        SCOPED_TRACE(beat);
        EXPECT_EQ(out[static_cast<size_t>(beat - 1)], out[static_cast<size_t>(beat - 2)]); // steady before
        EXPECT_LT(out[static_cast<size_t>(beat)], out[static_cast<size_t>(beat - 1)]);     // ducking starts
        EXPECT_LT(peak(out, beat + 400, beat + 700), 0.5f * 0.3f);                        // held near 20 %
    }
    EXPECT_NEAR(out[static_cast<size_t>(firstBeat + period - 10)], 0.5f, 0.01f); // recovered between beats
}

TEST_F(StakeoutTest, PulseBoostsEachDivisionByAtMostFourTimes)
{
    settings.stakeout.beat = true;
    settings.stakeout.pulse = true;
    setKnobs(0.0f, 60.0f, 100.0f, 50.0f);
    const std::vector<float> input(96000, 0.1f);
    const auto out = run(input,
                         [](long long sliceStart)
                         {
                             hl72::BeatClock c;
                             // 12000 is a multiple of 480, so here every division starts on a
                             // slice boundary and position is plain sliceStart % 12000.
                             c.period = 12000;
                             c.position = static_cast<int>(sliceStart % 12000);
                             return c;
                         });
    // A 0.1 input boosted at most 4x gives the 0.4 ceiling; staying above 0.35 shows the boost
    // comes close to it.
    const float top = peak(out, 0, 96000);
    EXPECT_LE(top, 0.4f + 1e-6f);
    EXPECT_GT(top, 0.35f);
}

TEST(StakeoutClock, FollowsTheHostPositionAtEverySliceOffset)
{
    struct Case
    {
        double ppq;
        int sliceOffset;
    };
    // 1/4 at 120 BPM and 48 kHz: 24000 samples per division, 0.5 s.
    const Case cases[] = {{0.0, 0}, {0.5, 0}, {3.25, 0}, {2.0, 512}, {1.99, 480}, {7.999, 3584}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.ppq << " + " << c.sliceOffset);
        // At 120 BPM a quarter note is 0.5 s, or 24000 samples, so the expected position is (ppq x
        // 24000 + offset) mod 24000. For example, ppq 1.99 with offset 480 gives 48240, which
        // wraps to 240.
        const auto clock = hl72::computeBeatClock(true, true, 8.0f, 120.0, 4.0, true, c.ppq, true, c.sliceOffset, kRate);
        EXPECT_EQ(clock.period, 24000);
        const double expected = std::fmod(c.ppq * 24000.0 + c.sliceOffset, 24000.0);
        EXPECT_NEAR(clock.position, expected, 1.0);
    }
    // No tempo, Shaper mode: no clock. Stopped host: the clock runs free.
    EXPECT_EQ(hl72::computeBeatClock(true, false, 8.0f, 120.0, 4.0, true, 1.0, true, 0, kRate).period, 0);
    EXPECT_EQ(hl72::computeBeatClock(false, true, 8.0f, 120.0, 4.0, true, 1.0, true, 0, kRate).period, 0);
    // A stopped host still gets a period derived from the tempo; position -1 marks the clock as
    // free-running.
    const auto stopped = hl72::computeBeatClock(true, true, 8.0f, 120.0, 4.0, true, 1.0, false, 0, kRate);
    EXPECT_EQ(stopped.period, 24000);
    EXPECT_EQ(stopped.position, -1);
}

TEST(StakeoutPipeline, SixSemitonesUpIsATritoneWhateverThePitchBehaviour)
{
    for (const int pitchMode : {0, 1, 2})
    {
        SCOPED_TRACE(pitchMode);
        // A fresh processor for each pitch mode keeps state from carrying between modes.
        Hushlock72Processor p;
        setParam(p, "adv_engine", 1.0f);
        // Speed 62.5 is 12.5/50 of 24 semitones: 6 up, a ratio of the square root of 2.
        setParam(p, "speed", 62.5f);
        setParam(p, "adv_pitch_mode", static_cast<float>(pitchMode));
        setParam(p, "mix", 100.0f);
        p.prepareToPlay(kRate, 512);
        auto buffer = sine(2, 72000, 480.0, kRate, 0.4f);
        processInBlocks(p, buffer, 512);
        // Count zero crossings over the last second.
        int crossings = 0;
        // Over the last 48000 samples, one second, a 480 Hz sine shifted a tritone gives about 679
        // upward crossings, and the test expects the same count in every pitch mode.
        for (int i = 24001; i < 72000; ++i)
            crossings += buffer.getSample(0, i - 1) < 0.0f && buffer.getSample(0, i) >= 0.0f ? 1 : 0;
        EXPECT_NEAR(crossings, 480.0 * std::pow(2.0, 0.5), 10.0);
    }
}
