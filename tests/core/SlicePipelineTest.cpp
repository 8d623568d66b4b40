/*
 * Drives Hushlock72Processor through whole buffers and checks the audio path end to end: the
 * bypass crossfade, trim and output gain, the soft clip ceiling, blend, non-finite input, mono bus
 * layouts, meter decay, transport readings and flight recorder logging. Each test builds a fresh
 * processor and sets parameters with setParam before prepareToPlay. It then feeds copies of
 * generated sines through processCopy, so the untouched input stays available for comparison.
 * Levels are measured from 4800 samples (0.1 s at 48 kHz) onward, so start-up smoothing stays out
 * of the measurement. Meter, tempo and log results are read back from the processor's published
 * atomics and flightRecorder after processing.
 */
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace hl72test;

namespace
{
constexpr double kRate = 48000.0;

// Largest absolute sample of one channel over the half-open range [start, end); an empty range
// returns 0.
float peakOf(const juce::AudioBuffer<float>& b, int channel, int start, int end)
{
    float peak = 0.0f;
    for (int i = start; i < end; ++i)
        peak = std::max(peak, std::abs(b.getSample(channel, i)));
    return peak;
}

// Mean power of the range in dB (10·log10 of the mean square); a sine of amplitude 0.05 has mean
// square 0.00125, about -29 dB, so differences of two such readings give gain in dB.
double rmsDb(const juce::AudioBuffer<float>& b, int channel, int start, int end)
{
    double sum = 0.0;
    for (int i = start; i < end; ++i)
    {
        const double x = b.getSample(channel, i);
        sum += x * x;
    }
    return 10.0 * std::log10(sum / (end - start));
}

// Processes a copy so the caller's input buffer stays intact for sample-by-sample comparison
// against the output.
juce::AudioBuffer<float> processCopy(Hushlock72Processor& p, const juce::AudioBuffer<float>& input, int block)
{
    juce::AudioBuffer<float> b;
    b.makeCopyOf(input);
    processInBlocks(p, b, block);
    return b;
}
} // namespace

TEST(SlicePipeline, BypassIsExactAfterItsRamp)
{
    Hushlock72Processor p;
    // Non-default blend, output and trim make the processed path audibly differ from the input, so
    // the bypass crossfade has something to fade from.
    setParam(p, "mac_blend", 80.0f);
    setParam(p, "mac_output", 85.0f);
    setParam(p, "out_trim", -6.0f);
    p.prepareToPlay(kRate, 256);
    const auto input = sine(2, 9600, 440.0, kRate, 0.8f);
    // This first pass leaves the processor in its processed state; the output itself is discarded.
    processCopy(p, input, 256); // processed, not bypassed

    setParam(p, "bypass", 1.0f);
    const auto out = processCopy(p, input, 256);
    // 40 ms at 48 kHz is 1920 samples; from there on the bypassed output must equal the input bit
    // for bit.
    const int ramp = static_cast<int>(0.04 * kRate);
    // Ten samples in, the bypass ramp has barely started, so the output must still differ from the
    // input.
    EXPECT_NE(out.getSample(0, 10), input.getSample(0, 10)); // still crossfading
    for (int ch = 0; ch < 2; ++ch)
        for (int i = ramp; i < input.getNumSamples(); ++i)
            ASSERT_EQ(out.getSample(ch, i), input.getSample(ch, i)) << "ch " << ch << " sample " << i;
}

TEST(SlicePipeline, BypassedAtPrepareIsExactFromTheFirstSample)
{
    Hushlock72Processor p;
    // Bypass is set before prepareToPlay, so no ramp runs and even the first sample must pass
    // through untouched.
    setParam(p, "bypass", 1.0f);
    setParam(p, "out_trim", -24.0f); // the bypassed path is not trimmed
    p.prepareToPlay(kRate, 128);
    const auto input = sine(2, 1024, 1000.0, kRate, 0.5f);
    const auto out = processCopy(p, input, 128);
    for (int i = 0; i < input.getNumSamples(); ++i)
        ASSERT_EQ(out.getSample(1, i), input.getSample(1, i));
}

