/*
 * Tests how the processor frames its audio work. forEachSlice splits a host block into slices no
 * longer than the prepared length, and prepareToPlay sets that length. An unprepared processor
 * leaves audio alone, and slicing never changes the output. Further tests cover which bus layouts
 * are accepted, fixed framework answers and the remembered track name.
 */
#include "core/BlockSlicer.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

using namespace hl72test;

TEST(BlockSlicer, CutsBlocksIntoConsecutiveSlices)
{
    struct Case
    {
        int numSamples, sliceLength;
        std::vector<std::pair<int, int>> expected; // offset, length
    };
    // Full slices come first, then the remainder: 1300 with 512 gives 512, 512 and 276. An empty
    // block still yields one zero-length slice at offset 0.
    const Case cases[] = {
        {1300, 512, {{0, 512}, {512, 512}, {1024, 276}}},
        {512, 512, {{0, 512}}},
        {100, 512, {{0, 100}}},
        {0, 512, {{0, 0}}},
        {48, 16, {{0, 16}, {16, 16}, {32, 16}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.numSamples);
        std::vector<std::pair<int, int>> seen;
        hl72::forEachSlice(c.numSamples, c.sliceLength, [&](int offset, int length) { seen.emplace_back(offset, length); });
        EXPECT_EQ(seen, c.expected);
    }
}

TEST(ProcessorSpine, SliceLengthIsThePreparedBlockButAtLeastSixteen)
{
    Hushlock72Processor p;
    EXPECT_EQ(p.getSliceLength(), 0);
    // A prepared block of 8 is raised to the minimum of 16.
    p.prepareToPlay(48000.0, 8);
    EXPECT_EQ(p.getSliceLength(), 16);
    p.prepareToPlay(44100.0, 512);
    EXPECT_EQ(p.getSliceLength(), 512);
    EXPECT_EQ(p.getSampleRateInUse(), 44100.0);
}

TEST(ProcessorSpine, BeforePrepareTheBufferIsLeftUntouched)
{
    Hushlock72Processor p;
    auto buffer = sine(2, 256, 440.0, 48000.0, 0.5f);
    // A NaN planted at one sample would be changed or spread by any processing.
    buffer.setSample(0, 3, std::numeric_limits<float>::quiet_NaN());
    juce::AudioBuffer<float> original;
    original.makeCopyOf(buffer);
    juce::MidiBuffer midi;
    p.processBlock(buffer, midi);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 256; ++i)
        {
            if (i == 3 && ch == 0)
                continue;
            EXPECT_EQ(buffer.getSample(ch, i), original.getSample(ch, i));
        }
    // The NaN is still there, so the unprepared processor did not touch the buffer at all.
    EXPECT_TRUE(std::isnan(buffer.getSample(0, 3)));
}

TEST(ProcessorSpine, OversizedHostBlocksGiveTheSameOutputAsPreparedOnes)
{
    // A host that sends blocks three times the prepared size must hear exactly what a host that
    // respects the prepared size hears: slicing is invisible.
    auto input = sine(2, 4800, 330.0, 48000.0, 0.7f);
    auto run = [&](int hostBlock)
    {
        Hushlock72Processor p;
        setParam(p, "mac_blend", 30.0f);
        setParam(p, "mac_output", 70.0f);
        p.prepareToPlay(48000.0, 128);
        juce::AudioBuffer<float> b;
        b.makeCopyOf(input);
        processInBlocks(p, b, hostBlock);
        return b;
    };
    // Host blocks of 3 * 128 + 7 = 391 samples exceed the prepared 128. The output must match, bit
    // for bit, a run fed blocks of exactly 128.
    const auto sliced = run(3 * 128 + 7);
    const auto direct = run(128);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_EQ(sliced.getSample(ch, i), direct.getSample(ch, i)) << "ch " << ch << " sample " << i;
}

TEST(ProcessorSpine, AcceptsOnlyMonoAndStereoPairs)
{
    using Set = juce::AudioChannelSet;
    struct Case
    {
        Set in, out;
        bool hasInput;
        bool accepted;
    };
    // Mono in to stereo out is accepted but stereo to mono is not; layouts with no input bus or a
    // disabled one are refused.
    const Case cases[] = {
        {Set::mono(), Set::mono(), true, true},         {Set::stereo(), Set::stereo(), true, true},
        {Set::mono(), Set::stereo(), true, true},       {Set::stereo(), Set::mono(), true, false},
        {Set::create5point1(), Set::create5point1(), true, false},
        {Set::stereo(), Set::stereo(), false, false},   {Set::disabled(), Set::stereo(), true, false},
    };
    Hushlock72Processor p;
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        if (c.hasInput)
            layout.inputBuses.add(c.in);
        layout.outputBuses.add(c.out);
        EXPECT_EQ(p.checkBusesLayoutSupported(layout), c.accepted)
            << c.in.getDescription() << " -> " << c.out.getDescription() << (c.hasInput ? "" : " (no input bus)");
    }
}

TEST(ProcessorSpine, FrameworkAnswers)
{
    Hushlock72Processor p;
    EXPECT_EQ(p.getName(), "Hushlock 72");
    // The tail length reported is infinite.
    EXPECT_TRUE(std::isinf(p.getTailLengthSeconds()));
    // A single program, with an empty name.
    EXPECT_EQ(p.getNumPrograms(), 1);
    EXPECT_EQ(p.getCurrentProgram(), 0);
    EXPECT_EQ(p.getProgramName(0), "");
    EXPECT_FALSE(p.acceptsMidi());
    EXPECT_FALSE(p.producesMidi());
    EXPECT_TRUE(p.hasEditor());
    ASSERT_NE(p.getBypassParameter(), nullptr);
    EXPECT_EQ(p.getBypassParameter(), p.apvts.getParameter("bypass"));
    EXPECT_EQ(p.getBus(true, 0)->getName(), "Input");
    EXPECT_EQ(p.getBus(false, 0)->getName(), "Output");
}

TEST(ProcessorSpine, TrackNameKeepsTheLastReportedName)
{
    Hushlock72Processor p;
    juce::AudioProcessor::TrackProperties named;
    named.name = "Vox Double";
    p.updateTrackProperties(named);
    EXPECT_EQ(p.getTrackName(), "Vox Double");

    juce::AudioProcessor::TrackProperties unnamed;
    // A report without a name keeps the last name rather than clearing it.
    p.updateTrackProperties(unnamed);
    EXPECT_EQ(p.getTrackName(), "Vox Double");
}
