/*
 * Tests the helpers that decide where vault files land, and the export, render-handoff and archive
 * paths that depend on them. childFile turns a name into exactly one entry of a folder, or into an
 * empty File when it cannot be one. The no-replace move strategies, and moveToFreeName built on
 * them, never overwrite an existing name: a taken name moves on to the next free numbered name,
 * even when several threads race for it. The TakeNames fixture runs export, render and
 * archive-clear on takes with awkward names inside a temporary tree, then lists any file written
 * outside the vault and export folders.
 */
#include "vault/SafeFiles.h"
#include "support/TempVault.h"
#include "vault/Export.h"
#include "vault/FileSystemFixtures.h"
#include "vault/Handoff.h"
#include "vault/Store.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <functional>
#include <iterator>
#include <set>
#include <thread>
#include <vector>

namespace
{
using hl72vault::MoveResult;
using hl72vault::Store;

// Writes a 48 kHz stereo 24-bit WAV of `samples` frames, all at 0.25. ASSERT_* inside this void
// helper only returns from the helper, so a test that calls it keeps running after a failure.
void writeWav(const juce::File& file, int samples)
{
    auto stream = std::make_unique<juce::FileOutputStream>(file);
    ASSERT_TRUE(stream->openedOk());
    juce::WavAudioFormat wav;
    // On success the writer takes over the raw stream pointer, which is why release() follows only
    // after the null check below.
    std::unique_ptr<juce::AudioFormatWriter> writer(wav.createWriterFor(stream.get(), 48000.0, 2, 24, {}, 0));
    ASSERT_NE(writer, nullptr);
    // If createWriterFor had failed, the assert above returns first and the unique_ptr still
    // deletes the stream, so the stream is never freed twice or leaked.
    stream.release();
    juce::AudioBuffer<float> audio(2, samples);
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill(audio.getWritePointer(ch), 0.25f, samples);
    // The writer is destroyed when the helper returns, and that is when the WAV header gets its
    // final sizes.
    ASSERT_TRUE(writer->writeFromAudioSampleBuffer(audio, 0, samples));
}

// The entry `name` of `folder`, built by hand: the framework's getChildFile() would read "~x" as a
// home folder.
juce::File entry(const juce::File& folder, const juce::String& name)
{
    // Nothing is checked here, so callers pass single entry names only. A name containing "/"
    // would produce a deeper path.
    return juce::File::createFileWithoutCheckingPath(folder.getFullPathName() + "/" + name);
}

// A scratch folder of its own, deleted at the end.
struct Scratch
{
    // Asks for a name not yet present in the system temp folder, so a scratch folder left by an
    // earlier run is never reused.
    const juce::File folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                                  .getNonexistentChildFile("hl72-safe-files", {}, false);
    Scratch() { folder.createDirectory(); }
    // The destructor runs even when an ASSERT ends the test body early, so each test removes
    // everything it wrote.
    ~Scratch() { folder.deleteRecursively(); }
};
} // namespace

TEST(SafeFiles, ChildFileIsOneEntryOfItsFolderOrNothing)
{
    // The folder is never created. The cases compare paths only.
    const juce::File folder("/tmp/vault");
    const struct
    {
        const char* name;
        bool usable;
    } cases[] = {
        {"~x", true},   {"~", true},       {"~root", true},   {"\\", true},    {"...", true},
        {"a..b", true}, {".hidden", true}, {"~/x", false},    {"..", false},   {".", false},
        {"", false},    {"/", false},      {"a/../b", false}, {"../x", false}, {"x/", false},
    };
    // Usable names are checked on both the parent and the file name. A name that resolved to the
    // home folder or to a parent fails the first check even when its last part matches.
    for (const auto& c : cases)
    {
        const auto child = hl72vault::childFile(folder, c.name);
        if (c.usable)
        {
            EXPECT_EQ(child.getParentDirectory(), folder) << c.name;
            EXPECT_EQ(child.getFileName(), juce::String(c.name)) << c.name;
        }
        else
        {
            // An empty File is how childFile refuses, for example for "..", "~/x" or "a/../b".
            EXPECT_EQ(child, juce::File()) << c.name;
        }
    }
    // An empty folder refuses even a name that would be usable elsewhere.
    EXPECT_EQ(hl72vault::childFile({}, "x"), juce::File());
}

