/*
 * Checks that the processor's audio callback makes no heap allocations. Each
 * ScopedAllocationCounter wraps only the processBlock call. Parameter moves, bypass, transport
 * changes, take recording, vault pumping and preview loading all happen between blocks, so they
 * are not counted. The vault directory is pointed at a fresh temporary folder for the test's
 * length, then restored and deleted. A final test shows the counter does register allocations, so
 * a count of zero means something.
 */
#include "support/AllocationCounter.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace hl72test;

namespace
{
// Runs processBlock at several block sizes (including blocks longer than prepared, which are
// sliced), changing parameters between blocks, and counts heap allocations on this thread.
long allocationsWhileProcessing(Hushlock72Processor& p, int preparedBlock, int numChannels)
{
    // getNonexistentChildFile gives a name no existing file uses, so takes land in an empty
    // folder.
    const auto vault = juce::File::getSpecialLocation(juce::File::tempDirectory).getNonexistentChildFile("hl72-rt-vault", "");
    hl72vault::Store::dirOverride() = vault;
    TestPlayHead playHead;
    playHead.bpm = 128.0;
    playHead.timeSignature = juce::AudioPlayHead::TimeSignature{6, 8};
    p.setPlayHead(&playHead);
    p.prepareToPlay(48000.0, preparedBlock);

    auto source = sine(numChannels, 8192, 220.0, 48000.0, 0.9f);
    juce::MidiBuffer midi;
    // Covers a single sample, an odd size, the prepared size, a size over three times the prepared
    // one, an empty block and a large fixed block.
    const int hostBlocks[] = {1, 7, preparedBlock, preparedBlock * 3 + 5, 0, 4096};
    const float sweep[] = {0.0f, 0.25f, 0.5f, 0.75f, 1.0f};
    long total = 0;
    int step = 0;
    for (const int hostBlock : hostBlocks)
    {
        // Six host sizes times four repeats gives 24 blocks. `step` drives every per-block change.
        for (int repeat = 0; repeat < 4; ++repeat, ++step)
        {
            // Parameter moves happen between blocks, as a host's automation does.
            const float v = sweep[step % 5];
            for (auto* param : p.getParameters())
                if (param != p.getBypassParameter())
                    param->setValueNotifyingHost(v);
            // Bypass is on for every third step, starting with step 0.
            p.getBypassParameter()->setValueNotifyingHost(step % 3 == 0 ? 1.0f : 0.0f);
            playHead.playing = (step % 2) == 0;
            // A take records through most blocks: started, stopped and filed between blocks as
            // the drawer and the pump do it.
            p.vaultPump();
            // On three steps out of four, recordAction is called only when recState reads 0. On
            // every fourth step it is called whatever the state, so takes are acted on while
            // running too.
            if (step % 4 != 0 && p.takeRecorder.recState.load() == 0)
                p.recordAction();
            else if (step % 4 == 0)
                p.recordAction();

            // Built before the counter starts, so only processBlock is counted. The view refers to
            // the source's channel data.
            juce::AudioBuffer<float> view(source.getArrayOfWritePointers(), numChannels, 0, hostBlock);
            ScopedAllocationCounter counter;
            p.processBlock(view, midi);
            total += counter.count();
        }
    }
    // The play head lives on this stack frame, so it is detached before returning. Any pending
    // take is cancelled and pumped before the folder is removed.
    p.setPlayHead(nullptr);
    p.cancelAction();
    p.vaultPump();
    hl72vault::Store::dirOverride() = juce::File();
    vault.deleteRecursively();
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
        // The mono layout must be accepted, or the mono run would not test one channel.
        ASSERT_TRUE(mono.setBusesLayout(layout));
        EXPECT_EQ(allocationsWhileProcessing(mono, prepared, 1), 0);
    }
}

TEST(RealtimeSafety, TheCounterSeesAllocations)
{
    ScopedAllocationCounter counter;
    // One plain allocation plus a string too long for inline storage makes at least two counted
    // allocations.
    auto* p = new int(3);
    delete p;
    juce::String s = juce::String("a very long string that will not fit in any small buffer ") + juce::String(42);
    EXPECT_GE(counter.count(), 2);
}

