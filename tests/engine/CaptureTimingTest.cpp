/*
 * Checks the sync-division table and computeCaptureTiming, which turns the host's tempo, meter and
 * position plus the sample mode, division, free time, crossfade and quantize settings into a
 * capture length, a crossfade in samples and a delay until the next beat or bar. defaultInput is
 * the baseline that each test copies before changing a few fields. The expected division lengths
 * are worked out only from the labels by quartersFromLabel, so the table's lengths must match its
 * own labels. Quantize delays are in samples, counted from sliceOffset, the slice's start within
 * the host block.
 */
#include "engine/CaptureTiming.h"
#include "engine/SyncDivisions.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iterator>
#include <string>

namespace
{
// Quarter notes in a division, read from its label alone ("1/16T", "1/8D", "2 Bars").
double quartersFromLabel(const std::string& label, double beatsPerBar)
{
    // A bar label gives its leading count times the beats per bar: "2 Bars" in 7/8 is 2 × 3.5 = 7
    // quarters.
    if (label.find("Bar") != std::string::npos)
        return std::atof(label.c_str()) * beatsPerBar;
    // atof stops at the first character that is not part of a number, so "16T" reads as 16.
    const double noteValue = std::atof(label.c_str() + 2); // after "1/"
    double quarters = 4.0 / noteValue;
    // A triplet is two thirds and a dotted value one and a half of the plain note: "1/8D" is 0.5 ×
    // 1.5 = 0.75 quarters.
    if (label.back() == 'T')
        quarters *= 2.0 / 3.0;
    else if (label.back() == 'D')
        quarters *= 1.5;
    return quarters;
}

// 48 kHz, 120 BPM in 4/4, the host playing from the start; every parameter at its default.
hl72::CaptureTimingInput defaultInput()
{
    hl72::CaptureTimingInput in{};
    in.sampleModeRaw = 0.0f;
    in.sampleTimeMs = 850.0f;
    // Index 13 is "1 Bar", the label the readout tests show for it.
    in.syncDivRaw = 13.0f;
    in.loopXfadeMs = 0.0f;
    in.quantRaw = 0.0f;
    in.sampleRate = 48000.0;
    // Eight seconds at 48 kHz: 384000 samples.
    in.maxVoiceLength = 8 * 48000;
    in.hostBpm = 120.0;
    in.tempoValid = true;
    in.beatsPerBar = 4.0;
    in.hasPpq = true;
    in.ppq = 0.0;
    in.hasBarStart = false;
    in.barStartPpq = 0.0;
    in.playing = true;
    in.sliceOffset = 0;
    return in;
}
} // namespace

TEST(SyncDivisions, LabelsAreTheSyncLengthChoicesAndLengthsMatchThem)
{
    Hushlock72Processor p;
    // dynamic_cast gives null if the parameter is missing or not a choice, which the next
    // assertion catches.
    auto* choice = dynamic_cast<juce::AudioParameterChoice*>(p.apvts.getParameter("adv_sync_div"));
    ASSERT_NE(choice, nullptr);
    ASSERT_EQ(choice->choices.size(), static_cast<int>(hl72::sync::kDivisions.size()));

    // 90 BPM in 7/8: a quarter lasts 2/3 s and a bar 3.5 quarters.
    const double bpm = 90.0, bpb = 3.5;
    for (int i = 0; i < static_cast<int>(hl72::sync::kDivisions.size()); ++i)
    {
        const char* label = hl72::sync::kDivisions[static_cast<std::size_t>(i)].label;
        SCOPED_TRACE(label);
        EXPECT_EQ(choice->choices[i], juce::String(label));
        // Quarters times 60/bpm: at 90 BPM a quarter lasts 2/3 s, so "1 Bar" in 7/8 lasts 3.5 ×
        // 2/3 ≈ 2.33 s.
        const double expected = quartersFromLabel(label, bpb) * 60.0 / bpm;
        EXPECT_NEAR(hl72::sync::divisionSeconds(static_cast<float>(i), bpm, bpb), expected, 1e-12);
        // Raw values between choices belong to the choice below.
        EXPECT_NEAR(hl72::sync::divisionSeconds(static_cast<float>(i) + 0.75f, bpm, bpb), expected, 1e-12);
    }

    // Out-of-range raw values clamp to the first and last entries.
    EXPECT_DOUBLE_EQ(hl72::sync::divisionSeconds(-3.0f, 120.0, 4.0), 0.0625);
    // The first entry, a 1/32, at 120 BPM is 0.125 × 0.5 = 0.0625 s. The last, 4 Bars in 4/4, is
    // 16 × 0.5 = 8 s.
    EXPECT_DOUBLE_EQ(hl72::sync::divisionSeconds(40.0f, 120.0, 4.0), 8.0);
}

