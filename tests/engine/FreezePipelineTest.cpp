// The freeze heard through the whole processor, set up through its parameters as a host does.

#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace hl72test;

namespace
{
// Frequency of the strongest component between lo and hi Hz (Goertzel scan in 2 Hz steps).
double dominantFrequency(const juce::AudioBuffer<float>& b, int start, int length, double sampleRate, double lo, double hi)
{
    const float* x = b.getReadPointer(0, start);
    double bestHz = 0.0, bestPower = -1.0;
    for (double hz = lo; hz <= hi; hz += 2.0)
    {
        const double w = 2.0 * juce::MathConstants<double>::pi * hz / sampleRate;
        const double coeff = 2.0 * std::cos(w);
        double s1 = 0.0, s2 = 0.0;
        for (int i = 0; i < length; ++i)
        {
            const double s0 = static_cast<double>(x[i]) + coeff * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        const double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
        if (power > bestPower)
        {
            bestPower = power;
            bestHz = hz;
        }
    }
    return bestHz;
}

// Arms a processor and feeds it a sustained tone; the held sound alone is heard (freeze 100 ducks
// the live input away, mix 100).
juce::AudioBuffer<float> holdTone(Hushlock72Processor& p, double sampleRate, int block, double hz, double seconds)
{
    setParam(p, "arm", 1.0f);
    setParam(p, "freeze", 100.0f);
    setParam(p, "mix", 100.0f);
    p.prepareToPlay(sampleRate, block);
    auto buffer = sine(2, static_cast<int>(seconds * sampleRate), hz, sampleRate, 0.6f);
    processInBlocks(p, buffer, block);
    return buffer;
}
} // namespace

TEST(FreezePipeline, SpeedAndPitchBehavioursGiveTheRightPitch)
{
    struct Case
    {
        float speed;
        int pitchMode; // 0 Speed + Pitch, 1 Just Pitch, 2 Just Speed
        double expectedHz;
    };
    // A 480 Hz tone: the delay-line shifter renders pure tones as partials |1 - ratio| x 20 Hz apart,
    // so tones on a 40 Hz grid keep their strongest partial exactly on the shifted pitch.
    const Case cases[] = {
        {50.0f, 0, 480.0},   {0.0f, 0, 120.0},  {100.0f, 0, 1920.0}, {75.0f, 0, 960.0},
        {100.0f, 1, 1920.0}, {0.0f, 1, 120.0},  {100.0f, 2, 480.0},  {25.0f, 2, 480.0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "speed " << c.speed << " pitch mode " << c.pitchMode);
        Hushlock72Processor p;
        setParam(p, "speed", c.speed);
        setParam(p, "adv_pitch_mode", static_cast<float>(c.pitchMode));
        const auto out = holdTone(p, 48000.0, 512, 480.0, 2.5);
        const double hz = dominantFrequency(out, 72000, 24000, 48000.0, 50.0, 4000.0);
        EXPECT_NEAR(hz, c.expectedHz, c.expectedHz * 0.02);
        EXPECT_EQ(p.published.effectiveSpeed.load(), c.speed);
    }
}

TEST(FreezePipeline, TheSameInputAfterPrepareGivesBitIdenticalOutput)
{
    Hushlock72Processor p;
    setParam(p, "texture", 60.0f);
    setParam(p, "drift", 80.0f);
    setParam(p, "adv_drift_style", 1.0f);
    setParam(p, "adv_mode", 4.0f); // Ghost: jitter from the random walks
    setParam(p, "speed", 63.0f);
    auto first = holdTone(p, 44100.0, 256, 330.0, 1.5);
    auto second = holdTone(p, 44100.0, 256, 330.0, 1.5);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < first.getNumSamples(); ++i)
            ASSERT_EQ(first.getSample(ch, i), second.getSample(ch, i)) << "ch " << ch << " sample " << i;
    EXPECT_GT(first.getMagnitude(0, 44100, 22050), 0.05f);
}

TEST(FreezePipeline, RunsAtAnySampleRateAndBlockSize)
{
    // Extreme rates and blocks must neither read nor write outside any buffer, nor produce
    // anything but finite audio.
    for (const double rate : {300.0, 22050.0, 44100.0, 48000.0, 96000.0, 192000.0})
        for (const int block : {1, 64, 4096})
        {
            SCOPED_TRACE(testing::Message() << rate << " Hz, block " << block);
            Hushlock72Processor p;
            setParam(p, "adv_mode", 3.0f);
            setParam(p, "adv_pitch_mode", 1.0f);
            setParam(p, "speed", 80.0f);
            setParam(p, "texture", 100.0f);
            setParam(p, "drift", 100.0f);
            setParam(p, "adv_sample_time", 50.0f);
            setParam(p, "adv_loop_xfade", 500.0f);
            const double seconds = block == 1 && rate > 50000.0 ? 0.6 : 1.2;
            const auto out = holdTone(p, rate, block, rate / 100.0, seconds);
            for (int i = 0; i < out.getNumSamples(); ++i)
                ASSERT_TRUE(std::isfinite(out.getSample(0, i)) && std::abs(out.getSample(0, i)) <= 1.0f) << i;
            EXPECT_GT(p.published.captureCount.load(), 0);
        }
}

TEST(FreezePipeline, QuantizedCaptureWaitsForTheBeat)
{
    // At 120 BPM and 48 kHz a beat is 24000 samples, 50 blocks of 480. The sound becomes long
    // enough to capture in block 18; the next beat, ppq 1.0, falls inside block 34 or exactly on
    // the boundary of block 35, and the capture must happen there, not a beat later.
    for (const double startPpq : {0.31, 0.30})
    {
        SCOPED_TRACE(startPpq);
        Hushlock72Processor p;
        TestPlayHead head;
        head.bpm = 120.0;
        head.playing = true;
        head.timeSignature = juce::AudioPlayHead::TimeSignature{4, 4};
        p.setPlayHead(&head);
        setParam(p, "adv_quant", 1.0f);
        setParam(p, "arm", 1.0f);
        p.prepareToPlay(48000.0, 480);

        const auto input = sine(2, 48000, 440.0, 48000.0, 0.5f);
        juce::MidiBuffer midi;
        int capturedBlock = -1, firstPending = -1;
        for (int block = 0; block < 100 && capturedBlock < 0; ++block)
        {
            head.ppq = startPpq + block * 480 / 24000.0;
            juce::AudioBuffer<float> b(2, 480);
            for (int ch = 0; ch < 2; ++ch)
                b.copyFrom(ch, 0, input, ch, block * 480, 480);
            p.processBlock(b, midi);
            if (firstPending < 0 && p.published.capturePending.load())
                firstPending = block;
            if (p.published.captureCount.load() > 0)
                capturedBlock = block;
        }
        p.setPlayHead(nullptr);
        EXPECT_EQ(firstPending, 18);
        EXPECT_TRUE(capturedBlock == 34 || capturedBlock == 35) << capturedBlock;
        EXPECT_FALSE(p.published.capturePending.load());
    }
}
