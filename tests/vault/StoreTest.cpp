/*
 * Tests Store, the list of vault takes that rescan builds from the folder on disk: listing order,
 * recovery of takes left by a crashed recording, the hidden edits file, renaming, clearing by
 * archive or Trash, deleting, and take numbering. The VaultStore fixture gives each test its own
 * temporary vault and attaches a log recorder and a preview-stop callback, so tests can check the
 * events posted and how often preview was stopped. Takes are small WAV files given chosen
 * modification times, because rescan orders the list by them. Tests change items directly through
 * item(row), then call saveEdits, rescan or a fresh Store to see what reached the disk.
 */
#include "vault/Store.h"
#include "support/EnvVar.h"
#include "support/TempVault.h"
#include "vault/EditsFile.h"
#include "vault/FileSystemFixtures.h"
#include "vault/Trash.h"
#include "vault/log/Recorder.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace
{
using hl72test::EnvVar;
using hl72vault::Item;
using hl72vault::Store;

// One minute in milliseconds, the unit of juce::Time and modifiedMs.
constexpr juce::int64 kMinute = 60 * 1000;

// Writes a stereo 24-bit WAV of `samples` silent frames at `sampleRate`.
void writeWav(const juce::File& file, int samples, double sampleRate)
{
    // juce::FileOutputStream writes after any existing content. Without this delete, rewriting the
    // same take in a loop would keep growing the file.
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream>(file);
    ASSERT_TRUE(stream->openedOk());
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer(
        wav.createWriterFor(stream.get(), sampleRate, 2, 24, {}, 0));
    ASSERT_NE(writer, nullptr);
    stream.release();
    juce::AudioBuffer<float> audio(2, samples);
    audio.clear();
    writer->writeFromAudioSampleBuffer(audio, 0, samples);
}

std::vector<juce::String> namesOf(const Store& store)
{
    std::vector<juce::String> names;
    for (const auto& item : store)
        names.push_back(item.name);
    return names;
}

// The recorder's entry fields are atomics, hence load(). Events come back in posting order.
std::vector<int> eventsOf(const hl72log::Recorder& recorder)
{
    std::vector<int> events;
    for (int i = 0; i < recorder.posted(); ++i)
        events.push_back(recorder.entry(i).event.load());
    return events;
}

class VaultStore : public ::testing::Test
{
protected:
    // previewStops counts each call the store makes to stop preview. Tests compare it with the
    // stopPreview events in the log.
    void SetUp() override
    {
        ASSERT_TRUE(temp.ready());
        store.setRecorder(&recorder);
        store.setPreviewStopper([this] { ++previewStops; });
    }

    void TearDown() override
    {
    }

    // A short stereo take with a given modification time.
    juce::File take(const juce::String& fileName, juce::int64 modifiedMs, int samples = 480,
                    double rate = 48000.0)
    {
        // The modification time is set after writing, because writing stamps the file with the
        // current time.
        const auto file = vault.getChildFile(fileName);
        writeWav(file, samples, rate);
        file.setLastModificationTime(juce::Time(modifiedMs));
        return file;
    }

    // Ages of three, two and one minute, so after rescan the rows read 003, 002, 001.
    void threeTakes()
    {
        const auto now = juce::Time::currentTimeMillis();
        take("Hushlock_72_001_WET.wav", now - 3 * kMinute);
        take("Hushlock_72_002_OUT.wav", now - 2 * kMinute);
        take("Hushlock_72_003_WET.wav", now - kMinute);
        store.rescan();
        ASSERT_EQ(store.size(), 3);
    }

    juce::String editsText() const { return vault.getChildFile(".hl72_edits.json").loadFileAsString(); }

    // temp is declared first because the references on the next line bind to its members during
    // construction.
    hl72test::TempVault temp{"hl72-store-test"};
    const juce::File &root = temp.root, &vault = temp.vault, &home = temp.home;
    // Clears XDG_DATA_HOME, so under the freedesktop trash rules the Trash sits at
    // home/.local/share/Trash, which is where the trash tests look.
    EnvVar dataVar{"XDG_DATA_HOME", std::nullopt};
    hl72log::Recorder recorder;
    Store store;
    int previewStops = 0;
};

TEST_F(VaultStore, ListsNewestFirstAndTheGreaterNameFirstOnEqualTimes)
{
    const juce::int64 t = 1700000000000;
    take("a.wav", t - 5000);
    // 24000 frames at 96 kHz is 0.25 s.
    take("b_OUT.wav", t + 5000, 24000, 96000.0);
    take("c.wav", t);
    take("d.wav", t);
    // A file that is not a WAV is still listed. It is the oldest here and reports zero seconds and
    // zero rate.
    vault.getChildFile("broken.wav").replaceWithText("not a wav file");
    vault.getChildFile("broken.wav").setLastModificationTime(juce::Time(t - 9000));
    // Files inside the "Edits" subfolder and non-WAV files stay out of the list.
    vault.getChildFile("Edits").createDirectory();
    writeWav(vault.getChildFile("Edits").getChildFile("z_edit.wav"), 64, 48000.0);
    vault.getChildFile("notes.txt").replaceWithText("x");

    store.rescan();

    // "c" and "d" share time t, so "d" comes first as the greater name.
    EXPECT_EQ(namesOf(store), (std::vector<juce::String>{"b_OUT", "d", "c", "a", "broken"}));
    const auto& newest = *store.item(0);
    EXPECT_TRUE(newest.isFullOutput);
    EXPECT_DOUBLE_EQ(newest.sampleRate, 96000.0);
    EXPECT_DOUBLE_EQ(newest.seconds, 0.25);
    EXPECT_EQ(newest.modifiedMs, t + 5000);
    EXPECT_FALSE(store.item(1)->isFullOutput);
    EXPECT_DOUBLE_EQ(store.item(4)->seconds, 0.0);
    EXPECT_DOUBLE_EQ(store.item(4)->sampleRate, 0.0);
    EXPECT_FALSE(store.isValidRow(5));
    EXPECT_EQ(store.item(-1), nullptr);
}

// Take-in-progress files more than an hour old are left by a host that crashed or was killed while
// recording: its writer had put the header (sizes still zero) and the audio that reached the disk.
// One holding audio is mended and filed as the next take, byte for byte the file a clean finish
// would have written; an empty one is deleted; a file it cannot read, a fresh one (another instance
// may still be recording) and the take being recorded are left alone; hidden and ".tmp" files are
// never listed.
TEST_F(VaultStore, RescanFilesTakesLeftByACrashAndHidesTemporaryFiles)
{
    const auto now = juce::Time::currentTimeMillis();

    // A complete take of distinct samples, and where its audio starts.
    const auto complete = root.getChildFile("complete.wav");
    {
        auto stream = std::make_unique<juce::FileOutputStream>(complete);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer(
            wav.createWriterFor(stream.get(), 48000.0, juce::AudioChannelSet::stereo(), 24, {}, 0));
        ASSERT_NE(writer, nullptr);
        stream.release();
        juce::AudioBuffer<float> audio(2, 4800);
        for (int i = 0; i < 4800; ++i)
        {
            // Every frame differs, so a dropped or shifted byte shows up in the byte comparison
            // below.
            audio.setSample(0, i, static_cast<float>(i) / 4800.0f);
            audio.setSample(1, i, -0.5f);
        }
        writer->writeFromAudioSampleBuffer(audio, 0, 4800);
    }
    juce::MemoryBlock whole;
    ASSERT_TRUE(complete.loadFileAsData(whole));
    const auto* bytes = static_cast<const char*>(whole.getData());
    const char dataId[] = {'d', 'a', 't', 'a'};
    // Offset of the first "data" id. Its 4-byte size follows, so the audio starts at dataAt + 8.
    const auto dataAt =
        static_cast<size_t>(std::search(bytes, bytes + whole.getSize(), dataId, dataId + 4) - bytes);
    ASSERT_LT(dataAt + 8, whole.getSize());

    // The file a killed writer leaves: `frames` of the take behind a header with the given sizes.
    auto crashed = [&](int frames, juce::uint32 riffSize, const char* tail = "")
    {
        // 6 bytes per frame: 2 channels of 3 bytes each at 24 bits. For example, 4800 frames is
        // 28800 bytes of audio after the header.
        juce::MemoryBlock block(whole.getData(), dataAt + 8 + static_cast<size_t>(frames) * 6);
        // Bytes 4 to 7 are the RIFF size. The value is copied in host byte order.
        block.copyFrom(&riffSize, 4, 4);
        const juce::uint32 zero = 0;
        // The data chunk size is zeroed, as it is when a writer has only just created the file.
        block.copyFrom(&zero, static_cast<int>(dataAt + 4), 4);
        // The three-byte tail in one case is less than a 6-byte frame, so it stands for a write
        // cut off mid-frame.
        block.append(tail, std::strlen(tail));
        return block;
    };
    const auto atCreation = static_cast<juce::uint32>(dataAt); // RIFF size of the empty file: header - 8

    enum Outcome
    {
        filed,
        deleted,
        untouched
    };
    struct Case
    {
        const char* name;
        juce::MemoryBlock content;
        juce::int64 ageMs;
        bool spare;
        Outcome outcome;
    };
    // The highest numbered take present is 007, so the two filed takes become 008 and 009.
    const Case cases[] = {
        {".hl72_take_1_a1.tmp.wav", crashed(4800, 0), 120 * kMinute, false, filed}, // sizes zero
        {".hl72_take_2_a1.tmp.wav", crashed(4800, atCreation, "\x01\x02\x03"), 90 * kMinute, false,
         filed},                                                                            // cut mid-frame
        {".hl72_take_3_a1.tmp.wav", crashed(0, atCreation), 120 * kMinute, false, deleted}, // header only
        {".hl72_take_4_a1.tmp.wav", {}, 120 * kMinute, false, deleted},                     // nothing flushed
        {".hl72_take_5_a1.tmp.wav", juce::MemoryBlock("not a take", 10), 120 * kMinute, false, untouched},
        {".hl72_take_6_a1.tmp.wav", crashed(4800, 0), 10 * kMinute, false,
         untouched}, // may still be recording
        {".hl72_take_7_b2.tmp.wav", crashed(4800, 0), 120 * kMinute, true,
         untouched}, // the take being recorded
        {"notes.tmp.wav", crashed(4800, 0), 120 * kMinute, false, untouched},
        {".hidden.wav", crashed(4800, 0), 120 * kMinute, false, untouched},
    };
    // The file handed to rescan as the take in progress. It must be left alone despite its age.
    juce::File spare;
    for (const auto& c : cases)
    {
        const auto file = vault.getChildFile(c.name);
        // Writing empty data may report failure, hence the isEmpty() escape. create() then makes
        // sure even the empty case exists on disk.
        ASSERT_TRUE(file.replaceWithData(c.content.getData(), c.content.getSize()) || c.content.isEmpty());
        ASSERT_TRUE(file.create().wasOk());
        file.setLastModificationTime(juce::Time(now - c.ageMs));
        if (c.spare)
            spare = file;
    }
    take("kept.wav", now - kMinute);
    take("Hushlock_72_007_OUT.wav", now - 2 * kMinute);

    store.rescan(spare);

    // Mending the header makes a filed take the newest file.
    EXPECT_EQ(namesOf(store), (std::vector<juce::String>{"Hushlock_72_009_WET", "Hushlock_72_008_WET", "kept",
                                                         "Hushlock_72_007_OUT"}));
    for (const char* name : {"Hushlock_72_008_WET.wav", "Hushlock_72_009_WET.wav"})
    {
        const auto file = vault.getChildFile(name);
        juce::MemoryBlock recovered;
        ASSERT_TRUE(file.loadFileAsData(recovered)) << name;
        // Both recoveries equal the complete file, so the zeroed sizes are rebuilt and the stray
        // partial frame is dropped.
        EXPECT_TRUE(recovered == whole) << name << ": every sample, under a mended header";
    }
    // 4800 frames at 48 kHz is 0.1 s. The filed takes are WET, not full output.
    EXPECT_DOUBLE_EQ(store.item(0)->seconds, 0.1);
    EXPECT_FALSE(store.item(0)->isFullOutput);
    for (const auto& c : cases)
    {
        const auto file = vault.getChildFile(c.name);
        // Filed and deleted files are both gone from their old names. Untouched ones keep every
        // byte.
        EXPECT_EQ(file.existsAsFile(), c.outcome == untouched) << c.name;
        if (c.outcome == untouched)
        {
            juce::MemoryBlock onDisk;
            file.loadFileAsData(onDisk);
            EXPECT_TRUE(onDisk == c.content) << c.name;
        }
    }

    // Each filed take is logged with its number and its samples.
    std::vector<std::pair<int, int>> logged;
    // For a takeRecovered event, field a holds the take number and b the frame count.
    for (int i = 0; i < recorder.posted(); ++i)
        if (recorder.entry(i).event.load() == hl72log::takeRecovered)
            logged.emplace_back(recorder.entry(i).a.load(), recorder.entry(i).b.load());
    EXPECT_EQ(logged, (std::vector<std::pair<int, int>>{{8, 4800}, {9, 4800}}));
}

TEST_F(VaultStore, MissingOrNonFolderVaultGivesAnEmptyListAndLeavesTheDiskAlone)
{
    take("a.wav", 1000);
    store.rescan();
    ASSERT_EQ(store.size(), 1);

    const auto missing = root.getChildFile("no such vault");
    // A vault folder that does not exist gives an empty list, and rescan does not create it.
    Store::dirOverride() = missing;
    store.rescan();
    EXPECT_TRUE(store.isEmpty());
    EXPECT_FALSE(missing.exists());

    const auto aFile = root.getChildFile("vault-file");
    aFile.replaceWithText("plain file");
    // A plain file in the vault's place: nothing is listed, saveEdits fails, and the file's text
    // survives.
    Store::dirOverride() = aFile;
    store.rescan();
    EXPECT_TRUE(store.isEmpty());
    EXPECT_FALSE(store.saveEdits());
    EXPECT_EQ(aFile.loadFileAsString(), "plain file");
}

TEST_F(VaultStore, EditsAreWrittenOnlyPastTheThresholds)
{
    struct Case
    {
        float trimStart, trimEnd, fadeIn, fadeOut;
        bool written;
    };
    // Worked examples: a trimStart of 0.00049 is not written but 0.00051 is. A trimEnd of 0.99951,
    // which is 0.00049 short of 1, is not written but 0.99949 is. Fades behave the same way.
    const Case cases[] = {
        {0.0f, 1.0f, 0.0f, 0.0f, false},    {0.00049f, 1.0f, 0.0f, 0.0f, false},
        {0.00051f, 1.0f, 0.0f, 0.0f, true}, {0.0f, 0.99951f, 0.0f, 0.0f, false},
        {0.0f, 0.99949f, 0.0f, 0.0f, true}, {0.0f, 1.0f, 0.00049f, 0.00049f, false},
        {0.0f, 1.0f, 0.00051f, 0.0f, true}, {0.0f, 1.0f, 0.0f, 0.00051f, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << c.trimStart << " " << c.trimEnd << " " << c.fadeIn << " " << c.fadeOut);
        // writeWav deletes before writing, so each round starts from one fresh take.
        take("Hushlock_72_001_WET.wav", 1000);
        store.rescan();
        ASSERT_EQ(store.size(), 1);
        auto& item = *store.item(0);
        item.trimStart = c.trimStart;
        item.trimEnd = c.trimEnd;
        item.fadeIn = c.fadeIn;
        item.fadeOut = c.fadeOut;
        // saveEdits succeeds even when no take has an edit worth writing.
        ASSERT_TRUE(store.saveEdits());

        const auto text = editsText();
        EXPECT_EQ(text.contains("Hushlock_72_001_WET.wav"), c.written) << text;
        // No "src" key is written when a take's source already matches its name.
        EXPECT_FALSE(text.contains("\"src\""));
        // Taking out every CRLF pair must leave no lone CR or LF.
        EXPECT_EQ(text.replace("\r\n", "").containsAnyOf("\r\n"), false) << "line endings must be CRLF";

        // A fresh Store reads only what reached the disk. Edits below the threshold come back as
        // defaults.
        Store reloaded;
        reloaded.rescan();
        ASSERT_EQ(reloaded.size(), 1);
        EXPECT_FLOAT_EQ(reloaded.item(0)->trimStart, c.written ? c.trimStart : 0.0f);
        EXPECT_FLOAT_EQ(reloaded.item(0)->fadeOut, c.written ? c.fadeOut : 0.0f);
    }
    EXPECT_TRUE(editsText().contains("\r\n")); // pretty-printed, not one line
}

TEST_F(VaultStore, SourceFollowsTheNameUnlessTheEditsFileSaysOtherwise)
{
    take("Hushlock_72_001_OUT.wav", 3000);
    take("Hushlock_72_002_WET.wav", 2000);
    store.rescan();
    juce::String error;
    ASSERT_TRUE(store.item(0)->isFullOutput);
    // The new name has no "_OUT" suffix, so the edits file records "src": 1 to keep the take as
    // full output.
    ASSERT_TRUE(store.renameItem(0, "Stakeout tape", error)) << error;

    const auto text = editsText();
    EXPECT_TRUE(text.contains("Stakeout tape.wav")) << text;
    EXPECT_TRUE(text.contains("\"src\": 1")) << text;
    EXPECT_FALSE(text.contains("Hushlock_72_002_WET.wav")) << "untouched takes have no entry";

    store.rescan();
    ASSERT_EQ(namesOf(store), (std::vector<juce::String>{"Stakeout tape", "Hushlock_72_002_WET"}));
    EXPECT_TRUE(store.item(0)->isFullOutput);

    // "src" wins over the name both ways.
    vault.getChildFile(".hl72_edits.json")
        .replaceWithText(R"({"Hushlock_72_002_WET.wav": {"s": 0, "e": 1, "fi": 0, "fo": 0, "src": 1},
                             "Stakeout tape.wav": {"s": 0, "e": 1, "fi": 0, "fo": 0, "src": 0}})");
    store.rescan();
    for (const auto& item : store)
        EXPECT_EQ(item.isFullOutput, item.name == "Hushlock_72_002_WET") << item.name;
}