TEST(SyncDivisions, FirstVersionIndicesMapToTheSameLengths)
{
    // The old list's labels in its own order. Each kV1ToV2 entry must point at the current entry
    // with the same label, so old index values keep their lengths.
    const char* const v1Labels[] = {"1/16", "1/8", "1/4", "1/2", "1 Bar", "2 Bars", "4 Bars"};
    ASSERT_EQ(hl72::sync::kV1ToV2.size(), std::size(v1Labels));
    for (std::size_t i = 0; i < hl72::sync::kV1ToV2.size(); ++i)
    {
        const int v2 = hl72::sync::kV1ToV2[i];
        ASSERT_GE(v2, 0);
        ASSERT_LT(v2, static_cast<int>(hl72::sync::kDivisions.size()));
        EXPECT_STREQ(hl72::sync::kDivisions[static_cast<std::size_t>(v2)].label, v1Labels[i]);
    }
}

TEST(CaptureTiming, SampleTimeInSyncAndFree)
{
    struct Case
    {
        const char* what;
        float mode;
        double bpm;
        bool tempoValid;
        double beatsPerBar;
        float syncDiv;
        float freeMs;
        double sampleRate;
        bool syncActive, syncClamped;
        float sampleTimeMs;
        int effectiveLength;
    };
    // 1 Bar at 120 BPM is 2 s, or 96000 samples. 1/8T at 100 BPM is 1/3 × 0.6 s = 0.2 s, or 8820
    // samples at 44.1 kHz. A free time of 123 ms at 44.1 kHz is 5424.3 samples, truncated to 5424.
    // Free times keep their own sampleTimeMs while the length is floored at 50 ms (2400) or capped
    // at a voice (384000). Sync lengths that clamp change both values and set syncClamped.
    const Case cases[] = {
        {"1 Bar at 120 BPM", 1, 120, true, 4, 13, 850, 48000, true, false, 2000, 96000},
        {"4 Bars at 120 BPM just fit", 1, 120, true, 4, 15, 850, 48000, true, false, 8000, 384000},
        {"4 Bars at 60 BPM clamp to 8 s", 1, 60, true, 4, 15, 850, 48000, true, true, 8000, 384000},
        {"1/32 at 300 BPM clamps to 50 ms", 1, 300, true, 4, 0, 850, 48000, true, true, 50, 2400},
        {"a 6/8 bar is three quarters", 1, 120, true, 3, 13, 850, 48000, true, false, 1500, 72000},
        {"1/8T at 100 BPM, 44.1 kHz", 1, 100, true, 4, 4, 850, 44100, true, false, 200, 8820},
        {"Sync without a tempo uses the free time", 1, 120, false, 4, 13, 850, 48000, false, false, 850,
         40800},
        {"Free ignores the tempo", 0, 60, true, 4, 15, 850, 48000, false, false, 850, 40800},
        {"Free truncates to whole samples", 0, 120, true, 4, 13, 123, 44100, false, false, 123, 5424},
        {"Free below 50 ms is floored", 0, 120, true, 4, 13, 10, 48000, false, false, 10, 2400},
        {"Free beyond a voice is capped", 0, 120, true, 4, 13, 9000, 48000, false, false, 9000, 384000},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto in = defaultInput();
        in.sampleModeRaw = c.mode;
        in.hostBpm = c.bpm;
        in.tempoValid = c.tempoValid;
        in.beatsPerBar = c.beatsPerBar;
        in.syncDivRaw = c.syncDiv;
        in.sampleTimeMs = c.freeMs;
        in.sampleRate = c.sampleRate;
        // The voice limit follows the rate and stays at 8 s, so clamps land at the same time at
        // any rate.
        in.maxVoiceLength = static_cast<int>(8.0 * c.sampleRate);
        const auto t = hl72::computeCaptureTiming(in);
        EXPECT_EQ(t.syncActive, c.syncActive);
        EXPECT_EQ(t.syncClamped, c.syncClamped);
        EXPECT_NEAR(t.sampleTimeMs, c.sampleTimeMs, 1e-3f);
        EXPECT_EQ(t.effectiveLength, c.effectiveLength);
    }
}

TEST(CaptureTiming, LoopCrossfadeNeverFallsBelow1024Samples)
{
    struct Case
    {
        float ms;
        double sampleRate;
        int expected;
    };
    // The crossfade is ms × rate / 1000, never below 1024. 21 ms at 48 kHz is 1008, raised to
    // 1024. 22 ms is 1056, and 10 ms at 192 kHz is 1920.
    const Case cases[] = {{0, 48000, 1024},    {21, 48000, 1024}, {22, 48000, 1056},
                          {500, 48000, 24000}, {0, 192000, 1024}, {10, 192000, 1920}};
    for (const auto& c : cases)
    {
        auto in = defaultInput();
        in.loopXfadeMs = c.ms;
        in.sampleRate = c.sampleRate;
        EXPECT_EQ(hl72::computeCaptureTiming(in).crossfadeSetting, c.expected)
            << c.ms << " ms at " << c.sampleRate;
    }
}