TEST(SafeFiles, MovesNeverReplaceWhatAlreadyHasTheName)
{
    Scratch scratch;
    const auto& dir = scratch.folder;
    using Move = std::function<MoveResult(const juce::File&, const juce::File&)>;
    // Both strategies go through one std::function type, so the same checks run on each in turn.
    const std::pair<const char*, Move> strategies[] = {{"no-replace rename", hl72vault::moveWithoutReplacing},
                                                       {"link and unlink", hl72vault::moveByLinking}};
    for (const auto& [label, move] : strategies)
    {
        SCOPED_TRACE(label);
        const auto source = dir.getChildFile("source.wav");
        const auto target = dir.getChildFile("target.wav");
        const auto folder = dir.getChildFile("folder.wav");
        ASSERT_TRUE(source.replaceWithText("mine"));
        ASSERT_TRUE(target.replaceWithText("theirs"));
        ASSERT_TRUE(folder.createDirectory().wasOk());

        // A regular file and a directory both count as taken. Neither is replaced, and the source
        // stays where it was with its text.
        EXPECT_EQ(move(source, target), MoveResult::nameTaken);
        EXPECT_EQ(move(source, folder), MoveResult::nameTaken);
        EXPECT_EQ(target.loadFileAsString(), "theirs");
        EXPECT_TRUE(folder.isDirectory());
        EXPECT_EQ(source.loadFileAsString(), "mine");

        // Built with childFile because getChildFile would send "~free.wav" to the home folder.
        const auto free = hl72vault::childFile(dir, "~free.wav");
        EXPECT_EQ(move(source, free), MoveResult::moved);
        EXPECT_FALSE(source.exists());
        EXPECT_EQ(free.loadFileAsString(), "mine");
        // The source was moved away one line earlier, so this is reported as failed, which is
        // different from nameTaken.
        EXPECT_EQ(move(source, dir.getChildFile("other.wav")), MoveResult::failed); // source gone

        // Emptying the folder gives the second strategy the same starting state as the first.
        dir.deleteRecursively();
        dir.createDirectory();
    }

    // A taken name gives the next numbered one, counting on from a number the name already has.
    const auto take = dir.getChildFile("take.wav");
    // Worked example: "take.wav" and "take(2).wav" are taken, so moving onto "take.wav" tries
    // "take(2).wav" and then lands on "take(3).wav". "x(4).wav" is taken, so it goes on to
    // "x(5).wav".
    for (const char* name : {"take.wav", "take(2).wav", "x(4).wav"})
        dir.getChildFile(name).replaceWithText("older");
    const auto moving = dir.getChildFile("moving");
    // The move consumes the source file each time, so it is rewritten before every call.
    moving.replaceWithText("new");
    EXPECT_EQ(hl72vault::moveToFreeName(moving, take), dir.getChildFile("take(3).wav"));
    moving.replaceWithText("new");
    EXPECT_EQ(hl72vault::moveToFreeName(moving, dir.getChildFile("x(4).wav")), dir.getChildFile("x(5).wav"));
    // The file that already held the name keeps its old content.
    EXPECT_EQ(dir.getChildFile("take.wav").loadFileAsString(), "older");
}