TEST(RealtimeSafety, TheFreezeNeverAllocatesInAnyModeOrSetting)
{
    struct Setting
    {
        const char* id;
        float value;
    };
    // Each configuration holds a captured sound while its settings move.
    const std::vector<std::vector<Setting>> configurations = {
        {{"adv_mode", 0.0f}},
        {{"adv_mode", 1.0f}, {"adv_pitch_mode", 1.0f}, {"speed", 90.0f}},
        {{"adv_mode", 2.0f}, {"adv_pitch_mode", 2.0f}, {"speed", 10.0f}, {"texture", 100.0f}},
        {{"adv_mode", 3.0f}, {"drift", 100.0f}, {"adv_drift_style", 1.0f}, {"speed_blend", 30.0f}},
        {{"adv_mode", 4.0f}, {"drift", 60.0f}, {"chase", 100.0f}, {"adv_musical_speed", 1.0f}},
        {{"adv_sample_mode", 1.0f}, {"adv_quant", 2.0f}, {"adv_loop_xfade", 400.0f}, {"mac_era", 1.0f}},
        {{"adv_engine", 1.0f}, {"freeze", 77.0f}, {"speed", 70.0f}, {"drift", 60.0f}, {"texture", 50.0f}},
        {{"adv_engine", 1.0f}, {"adv_stakeout_trig", 1.0f}, {"adv_stakeout_beat", 1.0f}, {"adv_drift_style", 1.0f},
         {"drift", 100.0f}},
    };
    for (size_t c = 0; c < configurations.size(); ++c)
    {
        SCOPED_TRACE(c);
        Hushlock72Processor p;
        TestPlayHead playHead;
        playHead.bpm = 100.0;
        playHead.playing = true;
        p.setPlayHead(&playHead);
        // Arm and the settings are set before prepareToPlay.
        setParam(p, "arm", 1.0f);
        for (const auto& s : configurations[c])
            setParam(p, s.id, s.value);
        p.prepareToPlay(48000.0, 256);

        // Three seconds give 562 whole 256-sample blocks, so blocks 480, 520 and 521 are all
        // reached.
        auto source = sine(2, 48000 * 3, 180.0, 48000.0, 0.7f);
        juce::MidiBuffer midi;
        long allocations = 0;
        int block = 0;
        for (int start = 0; start + 256 <= source.getNumSamples(); start += 256, ++block)
        {
            // Beat position for 100 bpm: seconds × 100 / 60.
            playHead.ppq = start / 48000.0 * 100.0 / 60.0;
            if (block == 480) // change the sample time while holding: a re-cut
                setParam(p, "adv_sample_time", 400.0f);
            if (block == 520)
                setParam(p, "clear", 1.0f);
            if (block == 521)
                setParam(p, "clear", 0.0f);
            juce::AudioBuffer<float> view(source.getArrayOfWritePointers(), 2, start, 256);
            ScopedAllocationCounter counter;
            p.processBlock(view, midi);
            allocations += counter.count();
        }
        p.setPlayHead(nullptr);
        // `id` is a C string, so it is compared through std::string, not by pointer.
        if (configurations[c][0].id != std::string("adv_engine")) // Stakeout captures nothing
        {
            // A capture must have happened, so the zero count covers a held sound and not just the
            // pass-through.
            EXPECT_GT(p.published.captureCount.load(), 0);
        }
        EXPECT_EQ(allocations, 0);
    }
}

TEST(RealtimeSafety, RecordingATakeAndPlayingAPreviewNeverAllocate)
{
    const auto vault = juce::File::getSpecialLocation(juce::File::tempDirectory).getNonexistentChildFile("hl72-rt-preview", "");
    hl72vault::Store::dirOverride() = vault;
    {
        Hushlock72Processor p;
        setParam(p, "vault_rec_mode", 1.0f); // fixed length, 1 s
        setParam(p, "vault_manual_len", 0.0f);
        p.prepareToPlay(48000.0, 256);
        auto source = sine(2, 48000 * 3, 330.0, 48000.0, 0.5f);
        juce::MidiBuffer midi;
        long allocations = 0;
        int previewBlocks = 0, recordingBlocks = 0;
        // The start offset wraps at two seconds, so each 256-sample view stays inside the
        // three-second source.
        auto processSeconds = [&](int first, int blocks) {
            for (int b = 0; b < blocks; ++b)
            {
                juce::AudioBuffer<float> view(source.getArrayOfWritePointers(), 2, (first + b * 256) % (48000 * 2), 256);
                const int state = p.takeRecorder.recState.load();
                // Tallied before each block, so the final checks prove recording and preview were
                // active while counting.
                recordingBlocks += state == 1 || state == 2 ? 1 : 0;
                previewBlocks += p.preview.isIdle() ? 0 : 1;
                ScopedAllocationCounter counter;
                p.processBlock(view, midi);
                allocations += counter.count();
            }
        };

        p.recordAction();
        processSeconds(0, 200); // a little over the 1 s take
        p.vaultPump();
        // One fixed-length take has been filed after a little over a second.
        ASSERT_EQ(p.vaultStore.size(), 1);

        p.preview.vaultPreview(0);
        // The preview loads off the audio thread. Polling pumps the vault for up to 500 × 5 ms,
        // 2.5 s.
        for (int i = 0; i < 500 && p.preview.isLoadPending(); ++i)
        {
            juce::Thread::sleep(5);
            p.vaultPump();
        }
        processSeconds(0, 100);
        p.recordAction(); // the preview fades out while the new take records
        processSeconds(256, 200);
        p.vaultPump();

        EXPECT_EQ(allocations, 0);
        EXPECT_GT(previewBlocks, 50);
        EXPECT_GT(recordingBlocks, 300);
    }
    hl72vault::Store::dirOverride() = juce::File();
    vault.deleteRecursively();
}
