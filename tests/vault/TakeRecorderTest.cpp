/*
 * Tests the take recorder: how a take's length follows from the record-mode settings and host
 * tempo, how a processor's bypassed output is captured into a WAV file, and how that file is filed
 * under a numbered name. Each TakeRecording test gets a fresh temporary vault folder through
 * Store::dirOverride in SetUp, and TearDown clears it. The usual sequence is: recordAction arms
 * the recorder, processBlock feeds it audio, recState reaches 3 when the take ends, and vaultPump
 * files the take and returns the state to 0. readTake decodes each result so samples can be
 * checked against the fade ramps, and countEvents reads the flight recorder. The last tests drive
 * TakeRecorder directly from extra threads to race filing, cancelling and writing.
 */
#include "support/ProcessorHarness.h"
#include "support/Soxi.h"
#include "vault/FileSystemFixtures.h"

#include <gtest/gtest.h>

#include <thread>

using namespace hl72test;

namespace
{
// Counts only entries still held in the ring, from max(0, posted - kRingSize) up to posted. With
// 10 posts and a ring of 8, for example, it checks entries 2 to 9, because older ones have been
// overwritten.
int countEvents(const hl72log::Recorder& log, int event)
{
    int count = 0;
    for (int i = std::max(0, log.posted() - hl72log::Recorder::kRingSize); i < log.posted(); ++i)
        count += log.entry(i).event.load() == event ? 1 : 0;
    return count;
}

// Stays at zero channels and empty vectors when the file cannot be opened as WAV, so size checks
// on it fail instead of crashing.
struct TakeFile
{
    int channels = 0, bits = 0;
    double rate = 0.0;
    std::vector<float> left, right;
};

TakeFile readTake(const juce::File& file)
{
    TakeFile take;
    juce::WavAudioFormat wav;
    // release() hands the stream to the reader; the true flag has it deleted if the data is not
    // recognised as WAV.
    std::unique_ptr<juce::AudioFormatReader> reader(wav.createReaderFor(file.createInputStream().release(), true));
    if (reader == nullptr)
        return take;
    take.channels = static_cast<int>(reader->numChannels);
    take.bits = static_cast<int>(reader->bitsPerSample);
    take.rate = reader->sampleRate;
    juce::AudioBuffer<float> buffer(static_cast<int>(reader->numChannels), static_cast<int>(reader->lengthInSamples));
    // Reads the whole length into both channels at once; the 24-bit samples come back as floats,
    // so checks compare within kLsb.
    reader->read(&buffer, 0, buffer.getNumSamples(), 0, true, true);
    take.left.assign(buffer.getReadPointer(0), buffer.getReadPointer(0) + buffer.getNumSamples());
    take.right.assign(buffer.getReadPointer(1), buffer.getReadPointer(1) + buffer.getNumSamples());
    return take;
}

// A processor in bypass recording its full output, so that a take holds exactly the input.
struct RecordingProcessor
{
    Hushlock72Processor p;
    double rate;

    // The defaults, mode 1 with length index 0, give the fixed 1 s take from the TakeLength table,
    // and mode 0 is manual. The tests expect takes made this way to be named with _OUT and to be
    // marked isFullOutput.
    explicit RecordingProcessor(double sampleRate = 48000.0, int recMode = 1, int manualLen = 0) : rate(sampleRate)
    {
        setParam(p, "bypass", 1.0f);
        setParam(p, "vault_source", 1.0f);
        setParam(p, "vault_rec_mode", static_cast<float>(recMode));
        setParam(p, "vault_manual_len", static_cast<float>(manualLen));
        // Comes after the parameters are set, so the recorder is prepared with the final sample
        // rate.
        p.prepareToPlay(sampleRate, 512);
    }

    // Feeds `samples` of a constant level in host blocks of 512.
    void process(int samples, float level = 0.5f)
    {
        // Allocated once; each pass wraps only its first n samples, so the last host block can be
        // short. For example, 60000 samples run as 117 blocks of 512 and one block of 96.
        juce::AudioBuffer<float> block(2, 512);
        juce::MidiBuffer midi;
        while (samples > 0)
        {
            const int n = std::min(512, samples);
            juce::AudioBuffer<float> view(block.getArrayOfWritePointers(), 2, 0, n);
            for (int ch = 0; ch < 2; ++ch)
                juce::FloatVectorOperations::fill(view.getWritePointer(ch), level * (ch == 0 ? 1.0f : -1.0f), n);
            p.processBlock(view, midi);
            samples -= n;
        }
    }
};

class TakeRecording : public ::testing::Test
{
protected:
    juce::File vault;