TEST(SlicePipeline, TrimAndOutputGainScaleTheProcessedPath)
{
    struct Case
    {
        float trimDb, macOutput, expectedDb;
    };
    // Each case is trim plus the output gain, with output 50 as 0 dB and 25 steps giving 12 dB:
    // for example trim -10 with output 75 is -10 + 12 = +2 dB.
    const Case cases[] = {{-24.0f, 50.0f, -24.0f}, {6.0f, 50.0f, 6.0f}, {0.0f, 25.0f, -12.0f}, {-10.0f, 75.0f, 2.0f}};
    const auto input = sine(2, 24000, 1000.0, kRate, 0.05f); // quiet enough for the soft clip to stay linear
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "trim " << c.trimDb << " output " << c.macOutput);
        Hushlock72Processor p;
        setParam(p, "out_trim", c.trimDb);
        setParam(p, "mac_output", c.macOutput);
        p.prepareToPlay(kRate, 512);
        const auto out = processCopy(p, input, 512);
        // Gain is the output's RMS level minus the input's over the same settled span, from 0.1 s
        // to the end of the half-second buffer.
        const double gain = rmsDb(out, 0, 4800, 24000) - rmsDb(input, 0, 4800, 24000);
        EXPECT_NEAR(gain, c.expectedDb, 0.1);
    }
}

TEST(SlicePipeline, SoftClipHoldsFullScaleUnderTheCeiling)
{
    Hushlock72Processor p;
    // A full-scale 200 Hz sine boosted by 24 dB would far exceed full scale without the clip.
    setParam(p, "mac_output", 100.0f); // +24 dB
    p.prepareToPlay(kRate, 512);
    const auto out = processCopy(p, sine(2, 9600, 200.0, kRate, 1.0f), 512);
    // The peak over the whole buffer must stay at or below 0.977, while the settled half must
    // still reach above 0.97, so the clip drives close to its ceiling without passing it.
    EXPECT_LE(peakOf(out, 0, 0, 9600), 0.977f);
    EXPECT_GT(peakOf(out, 0, 4800, 9600), 0.97f);
}

TEST(SlicePipeline, BlendCrossfadesDryToWetUpToHalfway)
{
    // With no engine yet the wet signal is the focus-filtered dry copy, so every blend gives the
    // same level for a mid-band tone; what must hold is that nothing doubles up or drops out.
    const auto input = sine(2, 9600, 1000.0, kRate, 0.1f);
    for (const float blend : {0.0f, 25.0f, 50.0f, 100.0f})
    {
        SCOPED_TRACE(blend);
        Hushlock72Processor p;
        setParam(p, "mac_blend", blend);
        p.prepareToPlay(kRate, 512);
        const auto out = processCopy(p, input, 512);
        // 0.05 dB is tight enough that a doubled (+6 dB) or missing signal at any blend setting
        // fails.
        EXPECT_NEAR(rmsDb(out, 0, 4800, 9600), rmsDb(input, 0, 4800, 9600), 0.05);
    }
}

TEST(SlicePipeline, NonFiniteInputBecomesSilenceWithoutDisturbingLaterSamples)
{
    auto input = sine(2, 4096, 700.0, kRate, 0.6f);
    auto zeroed = input;
    // Two adjacent positions and two isolated ones, each paired with a different non-finite value:
    // quiet NaN, +inf, -inf and signaling NaN.
    const int bad[] = {100, 101, 2000, 3000};
    const float values[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::signaling_NaN()};
    // The zeroed copy holds 0 exactly where input holds the non-finite value, so equal outputs
    // show that a non-finite sample is handled exactly as silence.
    for (int k = 0; k < 4; ++k)
        for (int ch = 0; ch < 2; ++ch)
        {
            input.setSample(ch, bad[k], values[k]);
            zeroed.setSample(ch, bad[k], 0.0f);
        }

    for (const bool bypass : {false, true})
    {
        SCOPED_TRACE(bypass);
        // Two separate processors keep each run's internal state apart, so any leak of a
        // non-finite value into filter or meter state would show up as a later mismatch.
        Hushlock72Processor a, b;
        for (auto* p : {&a, &b})
        {
            setParam(*p, "bypass", bypass ? 1.0f : 0.0f);
            p->prepareToPlay(kRate, 512);
        }
        const auto outBad = processCopy(a, input, 512);
        const auto outZero = processCopy(b, zeroed, 512);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < input.getNumSamples(); ++i)
                ASSERT_EQ(outBad.getSample(ch, i), outZero.getSample(ch, i)) << i;
        // When bypassed, the replaced samples themselves must come out as exact zeros, checked on
        // the left channel.
        if (bypass)
        {
            for (const int i : bad)
                EXPECT_EQ(outBad.getSample(0, i), 0.0f);
        }
        // The meter still sees the rest of the sine and must hold a finite, positive peak despite
        // the non-finite input.
        EXPECT_GT(a.published.inputPeakL.load(), 0.0f);
        EXPECT_TRUE(std::isfinite(a.published.inputPeakL.load()));
    }
}