TEST_F(VaultStore, BadEditsFilesLeaveDefaultsOrSaneValues)
{
    struct Case
    {
        const char* text; // entry for "a_OUT.wav" or a whole file
        bool wholeFile;
        float trimStart, trimEnd, fadeIn, fadeOut;
        bool fullOutput;
    };
    // The cases show: a file that is not a JSON object, or an entry that is not an object, gives
    // defaults. Trims with start not below end fall back to 0 and 1 while valid fades are kept.
    // Fades are held within 0 to 1. Values of the wrong type are ignored, so a string "src" leaves
    // the name to decide. A "src" of 1e300 leaves the take not full output, as src 0 does.
    const Case cases[] = {
        {"this is not JSON", true, 0.0f, 1.0f, 0.0f, 0.0f, true},
        {"[1, 2, 3]", true, 0.0f, 1.0f, 0.0f, 0.0f, true},
        {"42", true, 0.0f, 1.0f, 0.0f, 0.0f, true},
        {"5", false, 0.0f, 1.0f, 0.0f, 0.0f, true},
        {R"({"s": 0.8, "e": 0.2, "fi": 0.1, "fo": 0.2})", false, 0.0f, 1.0f, 0.1f, 0.2f, true},
        {R"({"s": 0.5, "e": 0.5})", false, 0.0f, 1.0f, 0.0f, 0.0f, true},
        {R"({"s": -3, "e": 7, "fi": 1.5, "fo": -0.25})", false, 0.0f, 1.0f, 1.0f, 0.0f, true},
        {R"({"fi": 0.3})", false, 0.0f, 1.0f, 0.3f, 0.0f, true}, // missing "e" reads as 0
        {R"({"s": "0.25", "e": true, "fi": [0.5], "fo": {"x": 1}, "src": "0"})", false, 0.0f, 1.0f, 0.0f,
         0.0f, true},
        {R"({"s": 0.25, "e": 0.75, "fi": 0, "fo": 0, "src": 0})", false, 0.25f, 0.75f, 0.0f, 0.0f, false},
        {R"({"s": 0.25, "e": 0.75, "fi": 0, "fo": 0, "src": 1e300})", false, 0.25f, 0.75f, 0.0f, 0.0f, false},
    };
    // The "_OUT" name makes full output the default whenever "src" does not apply.
    take("a_OUT.wav", 1000);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        const juce::String text =
            c.wholeFile ? juce::String(c.text) : "{\"a_OUT.wav\": " + juce::String(c.text) + "}";
        vault.getChildFile(".hl72_edits.json").replaceWithText(text);
        store.rescan();
        ASSERT_EQ(store.size(), 1);
        const auto& item = *store.item(0);
        EXPECT_FLOAT_EQ(item.trimStart, c.trimStart);
        EXPECT_FLOAT_EQ(item.trimEnd, c.trimEnd);
        EXPECT_FLOAT_EQ(item.fadeIn, c.fadeIn);
        EXPECT_FLOAT_EQ(item.fadeOut, c.fadeOut);
        EXPECT_EQ(item.isFullOutput, c.fullOutput);
    }
}