    void SetUp() override
    {
        // A folder of this test's own: test processes run side by side, and a name that is merely
        // free when chosen can be chosen by two of them.
        vault = juce::File::getSpecialLocation(juce::File::tempDirectory)
                    .getChildFile("hl72-takes-" + juce::Uuid().toString());
        // Failing here stops the test before anything is written outside its own folder.
        ASSERT_TRUE(vault.createDirectory().wasOk());
        // Every Store created after this point, including those inside each processor, files into
        // this folder.
        hl72vault::Store::dirOverride() = vault;
    }
    void TearDown() override
    {
        // Cleared before the folder is deleted, so a later test never files into a folder that no
        // longer exists.
        hl72vault::Store::dirOverride() = juce::File();
        vault.deleteRecursively();
    }

    // Non-recursive and files only: folders named *.wav and the logs subfolder are not counted.
    juce::Array<juce::File> wavFiles() const { return vault.findChildFiles(juce::File::findFiles, false, "*.wav"); }
};

// 8388608 is 2^23, so tolerances of one step allow only for 24-bit rounding.
constexpr float kLsb = 1.0f / 8388608.0f; // one step of 24-bit PCM
} // namespace

// All cases are checked at 48 kHz. For example, 1 bar at 120 bpm in 4/4 is 4 beats of 0.5 s, which
// is 2 s or 96000 samples. 4 bars at 90 bpm in 3/4 is 12 beats of 2/3 s, which is 8 s or 384000
// samples.
TEST(TakeLength, ResolvesFromTheRecordModeAndTheHostTempo)
{
    struct Case
    {
        const char* what;
        hl72vault::TakeLengthSettings s;
        int expected;
        bool tempoNeeded;
    };
    auto settings = [](float mode, float len) {
        hl72vault::TakeLengthSettings s;
        s.recMode = mode;
        s.manualLen = len;
        return s;
    };
    auto withTempo = [](hl72vault::TakeLengthSettings s, double bpm, double beatsPerBar) {
        s.tempoValid = true;
        s.hostBpm = bpm;
        s.beatsPerBar = beatsPerBar;
        return s;
    };
    auto follow = [](float sampleMode, float ms, float div) {
        hl72vault::TakeLengthSettings s;
        s.recMode = 2;
        s.sampleMode = sampleMode;
        s.sampleTimeMs = ms;
        s.syncDiv = div;
        return s;
    };
    // Manual takes cap at ten minutes less 16 samples. Free time of 850 ms gives 40800 samples,
    // and 1 ms is raised to 64. Synced lengths clamp to 50 ms (2400) and 8 s (384000). Without a
    // tempo, a bar length resolves as 120 bpm in 4/4 and reports that tempo is needed, while
    // synced sample time falls back to the free time.
    const Case cases[] = {
        {"manual", settings(0, 0), 48000 * 600 - 16, false},
        {"fixed 1 s", settings(1, 0), 48000, false},
        {"fixed 8 s", settings(1, 3), 384000, false},
        {"1 bar at 120 in 4/4", withTempo(settings(1, 4), 120.0, 4.0), 96000, false},
        {"1 bar, no tempo", settings(1, 4), 96000, true},
        {"4 bars at 90 in 3/4", withTempo(settings(1, 6), 90.0, 3.0), 384000, false},
        {"free sample time", follow(0, 850, 0), 40800, false},
        {"free, very short", follow(0, 1, 0), 64, false},
        {"sync, shorter than 50 ms", withTempo(follow(1, 850, 0), 300.0, 4.0), 2400, false},
        {"sync, longer than 8 s", withTempo(follow(1, 850, 15), 20.0, 4.0), 384000, false},
        {"sync 1/4 at 120", withTempo(follow(1, 850, 8), 120.0, 4.0), 24000, false},
        {"sync without tempo follows the time", follow(1, 1000, 8), 48000, false},
        {"mode beyond the list follows the sample time", settings(7, 0), 40800, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(hl72vault::resolvedTakeLength(c.s, 48000.0), c.expected);
        EXPECT_EQ(hl72vault::takeTempoNeeded(c.s), c.tempoNeeded);
    }
}

// At 48 kHz the 5 ms fade is 240 samples. Sample 0 gets gain 1/240 and sample 239 gets 1. The
// fade-out covers i > 47760, so sample 47999 gets 1/240 again.
TEST_F(TakeRecording, AFixedLengthTakeHoldsExactlyItsSamplesWithBothFades)
{
    RecordingProcessor r; // fixed 1 s at 48 kHz
    r.p.recordAction();
    EXPECT_EQ(r.p.takeRecorder.recState.load(), 1);
    // Runs past the 48000 samples so the take ends inside processing; the file is filed only at
    // the following pump.
    r.process(60000);
    EXPECT_EQ(r.p.takeRecorder.recState.load(), 3);
    r.p.vaultPump();
    EXPECT_EQ(r.p.takeRecorder.recState.load(), 0);
    EXPECT_EQ(r.p.vaultError, "");

    ASSERT_EQ(r.p.vaultStore.size(), 1);
    const auto& item = *r.p.vaultStore.item(0);
    EXPECT_EQ(item.file.getFileName(), "Hushlock_72_001_OUT.wav");
    EXPECT_TRUE(item.isFullOutput);
    EXPECT_DOUBLE_EQ(item.seconds, 1.0);

    const auto take = readTake(item.file);
    EXPECT_EQ(take.channels, 2);
    EXPECT_EQ(take.bits, 24);
    EXPECT_EQ(take.rate, 48000.0);
    ASSERT_EQ(take.left.size(), 48000u);
    const int fade = 240; // 5 ms
    for (int i = 0; i < 48000; ++i)
    {
        float gain = 1.0f;
        if (i < fade)
            gain = static_cast<float>(i + 1) / fade;
        if (48000 - i < fade)
            gain *= static_cast<float>(48000 - i) / fade;
        ASSERT_NEAR(take.left[static_cast<std::size_t>(i)], 0.5f * gain, kLsb) << i;
        ASSERT_NEAR(take.right[static_cast<std::size_t>(i)], -0.5f * gain, kLsb) << i;
    }
    // Exactly one final event per filed take; the other tests use this count to tell filed takes
    // from discarded ones.
    EXPECT_EQ(countEvents(r.p.flightRecorder, hl72log::takeFinal), 1);

    // Another program reads the take the same way.
    if (const auto soxi = hl72test::findSoxi(); soxi != juce::File())
    {
        EXPECT_EQ(hl72test::askSoxi(soxi, "-t", item.file), "wav");
        EXPECT_EQ(hl72test::askSoxi(soxi, "-c", item.file), "2");
        EXPECT_EQ(hl72test::askSoxi(soxi, "-b", item.file), "24");
        EXPECT_EQ(hl72test::askSoxi(soxi, "-r", item.file), "48000");
        EXPECT_EQ(hl72test::askSoxi(soxi, "-s", item.file), "48000");
    }
}

TEST_F(TakeRecording, StopAddsExactlyOneFadeAndAStopBeforeAudioGivesJustTheFade)
{
    // At 44.1 kHz the fade is 220 samples, and mode 0 gives a manual take that runs until STOP.
    RecordingProcessor r(44100.0, 0); // manual
    const int fade = 220;
    r.p.recordAction();
    r.process(10000);
    r.p.recordAction(); // STOP
    r.process(2000);
    r.p.vaultPump();
    ASSERT_EQ(r.p.vaultStore.size(), 1);
    auto take = readTake(r.p.vaultStore.item(0)->file);
    // STOP appends exactly one fade after the 10000 captured samples. Counting back k samples from
    // the end, the gain is k/220: the first appended sample is at full level and the last is at
    // 1/220.
    ASSERT_EQ(take.left.size(), 10000u + fade);
    for (int k = 1; k <= fade; ++k)
        ASSERT_NEAR(take.left[10000u + static_cast<std::size_t>(fade - k)], 0.5f * static_cast<float>(k) / fade, kLsb);

    r.p.recordAction();
    // Record and STOP before any audio: the take is just the fade, 220 samples long.
    r.p.recordAction(); // STOP while armed
    r.process(1000);
    r.p.vaultPump();
    ASSERT_EQ(r.p.vaultStore.size(), 2);
    // item(0) is the newest entry, and numbering continues after take 001.
    EXPECT_EQ(r.p.vaultStore.item(0)->file.getFileName(), "Hushlock_72_002_OUT.wav");
    take = readTake(r.p.vaultStore.item(0)->file);
    ASSERT_EQ(take.left.size(), static_cast<std::size_t>(fade));
    // The first sample carries both ramps, fade-in 1/220 times fade-out 220/220, which gives
    // 0.5/220.
    EXPECT_NEAR(take.left[0], 0.5f / fade * fade / fade, kLsb); // (1/fade) in x (fade/fade) out
}

TEST_F(TakeRecording, CancelDeletesTheTakeAndFilesNothing)
{
    RecordingProcessor r(48000.0, 0);
    r.p.recordAction();
    const auto armedFile = r.p.takeRecorder.takeFile;
    // The take file already exists on disk while armed, before any audio arrives.
    EXPECT_TRUE(armedFile.existsAsFile());
    r.p.cancelAction(); // while armed
    // State 4 is a discarded take waiting for the pump, which deletes the file.
    EXPECT_EQ(r.p.takeRecorder.recState.load(), 4);
    r.p.vaultPump();
    EXPECT_FALSE(armedFile.exists());

    r.p.recordAction();
    r.process(5000);
    r.p.cancelAction(); // while rolling: fades out, then discarded
    // The extra 1000 samples give the cancel fade-out time to finish on the audio path before the
    // pump.
    r.process(1000);
    EXPECT_EQ(r.p.takeRecorder.recState.load(), 4);
    r.p.vaultPump();
    EXPECT_EQ(r.p.takeRecorder.recState.load(), 0);
    EXPECT_TRUE(wavFiles().isEmpty());
    // No final event, because discarded takes are never filed.
    EXPECT_EQ(countEvents(r.p.flightRecorder, hl72log::takeFinal), 0);

    // A discard pressed while idle does not throw the next take away.
    r.p.cancelAction();
    r.p.recordAction();
    r.process(4800);
    r.p.recordAction(); // STOP
    // The 512 samples after STOP let the fade finish so the pump can file the take.
    r.process(512);
    r.p.vaultPump();
    EXPECT_EQ(r.p.vaultStore.size(), 1);
}

TEST_F(TakeRecording, TwoInstancesGetTheirOwnFilesAndConsecutiveNumbers)
{
    ASSERT_TRUE(vault.createDirectory());
    // An existing take with a different suffix still counts, so numbering continues at 008. "my
    // bounce.wav" does not fit the take pattern and does not affect the numbers.
    ASSERT_TRUE(vault.getChildFile("Hushlock_72_007_WET.wav").replaceWithText("x"));
    ASSERT_TRUE(vault.getChildFile("my bounce.wav").replaceWithText("x"));
    RecordingProcessor a, b;
    a.p.recordAction();
    b.p.recordAction();
    // Each armed take writes to its own in-progress file, so the two instances never share one.
    EXPECT_NE(a.p.takeRecorder.takeFile, b.p.takeRecorder.takeFile);
    a.process(48000);
    b.process(48000);
    // b is pumped first and receives 008, which shows that numbers are given at filing time, not
    // when recording is armed.
    b.p.vaultPump();
    a.p.vaultPump();
    EXPECT_TRUE(vault.getChildFile("Hushlock_72_008_OUT.wav").existsAsFile());
    EXPECT_TRUE(vault.getChildFile("Hushlock_72_009_OUT.wav").existsAsFile());
    EXPECT_EQ(b.p.vaultStore.item(0)->name, "Hushlock_72_008_OUT");
    EXPECT_EQ(a.p.vaultStore.item(0)->name, "Hushlock_72_009_OUT");
}

TEST_F(TakeRecording, AnOccupiedFinalNameGivesTheNextSibling)
{
    const auto occupied = vault.getChildFile("Hushlock_72_001_OUT.wav");
    // A folder holds the first final name. It blocks that name but is not listed, so the store
    // ends with only the new take.
    ASSERT_TRUE(occupied.createDirectory()); // not a take: not listed
    // Worked out before recording, as the name the filer is expected to choose instead.
    const auto sibling = occupied.getNonexistentSibling().getFileName();
    RecordingProcessor r;
    r.p.recordAction();
    r.process(48000);
    r.p.vaultPump();
    ASSERT_EQ(r.p.vaultStore.size(), 1);
    EXPECT_EQ(r.p.vaultStore.item(0)->file.getFileName(), sibling);
}

TEST_F(TakeRecording, ARateChangeOrClosingThePluginFilesTheTakeWhereItStands)
{
    {
        RecordingProcessor r(48000.0, 0);
        r.p.recordAction();
        r.process(7000);
        // Preparing at a new rate ends the take where it stands (state 3). The take keeps its 48
        // kHz rate and its 7000 samples, with no fade-out.
        r.p.prepareToPlay(96000.0, 256);
        EXPECT_EQ(r.p.takeRecorder.recState.load(), 3);
        r.p.vaultPump();
        ASSERT_EQ(r.p.vaultStore.size(), 1);
        const auto take = readTake(r.p.vaultStore.item(0)->file);
        EXPECT_EQ(take.rate, 48000.0);
        EXPECT_EQ(take.left.size(), 7000u);
        EXPECT_NEAR(take.left.back(), 0.5f, kLsb); // ends at the sample reached, without a fade
    }
    {
        auto r = std::make_unique<RecordingProcessor>(44100.0, 0);
        r->p.recordAction();
        r->process(3000);
        // Destroying the processor files the take without a pump: the folder then holds the first
        // take and this one, numbered 002.
        r.reset();
        const auto files = wavFiles();
        ASSERT_EQ(files.size(), 2);
        EXPECT_TRUE(vault.getChildFile("Hushlock_72_002_OUT.wav").existsAsFile());
        EXPECT_EQ(readTake(vault.getChildFile("Hushlock_72_002_OUT.wav")).left.size(), 3000u);
    }
}

TEST_F(TakeRecording, FailuresReachTheErrorTextAndTheLog)
{
    // A file where the vault folder should be.
    ASSERT_TRUE(vault.replaceWithText("not a folder"));
    RecordingProcessor r(48000.0, 0);
    r.p.recordAction();
    // The vault path is a file, so the folder cannot be made. The error is reported at once,
    // nothing is armed, and one vault-error event is logged.
    EXPECT_EQ(r.p.vaultError, "Vault folder could not be created");
    EXPECT_EQ(r.p.takeRecorder.recState.load(), 0);
    EXPECT_EQ(countEvents(r.p.flightRecorder, hl72log::vaultError), 1);
    ASSERT_TRUE(vault.deleteFile());

    // Record pressed while a discarded take waits for the pump.
    r.p.recordAction();
    r.p.cancelAction();
    r.p.recordAction();
    // The discarded take is still in state 4, so a new record is refused until the pump clears it.
    EXPECT_EQ(r.p.vaultError, "A take is already rolling");
    r.p.vaultPump();

    // The take file deleted under a running take.
    r.p.recordAction();
    EXPECT_EQ(r.p.vaultError, "");
    r.process(4000);
    ASSERT_TRUE(r.p.takeRecorder.takeFile.deleteFile());
    r.p.recordAction(); // STOP
    r.process(1000);
    r.p.vaultPump();
    // With the file deleted, there is nothing to file, yet the final step still runs once and logs
    // its event.
    EXPECT_EQ(r.p.vaultError, "Nothing captured");
    EXPECT_EQ(countEvents(r.p.flightRecorder, hl72log::takeFinal), 1);
    EXPECT_TRUE(wavFiles().isEmpty());
}

// A disk that fills up during a take (the file-size limit stands in for it): the take is filed with
// every sample that reached the disk, at its true length in the list and in its header, and the
// failure is reported.
TEST_F(TakeRecording, ADiskThatFillsUpMidTakeFilesWhatReachedIt)
{
    // One second of 24-bit stereo at 48 kHz is 48000 x 6 bytes, which is 288000 bytes, well above
    // the 100000-byte limit.
    RecordingProcessor r; // fixed 1 s at 48 kHz: 288 000 bytes of audio
    r.p.recordAction();
    ASSERT_EQ(r.p.vaultError, "");
    {
        const hl72test::ScopedFileSizeLimit full(100000);
        // Fails the test if the limit could not be applied, rather than passing with no disk-full
        // condition.
        ASSERT_TRUE(full.active());
        r.process(60000);
        r.p.vaultPump();
    }
    EXPECT_EQ(r.p.vaultError, hl72vault::TakeRecorder::kTakeCutShort);
    EXPECT_EQ(countEvents(r.p.flightRecorder, hl72log::vaultError), 1);
    EXPECT_EQ(countEvents(r.p.flightRecorder, hl72log::takeFinal), 1);

    ASSERT_EQ(r.p.vaultStore.size(), 1);
    const auto& item = *r.p.vaultStore.item(0);
    EXPECT_EQ(item.file.getFileName(), "Hushlock_72_001_OUT.wav");
    const auto take = readTake(item.file);
    const auto frames = take.left.size();
    EXPECT_GT(frames, 10000u);
    EXPECT_LT(frames, 48000u);
    EXPECT_LE(item.file.getSize(), 100000);
    // Each frame takes 6 bytes after a 104-byte header. A file of at most 100000 bytes therefore
    // holds at most (100000 - 104) / 6, which rounds down to 16649 frames.
    EXPECT_EQ(item.file.getSize() - 6 * static_cast<juce::int64>(frames), 104) << "header plus whole frames";
    EXPECT_DOUBLE_EQ(item.seconds, static_cast<double>(frames) / 48000.0);
    for (std::size_t i = 0; i < frames; ++i)
    {
        // Only the fade-in is expected; a take cut short by the disk gets no fade-out.
        const float gain = i < 240 ? static_cast<float>(i + 1) / 240.0f : 1.0f;
        ASSERT_NEAR(take.left[i], 0.5f * gain, kLsb) << i;
        ASSERT_NEAR(take.right[i], -0.5f * gain, kLsb) << i;
    }

    // With room again the next take is whole.
    r.p.recordAction();
    r.process(60000);
    r.p.vaultPump();
    EXPECT_EQ(r.p.vaultError, "");
    EXPECT_EQ(readTake(r.p.vaultStore.item(0)->file).left.size(), 48000u);
}

// A take whose final move fails (here the vault folder is switched to one no file can be moved into)
// is not deleted: it stays under its take-in-progress name, and once it is an hour old a rescan files
// it with every sample.
TEST_F(TakeRecording, ATakeThatCannotBeFiledStaysOnDiskForALaterRescan)
{
    const juce::File elsewhere("/proc");
    // The test is skipped where that folder does not exist.
    if (!elsewhere.isDirectory())
        GTEST_SKIP() << "needs a folder on another file system that refuses new files";

    RecordingProcessor r;
    r.p.recordAction();
    const auto takeFile = r.p.takeRecorder.takeFile;
    r.process(60000);
    // The override is switched only around the pump, so the final move fails, and it is restored
    // before the checks.
    hl72vault::Store::dirOverride() = elsewhere;
    r.p.vaultPump();
    hl72vault::Store::dirOverride() = vault;

    EXPECT_EQ(r.p.vaultError, "Could not finalize the take file");
    EXPECT_EQ(countEvents(r.p.flightRecorder, hl72log::vaultError), 1);
    EXPECT_EQ(countEvents(r.p.flightRecorder, hl72log::takeFinal), 1);
    ASSERT_TRUE(takeFile.existsAsFile());
    EXPECT_EQ(readTake(takeFile).left.size(), 48000u);

    // Backdated by two hours, past the hour after which a rescan adopts a leftover take.
    takeFile.setLastModificationTime(juce::Time::getCurrentTime() - juce::RelativeTime::hours(2.0));
    hl72vault::Store store;
    // A fresh store finds the leftover and moves it to a numbered name, so the in-progress file
    // disappears.
    store.rescan();
    ASSERT_EQ(store.size(), 1);
    EXPECT_EQ(store.item(0)->name, "Hushlock_72_001_WET"); // its source is not in the file
    EXPECT_FALSE(takeFile.exists());
    const auto take = readTake(store.item(0)->file);
    ASSERT_EQ(take.left.size(), 48000u);
    EXPECT_NEAR(take.left[24000], 0.5f, kLsb);
}

// Failures of the store that its callers have no way to show reach the error text at the next pump.
TEST_F(TakeRecording, StoreFailuresReachTheErrorTextAtTheNextPump)
{
    // With no vault folder, saving the edits must fail.
    ASSERT_TRUE(vault.deleteRecursively());
    RecordingProcessor r;
    hl72vault::Item item;
    item.file = vault.getChildFile("a.wav");
    item.name = "a";
    item.trimStart = 0.5f;
    r.p.vaultStore.insertNewest(item);
    EXPECT_FALSE(r.p.vaultStore.saveEdits()); // there is no vault folder to write into
    // The failure is held inside the store and shows up in the error text only at the next pump.
    EXPECT_EQ(r.p.vaultError, "");
    r.p.vaultPump();
    EXPECT_EQ(r.p.vaultError, "Edits could not be saved (disk full?)");
}

// Two hosts recording into one vault and finishing at the same moment both find the same take number
// free; neither take may replace the other. Each round starts from an empty vault, so that both
// finalisers race for take 001.
TEST_F(TakeRecording, TwoRecordersFilingAtOnceKeepEveryTake)
{
    ASSERT_TRUE(vault.createDirectory());
    const auto filed = vault.getSiblingFile(vault.getFileName() + "-filed");
    ASSERT_TRUE(filed.createDirectory().wasOk());
    struct Side
    {
        // The thread and log are declared before the recorder, so they exist when the recorder is
        // built from them. The thread is started before prepare.
        Side(const juce::File& logs, juce::pointer_sized_uint tag) : log(logs), recorder(thread, log, tag)
        {
            thread.startThread();
            recorder.prepare(48000.0);
        }
        // Stops the writer thread, waiting up to 2000 ms.
        ~Side() { thread.stopThread(2000); }

        juce::TimeSliceThread thread{"side writer"};
        hl72log::Recorder log;
        hl72vault::Store store;
        hl72vault::TakeRecorder recorder;
    };
    Side a(vault.getChildFile("logs"), 1), b(vault.getChildFile("logs"), 2);
    // Opposite levels let every filed take be traced back to the side that recorded it.
    const std::pair<Side*, float> sides[] = {{&a, 0.25f}, {&b, -0.25f}};

    constexpr int kRounds = 60;
    for (int round = 0; round < kRounds; ++round)
    {
        for (const auto& [side, level] : sides)
        {
            juce::String error;
            // Asks for a 4800-sample take, then taps 480-sample slices until the take has ended
            // (state 3) and is ready to finalize.
            side->recorder.recordAction(4800, 0, error, {});
            ASSERT_EQ(error, "");
            std::vector<float> tap(480, level);
            while (side->recorder.recState.load() != 3)
                side->recorder.tap(tap.data(), tap.data(), 480);
        }
        // A spin barrier: neither thread calls finalizeTake until both are running, so both look
        // for a free number at the same moment.
        std::atomic<int> ready{0};
        juce::String errors[2];
        std::vector<std::thread> finishers;
        for (int i = 0; i < 2; ++i)
            finishers.emplace_back(
                [&, i]
                {
                    ready.fetch_add(1);
                    while (ready.load() < 2)
                        std::this_thread::yield();
                    sides[i].first->recorder.finalizeTake(sides[i].first->store, errors[i]);
                });
        for (auto& finisher : finishers)
            finisher.join();
        ASSERT_EQ(errors[0], "");
        ASSERT_EQ(errors[1], "");
        const auto takes = wavFiles();
        // Both files must be present every round, so neither finaliser replaced the other's take.
        ASSERT_EQ(takes.size(), 2) << "round " << round;
        for (const auto& take : takes)
            ASSERT_TRUE(take.moveFileTo(filed.getChildFile(juce::String(round) + take.getFileName())));
    }

    int positive = 0, negative = 0;
    for (const auto& file : filed.findChildFiles(juce::File::findFiles, false, "*.wav"))
    {
        const auto take = readTake(file);
        ASSERT_EQ(take.left.size(), 4800u) << file.getFileName();
        (take.left[2400] > 0.0f ? positive : negative) += 1;
    }
    // Each side's level appears exactly kRounds times, which shows every take kept its own audio.
    EXPECT_EQ(positive, kRounds);
    EXPECT_EQ(negative, kRounds);
    filed.deleteRecursively();
}

TEST(TakeWriter, RefusesWhatDoesNotFitAndWritesEverythingItAcceptedOnClose)
{
    const juce::TemporaryFile temp(".wav");
    // The thread is never started, so the writer's buffer fills without draining and shows what it
    // accepts.
    juce::TimeSliceThread thread("test writer"); // not started: nothing drains until the end
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer(wav.createWriterFor(
            new juce::FileOutputStream(temp.getFile()), 48000.0, juce::AudioChannelSet::stereo(), 24, {}, 0));
        ASSERT_NE(writer, nullptr);
        // The last argument is a buffer of 1000 samples.
        hl72vault::TakeWriter takeWriter(std::move(writer), thread, 1000);
        std::vector<float> left(600, 0.25f), right(600, -0.25f);
        EXPECT_TRUE(takeWriter.write(left.data(), right.data(), 600));
        // 600 + 600 would exceed 1000, so the whole block is refused rather than cut, while 300
        // more still fits, making 900.
        EXPECT_FALSE(takeWriter.write(left.data(), right.data(), 600)); // 1000-sample buffer is full
        EXPECT_TRUE(takeWriter.write(left.data(), right.data(), 300));
    }
    const auto take = readTake(temp.getFile());
    // Destroying the writer at the end of the scope wrote all 900 accepted samples, even though
    // the thread never ran.
    EXPECT_EQ(take.left.size(), 900u);
    EXPECT_NEAR(take.right.back(), -0.25f, kLsb);
}

