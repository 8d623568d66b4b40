#include "support/AllocationCounter.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

using namespace hl72test;

namespace
{
// Runs processBlock at several block sizes (including blocks longer than prepared, which are
// sliced), changing parameters between blocks, and counts heap allocations on this thread.
long allocationsWhileProcessing(Hushlock72Processor& p, int preparedBlock, int numChannels)
{
    TestPlayHead playHead;
    playHead.bpm = 128.0;
    playHead.timeSignature = juce::AudioPlayHead::TimeSignature{6, 8};
    p.setPlayHead(&playHead);
    p.prepareToPlay(48000.0, preparedBlock);

    auto source = sine(numChannels, 8192, 220.0, 48000.0, 0.9f);
    juce::MidiBuffer midi;
    const int hostBlocks[] = {1, 7, preparedBlock, preparedBlock * 3 + 5, 0, 4096};
    const float sweep[] = {0.0f, 0.25f, 0.5f, 0.75f, 1.0f};
    long total = 0;
    int step = 0;
    for (const int hostBlock : hostBlocks)
    {
        for (int repeat = 0; repeat < 4; ++repeat, ++step)
        {
            // Parameter moves happen between blocks, as a host's automation does.
            const float v = sweep[step % 5];
            for (auto* param : p.getParameters())
                if (param != p.getBypassParameter())
                    param->setValueNotifyingHost(v);
            p.getBypassParameter()->setValueNotifyingHost(step % 3 == 0 ? 1.0f : 0.0f);
            playHead.playing = (step % 2) == 0;
            p.recState.store(step % 4 == 0 ? 0 : 2);
            p.takeSource.store(step % 2);

            juce::AudioBuffer<float> view(source.getArrayOfWritePointers(), numChannels, 0, hostBlock);
            ScopedAllocationCounter counter;
            p.processBlock(view, midi);
            total += counter.count();
        }
    }
    p.setPlayHead(nullptr);
    return total;
}
} // namespace

TEST(RealtimeSafety, ProcessBlockNeverAllocates)
{
    for (const int prepared : {16, 64, 512, 1024})
    {
        SCOPED_TRACE(prepared);
        Hushlock72Processor stereo;
        EXPECT_EQ(allocationsWhileProcessing(stereo, prepared, 2), 0);

        Hushlock72Processor mono;
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add(juce::AudioChannelSet::mono());
        layout.outputBuses.add(juce::AudioChannelSet::mono());
        ASSERT_TRUE(mono.setBusesLayout(layout));
        EXPECT_EQ(allocationsWhileProcessing(mono, prepared, 1), 0);
    }
}

TEST(RealtimeSafety, TheCounterSeesAllocations)
{
    ScopedAllocationCounter counter;
    auto* p = new int(3);
    delete p;
    juce::String s = juce::String("a very long string that will not fit in any small buffer ") + juce::String(42);
    EXPECT_GE(counter.count(), 2);
}