TEST_F(VaultStore, RenameLegalisesTheNameAndRefusesWhatCannotBeDone)
{
    struct Case
    {
        int row;
        const char* requested;
        const char* expectedFile; // nullptr: refused
        const char* error;
    };
    // The cases show that renaming trims spaces, drops "/", "\", ":" and "?", drops leading dots,
    // and turns ".tmp" into "_tmp", while "~" and inner dots stay. A name left empty by this is
    // refused. Row 1 does not exist, since there is only one take.
    const Case cases[] = {
        {0, "  Night shift  ", "Night shift.wav", ""},
        {0, "a/b\\c:d?", "abcd.wav", ""},
        {0, "../../escape", "escape.wav", ""},
        {0, ".hidden", "hidden.wav", ""},
        {0, "draft.tmp", "draft_tmp.wav", ""},
        {0, "    ", nullptr, "Name is empty"},
        {0, " /:?* ", nullptr, "Name is empty"},
        {-1, "x", nullptr, "No capture selected"},
        {1, "x", nullptr, "No capture selected"},
        {0, "~draft", "~draft.wav", ""},
        {0, "~/x", "~x.wav", ""},
        {0, "~", "~.wav", ""},
        {0, "a/../b", "a..b.wav", ""},
        {0, "..", nullptr, "Name is empty"},
        {0, "...", nullptr, "Name is empty"},
        {0, "/", nullptr, "Name is empty"},
        {0, "\\", nullptr, "Name is empty"},
        {0, "", nullptr, "Name is empty"},
    };
    // A path wrongly left relative lands in the working directory, "~/..." in the home folder: both
    // are inside root.
    const hl72test::ScopedWorkingDirectory cwd(root.getChildFile("cwd"));
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.requested);
        // The vault is rebuilt each round, so the file renamed in the previous case is gone.
        vault.deleteRecursively();
        vault.createDirectory();
        const auto original = take("Hushlock_72_001_WET.wav", 1000);
        store.rescan();

        juce::String error;
        const bool ok = store.renameItem(c.row, c.requested, error);

        EXPECT_EQ(ok, c.expectedFile != nullptr);
        EXPECT_EQ(error, juce::String(c.error));
        // Built by hand: the framework's getChildFile() would read "~draft.wav" as a home folder.
        const auto expected =
            c.expectedFile != nullptr
                ? juce::File::createFileWithoutCheckingPath(vault.getFullPathName() + "/" + c.expectedFile)
                : original;
        EXPECT_TRUE(expected.existsAsFile());
        EXPECT_EQ(store.item(0)->file, expected);
        EXPECT_EQ(store.item(0)->name, expected.getFileNameWithoutExtension());
        EXPECT_EQ(vault.findChildFiles(juce::File::findFiles, false, "*.wav").size(), 1);
        // One WAV under all of root proves no copy landed in the working directory or the home
        // folder.
        EXPECT_EQ(root.findChildFiles(juce::File::findFiles, true, "*.wav").size(), 1);
    }
}