// Writers filing files under one name at the same instant, as two hosts recording into one vault do:
// every file survives under a name of its own.
TEST(SafeFiles, MovesRacingForOneNameKeepEveryFile)
{
    Scratch scratch;
    const auto& dir = scratch.folder;
    // 4 threads times 300 rounds gives 1200 files, each with its own content "t/round".
    constexpr int kThreads = 4, kRounds = 300;
    std::atomic<int> arrivals{0};
    std::atomic<int> lost{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(
            [&, t]
            {
                for (int round = 0; round < kRounds; ++round)
                {
                    // The per-thread source names carry no ".wav", so the final "*.wav" listing
                    // sees only the files that were moved.
                    const auto file = dir.getChildFile(".in-" + juce::String(t) + "-" + juce::String(round));
                    file.replaceWithText(juce::String(t) + "/" + juce::String(round));
                    arrivals.fetch_add(1);
                    // arrivals is never reset, so round r waits until (r+1)*4 files exist. For
                    // example, round 0 waits for 4 and round 2 waits for 12. A fast thread can
                    // write its next file early, but it cannot move it until every thread has
                    // reached that round.
                    while (arrivals.load() < (round + 1) * kThreads) // all threads start the round together
                        std::this_thread::yield();
                    // An empty File back from moveToFreeName means the file found no name, and it
                    // is counted as lost.
                    if (hl72vault::moveToFreeName(
                            file, dir.getChildFile("take " + juce::String(round) + ".wav")) == juce::File())
                        lost.fetch_add(1);
                }
            });
    for (auto& thread : threads)
        thread.join();

    EXPECT_EQ(lost.load(), 0);
    std::set<juce::String> contents;
    for (const auto& file : dir.findChildFiles(juce::File::findFiles, false, "*.wav"))
        contents.insert(file.loadFileAsString());
    // Since contents are distinct, 1200 distinct strings among the .wav files means no file
    // overwrote another.
    EXPECT_EQ(contents.size(), static_cast<size_t>(kThreads * kRounds));
}

// Names that the framework's path building would read as a home folder, a parent or a sub-folder:
// whatever a take is called, its renders, exports and archived copy stay in their folders, and a
// name that cannot be a file fails without writing anywhere. The working directory and the home
// folder are watched because a wrongly relative path lands in the first and "~/..." in the second.
class TakeNames : public ::testing::Test
{
protected:
    // If the temporary tree could not be built, every test of the fixture stops here.
    void SetUp() override { ASSERT_TRUE(temp.ready()); }

    // Everything written outside the vault and the export folder.
    juce::StringArray strayFiles() const
    {
        // filesBelow yields paths relative to temp.root. Anything not under the vault folder or
        // "exports/", such as the watched working directory or home folder, counts as stray.
        juce::StringArray stray;
        for (const auto& path : hl72test::filesBelow(temp.root))
            if (!path.startsWith("Hushlock 72 Vault/") && !path.startsWith("exports/"))
                stray.add(path);
        return stray;
    }

    // Members are built in declaration order, so temp must come before the references and folders
    // taken from it. Destruction runs in reverse, so the store goes first and the working
    // directory is restored before the temporary tree is removed.
    hl72test::TempVault temp{"hl72-take-names"};
    const juce::File& vault = temp.vault;
    const juce::File exports = temp.root.getChildFile("exports");
    hl72test::ScopedWorkingDirectory cwd{temp.root.getChildFile("cwd")};
    Store store;
};

TEST_F(TakeNames, TakesCalledAnythingStayInTheirFolders)
{
    const char* const names[] = {"~x", "~", "~root", "~~", "\\", "a\\b", "a..b", "x.."};
    for (const auto* name : names)
        writeWav(entry(vault, juce::String(name) + ".wav"), 480);
    store.rescan();
    // Every odd name is listed as a take, none dropped or merged.
    ASSERT_EQ(store.size(), static_cast<int>(std::size(names)));

    for (int row = 0; row < store.size(); ++row)
    {
        const auto name = store.item(row)->name;
        SCOPED_TRACE(name);
        juce::String error;
        // The first export copies the take under its own name.
        ASSERT_TRUE(hl72vault::exportItem(store, row, exports, error)) << error;
        EXPECT_TRUE(entry(exports, name + ".wav").existsAsFile());

        // A nonzero trim gives the take an edit, so fileForHandoff renders into the vault's
        // "Edits" folder with an "_edit" suffix.
        store.item(row)->trimStart = 0.5f;
        const auto render = hl72vault::fileForHandoff(store, row, error);
        EXPECT_EQ(render, entry(vault.getChildFile("Edits"), name + "_edit.wav")) << error;
        EXPECT_TRUE(render.existsAsFile());
        // The second export of the same row finds name.wav already in exports and uses name(2).wav
        // instead.
        ASSERT_TRUE(hl72vault::exportItem(store, row, exports, error)) << error;
        EXPECT_TRUE(entry(exports, name + "(2).wav").existsAsFile());
    }

    int moved = 0;
    juce::String error;
    ASSERT_TRUE(store.clearVault(Store::ClearMode::archive, moved, error)) << error;
    EXPECT_EQ(moved, static_cast<int>(std::size(names)));
    // The "Archive *" pattern leaves out the "Edits" folder, so exactly one archive folder means
    // every take went into the same one.
    const auto archives = vault.findChildFiles(juce::File::findDirectories, false, "Archive *");
    ASSERT_EQ(archives.size(), 1);
    for (const auto* name : names)
        EXPECT_TRUE(entry(archives[0], juce::String(name) + ".wav").existsAsFile()) << name;

    EXPECT_EQ(strayFiles(), juce::StringArray()) << strayFiles().joinIntoString(", ");
}

TEST_F(TakeNames, NamesThatCannotBeAFileFailWithoutWritingAnything)
{
    // One real take on disk. Its in-memory name is then replaced with one that cannot be a file.
    const auto file = vault.getChildFile("Hushlock_72_001_WET.wav");
    writeWav(file, 480);
    for (const char* name : {"a/../b", "/", "~/x", "../x", "x/"})
    {
        SCOPED_TRACE(name);
        // Each rescan rebuilds the row from disk, undoing the name and fade set in the previous
        // round.
        store.rescan();
        ASSERT_EQ(store.size(), 1);
        store.item(0)->name = name; // not a name a take on disk can have

        juce::String error;
        EXPECT_FALSE(hl72vault::exportItem(store, 0, exports, error));
        EXPECT_EQ(error, juce::String(juce::CharPointer_UTF8(
                             "Copy failed \xe2\x80\x94 check the folder permissions")));

        // A fade makes the take count as edited, so fileForHandoff must render, and the refusal
        // comes when it opens the render file.
        store.item(0)->fadeIn = 0.5f;
        EXPECT_EQ(hl72vault::fileForHandoff(store, 0, error), juce::File());
        EXPECT_EQ(error, "Could not open the render file");
    }
    // The refused operations left the real take in place, and nothing reached the export folder.
    EXPECT_TRUE(file.existsAsFile());
    EXPECT_EQ(strayFiles(), juce::StringArray()) << strayFiles().joinIntoString(", ");
    EXPECT_EQ(hl72test::filesBelow(exports), juce::StringArray());
}