// The discard button, or a host preparing again while its audio thread runs, can meet an audio slice
// between its state check and its write; the writer must never be destroyed under that write. Run
// under ThreadSanitizer or AddressSanitizer.
TEST_F(TakeRecording, CancelRacingTheAudioThreadNeverReachesADestroyedWriter)
{
    ASSERT_TRUE(vault.createDirectory());
    juce::TimeSliceThread thread("race writer");
    thread.startThread();
    hl72log::Recorder log(vault.getChildFile("logs"));
    hl72vault::Store store;
    hl72vault::TakeRecorder recorder(thread, log, 1);
    recorder.prepare(48000.0);

    std::atomic<bool> running{true};
    std::atomic<int> slices{0};
    // Stands in for the host's audio thread, tapping 64-sample slices without pause so cancels and
    // ends meet it mid-write.
    std::thread audio([&] {
        std::vector<float> tap(64, 0.1f);
        while (running.load())
        {
            recorder.tap(tap.data(), tap.data(), 64);
            slices.fetch_add(1);
        }
    });

    // A fixed seed keeps the waits of 0 to 3 slices the same on every run.
    juce::Random random(3);
    juce::String error;
    for (int round = 0; round < 150; ++round)
    {
        // Ten minutes is far longer than any round, so each take ends only by cancel or
        // endRunningTake.
        recorder.recordAction(48000 * 600, 0, error, {});
        const int target = slices.load() + random.nextInt(4);
        while (slices.load() < target)
            std::this_thread::yield();
        if (round % 2 == 0)
        {
            recorder.cancelAction();
            // Waits until the audio side has finished the cancel fade and marked the take as
            // discarded.
            while (recorder.recState.load() != 4)
                std::this_thread::yield();
        }
        else
        {
            // A host that prepares again while its audio thread still runs ends the take mid-write.
            recorder.endRunningTake();
        }
        // Must leave the recorder idle every round, whichever way the take ended.
        recorder.finalizeTake(store, error);
        ASSERT_EQ(recorder.recState.load(), 0);
    }
    running.store(false);
    audio.join();
    // Only takes ended by endRunningTake are filed, since cancelled ones are deleted.
    for (const auto& take : vault.findChildFiles(juce::File::findFiles, false, "*.wav"))
        EXPECT_GT(take.getSize(), 44) << take.getFileName(); // ended takes are filed whole
}