TEST_F(VaultStore, RenameNeverOverwritesAndCarriesTheEdits)
{
    // 2000 ms is newer than 1000, so "Evidence" is row 0 and the numbered take is row 1.
    const auto other = take("Evidence.wav", 2000, 960);
    take("Hushlock_72_001_WET.wav", 1000);
    vault.getChildFile("Folder.wav").createDirectory();
    store.rescan();
    ASSERT_EQ(namesOf(store), (std::vector<juce::String>{"Evidence", "Hushlock_72_001_WET"}));
    const auto otherBytes = other.getSize();
    store.item(1)->trimStart = 0.4f;
    ASSERT_TRUE(store.saveEdits());

    juce::String error;
    // "Evidence.wav" is taken, so the take becomes "Evidence(2).wav". Its saved trim moves to the
    // new key in the edits file, and the other file keeps its size.
    ASSERT_TRUE(store.renameItem(1, "Evidence", error));
    EXPECT_EQ(store.item(1)->file, vault.getChildFile("Evidence(2).wav"));
    EXPECT_EQ(store.item(1)->name, "Evidence(2)");
    EXPECT_EQ(other.getSize(), otherBytes);
    EXPECT_TRUE(editsText().contains("Evidence(2).wav"));
    EXPECT_FALSE(editsText().contains("Hushlock_72_001_WET"));

    // Letter case only: nothing happens, success.
    ASSERT_TRUE(store.renameItem(0, "EVIDENCE", error));
    EXPECT_EQ(store.item(0)->file, other);

    // Onto a folder: refused, folder and take untouched.
    EXPECT_FALSE(store.renameItem(0, "Folder", error));
    EXPECT_EQ(error, "Rename failed on disk");
    EXPECT_TRUE(vault.getChildFile("Folder.wav").isDirectory());
    EXPECT_TRUE(other.existsAsFile());

    // The file went missing behind the store's back.
    other.deleteFile();
    error.clear();
    EXPECT_FALSE(store.renameItem(0, "Gone", error));
    EXPECT_EQ(error, "Rename failed on disk");
    EXPECT_EQ(store.item(0)->name, "Evidence");

    // The only take left is "Evidence(2)" in row 0, and it still has the trim of 0.4 carried over
    // by the rename.
    store.rescan();
    EXPECT_FLOAT_EQ(store.item(0)->trimStart, 0.4f);
}