TEST(SlicePipeline, MonoLayoutsFeedBothInternalChannelsFromTheOneInput)
{
    const auto monoIn = sine(1, 4800, 500.0, kRate, 0.4f);
    // A stereo buffer holding the mono signal in both channels gives the reference output for the
    // two internal channels.
    juce::AudioBuffer<float> stereoIn(2, 4800);
    stereoIn.copyFrom(0, 0, monoIn, 0, 0, 4800);
    stereoIn.copyFrom(1, 0, monoIn, 0, 0, 4800);

    Hushlock72Processor reference;
    reference.prepareToPlay(kRate, 256);
    const auto expected = processCopy(reference, stereoIn, 256);

    using Set = juce::AudioChannelSet;
    {
        Hushlock72Processor mono;
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add(Set::mono());
        layout.outputBuses.add(Set::mono());
        ASSERT_TRUE(mono.setBusesLayout(layout));
        mono.prepareToPlay(kRate, 256);
        const auto out = processCopy(mono, monoIn, 256);
        for (int i = 0; i < 4800; ++i)
            ASSERT_EQ(out.getSample(0, i), (expected.getSample(0, i) + expected.getSample(1, i)) * 0.5f);
    }
    {
        Hushlock72Processor upmix;
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add(Set::mono());
        layout.outputBuses.add(Set::stereo());
        ASSERT_TRUE(upmix.setBusesLayout(layout));
        upmix.prepareToPlay(kRate, 256);
        juce::AudioBuffer<float> buffer(2, 4800);
        buffer.copyFrom(0, 0, monoIn, 0, 0, 4800);
        buffer.clear(1, 0, 4800); // the host's second channel holds no input
        processInBlocks(upmix, buffer, 256);
        // Mono-in, stereo-out output must match the dual-mono reference in both channels, so the
        // cleared second host channel is not read as input.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 4800; ++i)
                ASSERT_EQ(buffer.getSample(ch, i), expected.getSample(ch, i));
    }
}

TEST(SlicePipeline, MetersFallToOneOverEAfter58MsWhateverTheSliceLength)
{
    for (const int block : {32, 480})
    {
        SCOPED_TRACE(block);
        Hushlock72Processor p;
        setParam(p, "bypass", 1.0f);
        p.prepareToPlay(kRate, 480);
        juce::AudioBuffer<float> click(2, block);
        click.clear();
        // The click sits on the last sample of its block, so the published peak is read with no
        // decay after it.
        click.setSample(0, block - 1, 0.8f);
        click.setSample(1, block - 1, 0.8f);
        juce::MidiBuffer midi;
        p.processBlock(click, midi);
        // Bypass makes the output meter see the same 0.8 click as the input meter.
        EXPECT_FLOAT_EQ(p.published.inputPeakL.load(), 0.8f);
        EXPECT_FLOAT_EQ(p.published.outputPeakR.load(), 0.8f);

        // 0.058 · 48000 = 2784 silent samples.
        const int silentSamples = static_cast<int>(0.058 * kRate); // 2784, a multiple of both block sizes
        juce::AudioBuffer<float> silence(2, silentSamples);
        silence.clear();
        processInBlocks(p, silence, block);
        // After 58 ms of silence the peak must have fallen to 0.8 / e ≈ 0.294 for both slice
        // lengths, so the decay depends on elapsed samples, not on how many calls delivered them.
        EXPECT_NEAR(p.published.inputPeakL.load(), 0.8f / std::exp(1.0f), 0.002f);
        EXPECT_NEAR(p.published.outputPeakL.load(), 0.8f / std::exp(1.0f), 0.002f);
    }
}