TEST(CaptureTiming, QuantizeWaitsForTheNextBeatOrBar)
{
    // At 120 BPM and 48 kHz a quarter note lasts 24000 samples.
    struct Case
    {
        const char* what;
        float quant;
        double ppq;
        double beatsPerBar;
        bool hasBarStart;
        double barStart;
        int sliceOffset;
        int expected;
    };
    // At 120 BPM and 48 kHz a quarter is 24000 samples. From ppq 3.9 the next beat is 0.1 × 24000
    // = 2400 samples away, or 1888 from a slice at 512. A slice at 4096 has passed it, so it waits
    // for 26400 - 4096 = 22304. With the host's bar start at 1.0 the bars fall at 1, 5 and 9, so
    // ppq 6 waits 3 quarters, 72000. From ppq 7.5 with a slice at 16000, the bar at sample 12000
    // has passed, so it waits 108000 - 16000 = 92000. A delay of -1 means no quantize wait.
    const Case cases[] = {
        {"off", 0, 3.5, 4, false, 0, 0, -1},
        {"on a beat waits a whole beat", 1, 3.0, 4, false, 0, 0, 24000},
        {"just before a beat", 1, 3.9, 4, false, 0, 0, 2400},
        {"later slice of the block", 1, 3.9, 4, false, 0, 512, 1888},
        {"slice starting on the beat", 1, 3.9, 4, false, 0, 2400, 0},
        {"beat passed earlier in the block: the next one", 1, 3.9, 4, false, 0, 4096, 22304},
        {"bar in 4/4", 2, 5.0, 4, false, 0, 0, 72000},
        {"on a bar waits a whole bar", 2, 8.0, 4, false, 0, 0, 96000},
        {"bar in 6/8", 2, 4.0, 3, false, 0, 0, 48000},
        {"bars counted from the host's bar start", 2, 6.0, 4, true, 1.0, 0, 72000},
        {"same position without the host's bar start", 2, 6.0, 4, false, 0, 0, 48000},
        {"bar passed earlier in the block: the next one", 2, 7.5, 4, false, 0, 16000, 92000},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto in = defaultInput();
        in.quantRaw = c.quant;
        in.ppq = c.ppq;
        in.beatsPerBar = c.beatsPerBar;
        in.hasBarStart = c.hasBarStart;
        in.barStartPpq = c.barStart;
        in.sliceOffset = c.sliceOffset;
        EXPECT_EQ(hl72::computeCaptureTiming(in).quantDelay, c.expected);
    }
}

TEST(CaptureTiming, QuantizeIsOffWithoutARunningHostClock)
{
    auto stopped = defaultInput();
    stopped.playing = false;
    auto noPosition = defaultInput();
    noPosition.hasPpq = false;
    auto noTempo = defaultInput();
    noTempo.tempoValid = false;
    // A tempo flagged invalid counts as missing whatever hostBpm says.
    noTempo.hostBpm = 0.5;
    for (auto in : {stopped, noPosition, noTempo})
        for (const float quant : {1.0f, 2.0f})
        {
            in.quantRaw = quant;
            in.ppq = 2.5;
            // Without a playing clock, a position or a valid tempo, both beat and bar quantize
            // give -1.
            EXPECT_EQ(hl72::computeCaptureTiming(in).quantDelay, -1);
        }
}

TEST(CaptureTiming, SlicesOfOneBlockAimAtTheSameGridPoint)
{
    // A long block from ppq 3.87 at 96 BPM, cut into 512-sample slices: each slice's delay points
    // at the same absolute sample until that beat has passed, then at the next beat.
    auto in = defaultInput();
    in.quantRaw = 1.0f;
    in.hostBpm = 96.0;
    in.ppq = 3.87;
    const double samplesPerBeat = 60.0 / 96.0 * 48000.0; // 30000
    double beat = (4.0 - 3.87) * samplesPerBeat;         // 3900
    // Walks 512-sample slices over 72000 samples, more than two beats of 30000.
    for (int offset = 0; offset < 72000; offset += 512)
    {
        in.sliceOffset = offset;
        // Moves the expected beat on once it lies before the slice's start. A beat falling exactly
        // on the offset is kept, with a delay of 0.
        while (beat < offset)
            beat += samplesPerBeat;
        // Offset plus delay must hit the same absolute sample, within one sample of rounding.
        EXPECT_NEAR(offset + hl72::computeCaptureTiming(in).quantDelay, beat, 1.0) << "slice at " << offset;
    }
}