TEST_F(VaultStore, ArchiveClearMovesEveryTakeAndACopyOfTheEdits)
{
    threeTakes();
    store.item(0)->fadeIn = 0.25f;
    ASSERT_TRUE(store.saveEdits());
    const auto before = juce::Time::getCurrentTime();

    int moved = -1;
    // Preset to a non-empty value to show that a successful clear empties it.
    juce::String error = "stale";
    ASSERT_TRUE(store.clearVault(Store::ClearMode::archive, moved, error));
    const auto after = juce::Time::getCurrentTime();

    EXPECT_EQ(moved, 3);
    EXPECT_TRUE(error.isEmpty());
    EXPECT_TRUE(store.isEmpty());
    EXPECT_EQ(Store::clearStatus(Store::ClearMode::archive, moved, error), "ARCHIVED 3 TAKES");
    // Preview is stopped once before anything moves. clearAll logs the moved count in a, and in b
    // a 0 here against a 1 in both failure tests.
    EXPECT_EQ(previewStops, 1);
    EXPECT_EQ(eventsOf(recorder), (std::vector<int>{hl72log::stopPreview, hl72log::clearAll}));
    EXPECT_EQ(recorder.entry(1).a.load(), 3);
    EXPECT_EQ(recorder.entry(1).b.load(), 0);

    const auto folders = vault.findChildFiles(juce::File::findDirectories, false);
    ASSERT_EQ(folders.size(), 1);
    const auto folderName = folders[0].getFileName();
    bool nameMatches = false;
    // The archive name has whole-second resolution, so every second between before and after is
    // accepted.
    for (auto t = before.toMilliseconds() / 1000; t <= after.toMilliseconds() / 1000; ++t)
        nameMatches |= folderName == "Archive " + juce::Time(t * 1000).formatted("%Y-%m-%d %H.%M.%S");
    EXPECT_TRUE(nameMatches) << folderName;

    for (const char* name : {"Hushlock_72_001_WET.wav", "Hushlock_72_002_OUT.wav", "Hushlock_72_003_WET.wav"})
        EXPECT_TRUE(folders[0].getChildFile(name).existsAsFile()) << name;
    // The archive holds a copy of the edits under a name without the leading dot, while the vault
    // keeps its own edits file.
    EXPECT_TRUE(
        folders[0].getChildFile("hl72_edits.json").loadFileAsString().contains("Hushlock_72_003_WET.wav"));
    EXPECT_TRUE(vault.getChildFile(".hl72_edits.json").existsAsFile());
    EXPECT_TRUE(vault.findChildFiles(juce::File::findFiles, false, "*.wav").isEmpty());
}