TEST(SlicePipeline, TransportReadingsAndTheirDefaults)
{
    struct Case
    {
        bool hasPlayHead, emptyPosition;
        std::optional<double> bpm;
        std::optional<juce::AudioPlayHead::TimeSignature> sig;
        bool tempoValid;
        float hostBpm, beatsPerBar;
    };
    // The defaults are 120 BPM and 4 beats per bar. 6/8 gives 6 · 4 / 8 = 3 quarter-note beats. A
    // 0.5 BPM reading is published but not marked valid. A 0/0 signature falls back to 4, and a
    // missing tempo with 7/4 keeps the 7.
    const Case cases[] = {
        {false, false, {}, {}, false, 120.0f, 4.0f},
        {true, true, {}, {}, false, 120.0f, 4.0f},
        {true, false, 90.0, juce::AudioPlayHead::TimeSignature{6, 8}, true, 90.0f, 3.0f},
        {true, false, 0.5, juce::AudioPlayHead::TimeSignature{0, 0}, false, 0.5f, 4.0f},
        {true, false, {}, juce::AudioPlayHead::TimeSignature{7, 4}, false, 120.0f, 7.0f},
    };
    for (const auto& c : cases)
    {
        Hushlock72Processor p;
        TestPlayHead head;
        head.empty = c.emptyPosition;
        head.bpm = c.bpm;
        head.timeSignature = c.sig;
        if (c.hasPlayHead)
            p.setPlayHead(&head);
        p.prepareToPlay(kRate, 64);
        juce::AudioBuffer<float> b(2, 64);
        b.clear();
        juce::MidiBuffer midi;
        p.processBlock(b, midi);
        EXPECT_EQ(p.published.tempoValid.load(), c.tempoValid);
        EXPECT_EQ(p.published.hostBpm.load(), c.hostBpm);
        EXPECT_EQ(p.published.beatsPerBar.load(), c.beatsPerBar);
        // The play head is a local declared after p and is destroyed first, so it is detached
        // while p still exists.
        p.setPlayHead(nullptr);
    }
}

TEST(SlicePipeline, PlayStateChangesAreLoggedOnce)
{
    Hushlock72Processor p;
    TestPlayHead head;
    p.setPlayHead(&head);
    p.prepareToPlay(kRate, 64);
    const int afterPrepare = p.flightRecorder.posted();
    // Preparing posts a session entry whose first value is the sample rate, 48000.
    EXPECT_EQ(p.flightRecorder.entry(afterPrepare - 1).event.load(), hl72log::session);
    EXPECT_EQ(p.flightRecorder.entry(afterPrepare - 1).a.load(), 48000);

    juce::AudioBuffer<float> b(2, 64);
    juce::MidiBuffer midi;
    auto run = [&](bool playing, int blocks)
    {
        head.playing = playing;
        for (int i = 0; i < blocks; ++i)
        {
            b.clear();
            p.processBlock(b, midi);
        }
    };
    run(false, 3);
    // Blocks while stopped post nothing, so the processor starts out treating the transport as
    // stopped.
    EXPECT_EQ(p.flightRecorder.posted(), afterPrepare);
    run(true, 3);
    // Three playing blocks post one entry in total: only the change from stopped to playing is
    // logged.
    ASSERT_EQ(p.flightRecorder.posted(), afterPrepare + 1);
    const auto& started = p.flightRecorder.entry(afterPrepare);
    EXPECT_EQ(started.event.load(), hl72log::transport);
    EXPECT_EQ(started.a.load(), 1);
    // seq runs one ahead of the entry's index, here afterPrepare + 1.
    EXPECT_EQ(started.seq.load(), afterPrepare + 1);
    run(false, 2);
    ASSERT_EQ(p.flightRecorder.posted(), afterPrepare + 2);
    EXPECT_EQ(p.flightRecorder.entry(afterPrepare + 1).a.load(), 0);
    p.setPlayHead(nullptr);
}

TEST(SlicePipeline, EmptyBlocksOnlyStampTheHeartbeat)
{
    Hushlock72Processor p;
    p.prepareToPlay(kRate, 64);
    // The heartbeat is zeroed first, so a nonzero value afterwards can only come from the empty
    // call.
    p.published.lastProcessMs.store(0);
    juce::AudioBuffer<float> empty(2, 0);
    juce::MidiBuffer midi;
    p.processBlock(empty, midi);
    EXPECT_NE(p.published.lastProcessMs.load(), 0u);
    // A zero-length buffer must leave the meters untouched at their prepared value of 0.
    EXPECT_EQ(p.published.inputPeakL.load(), 0.0f);
}