TEST_F(VaultStore, ArchiveClearInTheSameSecondKeepsEarlierArchivesIntact)
{
    // Archive folders for the next few seconds already exist, each holding an older take of the same name.
    const auto now = juce::Time::getCurrentTime().toMilliseconds() / 1000;
    juce::Array<juce::File> earlier;
    // Ten existing archive folders, starting with the current second, each holding a same-named
    // older take and edits file.
    for (juce::int64 t = now; t < now + 10; ++t)
    {
        const auto folder =
            vault.getChildFile("Archive " + juce::Time(t * 1000).formatted("%Y-%m-%d %H.%M.%S"));
        folder.createDirectory();
        folder.getChildFile("Hushlock_72_001_WET.wav").replaceWithText("older take");
        folder.getChildFile("hl72_edits.json").replaceWithText("older edits");
        earlier.add(folder);
    }
    take("Hushlock_72_001_WET.wav", 1000);
    vault.getChildFile(".hl72_edits.json").replaceWithText("{}");
    store.rescan();

    int moved = 0;
    juce::String error;
    ASSERT_TRUE(store.clearVault(Store::ClearMode::archive, moved, error)) << error;
    EXPECT_EQ(moved, 1);

    for (const auto& folder : earlier)
    {
        EXPECT_EQ(folder.getChildFile("Hushlock_72_001_WET.wav").loadFileAsString(), "older take");
        EXPECT_EQ(folder.getChildFile("hl72_edits.json").loadFileAsString(), "older edits");
    }
    const auto folders = vault.findChildFiles(juce::File::findDirectories, false);
    // The clear made one new folder and put nothing into the ten that already existed.
    EXPECT_EQ(folders.size(), earlier.size() + 1);
}

TEST_F(VaultStore, ArchiveClearReportsWhatCouldNotBeMoved)
{
    threeTakes();
    // Removed behind the store's back, so only 2 of the 3 can move.
    store.item(1)->file.deleteFile(); // vanished since the last rescan

    int moved = 0;
    juce::String error;
    EXPECT_FALSE(store.clearVault(Store::ClearMode::archive, moved, error));
    EXPECT_EQ(moved, 2);
    EXPECT_EQ(error, "Some files could not be moved");
    EXPECT_EQ(Store::clearStatus(Store::ClearMode::archive, moved, error), "SOME FILES COULD NOT BE MOVED");
    // The list is still emptied after a partial failure, and the log's b field is 1.
    EXPECT_TRUE(store.isEmpty());
    EXPECT_EQ(recorder.entry(recorder.posted() - 1).b.load(), 1);
}

TEST_F(VaultStore, ArchiveFolderThatCannotBeMadeMovesNothing)
{
    threeTakes();
    // The vault folder is replaced by a plain file: nothing can be created inside it.
    const auto elsewhere = root.getChildFile("moved vault");
    // The takes move aside intact, and a plain file takes the vault's place, so no archive folder
    // can be made inside it.
    ASSERT_TRUE(vault.moveFileTo(elsewhere));
    vault.replaceWithText("not a folder");

    int moved = -1;
    juce::String error;
    EXPECT_FALSE(store.clearVault(Store::ClearMode::archive, moved, error));
    EXPECT_EQ(moved, 0);
    EXPECT_EQ(error, "Could not create the archive folder");
    EXPECT_EQ(Store::clearStatus(Store::ClearMode::archive, moved, error),
              "COULD NOT CREATE THE ARCHIVE FOLDER");
    // Nothing moved and the store keeps its three rows. The log still records stopPreview then
    // clearAll, with a = 0 and b = 1.
    EXPECT_EQ(store.size(), 3) << "no rescan after a failed archive";
    EXPECT_EQ(elsewhere.findChildFiles(juce::File::findFiles, false, "*.wav").size(), 3);
    EXPECT_EQ(eventsOf(recorder), (std::vector<int>{hl72log::stopPreview, hl72log::clearAll}));
    EXPECT_EQ(recorder.entry(1).a.load(), 0);
    EXPECT_EQ(recorder.entry(1).b.load(), 1);
}

TEST_F(VaultStore, TrashClearLeavesRestorableTakes)
{
    threeTakes();
    std::vector<juce::File> originals;
    for (const auto& item : store)
        originals.push_back(item.file);

    int moved = 0;
    juce::String error;
    ASSERT_TRUE(store.clearVault(Store::ClearMode::trash, moved, error)) << error;
    EXPECT_EQ(moved, 3);
    EXPECT_EQ(Store::clearStatus(Store::ClearMode::trash, moved, error), "MOVED TO TRASH: 3");
    EXPECT_TRUE(store.isEmpty());

    const auto trash = home.getChildFile(".local/share/Trash");
    for (const auto& original : originals)
    {
        EXPECT_FALSE(original.exists());
        // Freedesktop trash layout: the file goes to "files", and an "info/<name>.trashinfo" holds
        // a "[Trash Info]" header and a URL-escaped "Path=" line with the original path.
        const auto info = trash.getChildFile("info").getChildFile(original.getFileName() + ".trashinfo");
        ASSERT_TRUE(info.existsAsFile()) << original.getFileName();
        juce::StringArray lines;
        lines.addLines(info.loadFileAsString());
        ASSERT_GE(lines.size(), 3);
        EXPECT_EQ(lines[0], "[Trash Info]");
        EXPECT_EQ(juce::URL::removeEscapeChars(lines[1].fromFirstOccurrenceOf("Path=", false, false)),
                  original.getFullPathName());

        // Restore as a file manager would: move it back and drop the info file.
        ASSERT_TRUE(trash.getChildFile("files").getChildFile(original.getFileName()).moveFileTo(original));
        info.deleteFile();
    }
    store.rescan();
    EXPECT_EQ(store.size(), 3);
}

TEST_F(VaultStore, DeleteTrashesOneTakeAndKeepsItWhenThereIsNoTrash)
{
    threeTakes();
    const auto middle = store.item(1)->file;

    // Rows out of range are refused and the list is unchanged. Each call still stops preview,
    // which is why three calls give three stops below.
    EXPECT_FALSE(store.deleteItem(3));
    EXPECT_FALSE(store.deleteItem(-1));
    EXPECT_EQ(store.size(), 3);

    ASSERT_TRUE(store.deleteItem(1));
    EXPECT_EQ(namesOf(store), (std::vector<juce::String>{"Hushlock_72_003_WET", "Hushlock_72_001_WET"}));
    EXPECT_TRUE(
        home.getChildFile(".local/share/Trash/files").getChildFile(middle.getFileName()).existsAsFile());
    EXPECT_EQ(previewStops, 3);
    EXPECT_EQ(eventsOf(recorder),
              (std::vector<int>{hl72log::stopPreview, hl72log::stopPreview, hl72log::stopPreview}));

    // No usable Trash (a plain file where its folder must go): the take stays, never hard-deleted,
    // and the failure waits for the drawer's status line.
    home.getChildFile(".local").deleteRecursively();
    // A plain file where ".local" must be a folder keeps the Trash from being created.
    home.getChildFile(".local").replaceWithText("in the way");
    const auto first = store.item(0)->file;
    juce::String error;
    EXPECT_FALSE(store.deleteItem(0, error));
    EXPECT_EQ(error, "Could not move the take to the Trash");
    EXPECT_TRUE(first.existsAsFile());
    EXPECT_EQ(namesOf(store), (std::vector<juce::String>{"Hushlock_72_003_WET", "Hushlock_72_001_WET"}));
    // takeUnreportedError hands the message over once and clears it, so the second call returns
    // empty.
    EXPECT_EQ(store.takeUnreportedError(), "Could not move the take to the Trash");
    EXPECT_EQ(store.takeUnreportedError(), "");
}

// A disk that fills up while the edits are saved (the file-size limit stands in for it): the earlier
// edits file stays whole, no temporary is left, and the failure is kept for the status line.
TEST_F(VaultStore, FailedEditsWriteKeepsThePreviousFile)
{
    // Sixty items exist only in memory, with no files behind them. insertNewest puts each on top,
    // so row 0 is "take 59".
    for (int i = 0; i < 60; ++i)
    {
        Item item;
        item.file = vault.getChildFile("take " + juce::String(i) + ".wav");
        item.name = item.file.getFileNameWithoutExtension();
        store.insertNewest(item);
    }
    store.item(0)->trimStart = 0.25f;
    ASSERT_TRUE(store.saveEdits());
    const auto previous = editsText();
    // One edited entry stays under 1 KB, which fits beneath the 2048-byte limit.
    ASSERT_LT(previous.length(), 1024);

    // With a fade on all sixty, the file would exceed the 2048-byte limit set below.
    for (auto& item : store)
        item.fadeIn = 0.5f; // several kilobytes of entries
    {
        // The limit lasts only for this block, so the later save has room.
        const hl72test::ScopedFileSizeLimit limit(2048);
        ASSERT_TRUE(limit.active());
        EXPECT_FALSE(store.saveEdits());
    }
    EXPECT_EQ(editsText(), previous);
    // The vault holds nothing but the old edits file, so no temporary file was left behind.
    EXPECT_EQ(hl72test::filesBelow(vault), juce::StringArray{".hl72_edits.json"});
    EXPECT_EQ(store.takeUnreportedError(), "Edits could not be saved (disk full?)");

    ASSERT_TRUE(store.saveEdits()); // room again
    EXPECT_TRUE(editsText().contains("take 59.wav"));
    EXPECT_EQ(store.takeUnreportedError(), "");
}

// The parser recurses once per level: an edits file of nothing but brackets would take the message
// thread's stack (and with it the host, at every later take). Files too deep or too large are read as
// no edits at all.
TEST_F(VaultStore, EditsFilesTooDeepOrTooLargeAreIgnored)
{
    take("a.wav", 1000);
    const juce::String entry = R"("a.wav": {"s": 0.25, "e": 0.75, "fi": 0, "fo": 0)";
    // nested(n) is n opening brackets followed by n closing ones.
    auto nested = [](int levels)
    { return juce::String::repeatedString("[", levels) + juce::String::repeatedString("]", levels); };
    const struct
    {
        const char* label;
        juce::String text;
        bool applied;
    } cases[] = {
        {"100 KB of brackets", juce::String::repeatedString("[", 100000), false},
        {"deep value in an entry", "{" + entry + ", \"x\": " + nested(7) + "}}", false},
        {"eight levels in all", "{" + entry + ", \"x\": " + nested(6) + "}}", true},
        {"brackets inside strings", "{" + entry + ", \"x\": \"[[[[[[[[[[\\\"[[[[[[[[\"}}", true},
        {"over 8 MB", "{" + entry + "}}" + juce::String::repeatedString(" ", 8 << 20), false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        ASSERT_TRUE(vault.getChildFile(".hl72_edits.json").replaceWithText(c.text));
        store.rescan();
        ASSERT_EQ(store.size(), 1);
        EXPECT_FLOAT_EQ(store.item(0)->trimStart, c.applied ? 0.25f : 0.0f);
        EXPECT_FLOAT_EQ(store.item(0)->trimEnd, c.applied ? 0.75f : 1.0f);
    }
}

TEST_F(VaultStore, TakeNumbersFollowTheLargestNumberedName)
{
    struct Case
    {
        std::vector<const char*> names;
        int next;
    };
    // Cases: the next number is one more than the largest number found after the take prefix, and
    // the prefix need not start the name ("xHushlock_72_012abc" gives 13). No digits right after
    // the first prefix gives nothing, so "Hushlock_72_Hushlock_72_9" counts as unnumbered. Twenty
    // digits clamp to the largest int.
    const Case cases[] = {
        {{}, 1},
        {{"Hushlock_72_007_WET", "My take"}, 8},
        {{"My take"}, 1},
        {{"xHushlock_72_012abc", "Hushlock_72_3_OUT"}, 13},
        {{"Hushlock_72_", "Hushlock_72_Hushlock_72_9"}, 1},
        {{"Hushlock_72_99999999999999999999_WET"}, std::numeric_limits<int>::max()},
    };
    for (const auto& c : cases)
    {
        Store numbered;
        for (const auto* name : c.names)
        {
            Item item;
            item.name = name;
            numbered.insertNewest(item);
        }
        EXPECT_EQ(numbered.nextTakeNumber(), c.next) << (c.names.empty() ? "(empty)" : c.names.front());
    }
    // Numbers are zero-padded to three digits, wider ones are kept whole, and the flag picks OUT
    // or WET.
    EXPECT_EQ(Store::takeFileName(8, false), "Hushlock_72_008_WET.wav");
    EXPECT_EQ(Store::takeFileName(1234, true), "Hushlock_72_1234_OUT.wav");
}

TEST_F(VaultStore, FinalisedTakeGoesOnTop)
{
    threeTakes();
    const auto file = vault.getChildFile("Hushlock_72_004_OUT.wav");
    const auto before = juce::Time::currentTimeMillis();
    // The file is never written. The item is built from the given 96000 frames at 48 kHz, which is
    // 2.0 s, and carries the current time.
    store.addFinalisedTake(file, 96000, 48000.0, true);

    ASSERT_EQ(store.size(), 4);
    const auto& top = *store.item(0);
    EXPECT_EQ(top.file, file);
    EXPECT_EQ(top.name, "Hushlock_72_004_OUT");
    EXPECT_DOUBLE_EQ(top.seconds, 2.0);
    EXPECT_DOUBLE_EQ(top.sampleRate, 48000.0);
    EXPECT_TRUE(top.isFullOutput);
    EXPECT_GE(top.modifiedMs, before);
    // A freshly finalised take carries no edits and sits above the previous newest take.
    EXPECT_FALSE(hl72vault::hasEdits(top));
    EXPECT_EQ(store.item(1)->name, "Hushlock_72_003_WET");
}

TEST(VaultStoreText, ClearQuestionCountsTheTakes)
{
    // One take uses the singular "capture", more than one the plural.
    EXPECT_TRUE(Store::clearQuestion(1).startsWith("1 capture in the vault.\n\nARCHIVE + CLEAR keeps"));
    EXPECT_TRUE(Store::clearQuestion(3).startsWith("3 captures in the vault."));
    EXPECT_TRUE(Store::clearQuestion(3).endsWith("(recoverable).\n\nNothing is ever hard-deleted."));
}

TEST(VaultStoreText, DefaultFolderIsInTheMusicFolder)
{
    // An empty override makes vaultDir fall back to its fixed folder inside the user's music
    // folder.
    Store::dirOverride() = juce::File();
    EXPECT_EQ(Store::vaultDir(), juce::File::getSpecialLocation(juce::File::userMusicDirectory)
                                     .getChildFile("Quiet Lantern/Hushlock 72 Vault"));
}
} // namespace
