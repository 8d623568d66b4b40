/*
 * Tests how a vault take is handed off, rendered and exported. writeTake() writes WAV takes whose
 * samples come from sample24(), so decode() can compare every rendered sample against a value
 * computed from its frame and channel. The fixture lists takes in a Store; edit() sets trim and
 * fade fractions on one row, and fileForHandoff, exportItem, exportAll, exportSelected and
 * dragFileFor are then checked for the file they return, the text they report and what they leave
 * on disk. The last group covers where exports go, as read from and written to a ValueTree state,
 * and opening the vault folder.
 */
#include "support/TempVault.h"
#include "support/Soxi.h"
#include "vault/Export.h"
#include "vault/Handoff.h"
#include "vault/Store.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace
{
using hl72vault::Item;
using hl72vault::Store;

// Built from UTF-8 bytes so the juce::String holds the same characters as the error the export
// reports.
const juce::String kCopyFailed =
    juce::CharPointer_UTF8("Copy failed \xe2\x80\x94 check the folder permissions");

// A distinct full-range 24-bit value for every frame and channel, extremes included.
int sample24(juce::int64 frame, int channel)
{
    // Unsigned arithmetic wraps modulo 2^32, giving a different value per frame and channel
    // without overflow.
    const auto mixed =
        static_cast<std::uint32_t>(frame) * 2654435761u + static_cast<std::uint32_t>(channel) * 40503u;
    // The top 24 bits give 0..16777215; subtracting 8388608 (2^23) yields the signed 24-bit range
    // -8388608..8388607.
    return static_cast<int>(mixed >> 8) - 8388608;
}

enum class Format
{
    stereo24,
    mono24,
    stereoFloat
};

// A take whose frames hold sample24() values (a float take holds them divided by 2^23, exactly).
void writeTake(const juce::File& file, juce::int64 frames, double rate, Format format = Format::stereo24)
{
    // Deleted first because a juce::FileOutputStream writes after any existing content, which
    // would leave old bytes ahead of the new WAV.
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream>(file);
    ASSERT_TRUE(stream->openedOk());
    const unsigned int channels = format == Format::mono24 ? 1 : 2;
    const int bits = format == Format::stereoFloat ? 32 : 24;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer(
        wav.createWriterFor(stream.get(), rate, channels, bits, {}, 0));
    ASSERT_NE(writer, nullptr);
    // The writer takes ownership of the stream only once it is created, so release happens only
    // after the null check; a failed assert before that lets unique_ptr free the stream.
    stream.release();

    constexpr int block = 4096;
    // Planar layout: channel 0 fills [0, block) and channel 1 fills [block, 2 * block).
    std::vector<int> ints(2 * block);
    juce::AudioBuffer<float> floats(2, block);
    for (juce::int64 done = 0; done < frames; done += block)
    {
        // The last block may be short, e.g. 4800 frames are written as 4096 then 704.
        const int count = static_cast<int>(std::min<juce::int64>(block, frames - done));
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < count; ++i)
            {
                const int v = sample24(done + i, ch);
                // Shifted left by 8 so the 24-bit value sits in the high bits of the int samples
                // passed to the writer.
                ints[static_cast<size_t>(ch * block + i)] = v * 256;
                // v / 2^23 is exact in float, so a float take decodes back to the same integer.
                floats.setSample(ch, i, static_cast<float>(v) / 8388608.0f);
            }
        if (format == Format::stereoFloat)
            ASSERT_TRUE(writer->writeFromAudioSampleBuffer(floats, 0, count));
        else
        {
            // The null pointer ends the channel list; both channels are always filled even for a
            // mono writer.
            const int* data[3] = {ints.data(), ints.data() + block, nullptr};
            ASSERT_TRUE(writer->write(data, count));
        }
    }
}

struct Decoded
{
    double rate = 0.0;
    unsigned int bits = 0, channels = 0;
    bool isFloat = true;
    std::vector<int> left, right; // 24-bit values
};

Decoded decode(const juce::File& file)
{
    Decoded result;
    juce::WavAudioFormat wav;
    auto stream = std::make_unique<juce::FileInputStream>(file);
    if (!stream->openedOk())
        return result;
    // Ownership of the stream passes to the reader, which also deletes it if opening fails.
    std::unique_ptr<juce::AudioFormatReader> reader(wav.createReaderFor(stream.release(), true));
    if (reader == nullptr)
        return result;
    result.rate = reader->sampleRate;
    result.bits = reader->bitsPerSample;
    result.channels = reader->numChannels;
    result.isFloat = reader->usesFloatingPointData;
    const auto n = static_cast<size_t>(reader->lengthInSamples);
    result.left.resize(n);
    result.right.resize(n);
    int* dest[2] = {result.left.data(), result.right.data()};
    if (n > 0)
        reader->read(dest, 2, 0, static_cast<int>(n), true);
    for (auto* channel : {&result.left, &result.right})
        for (auto& v : *channel)
            v /= 256;
    return result;
}

juce::MemoryBlock bytesOf(const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData(block);
    return block;
}

// A file's bytes in a form that compares safely when empty (comparing two empty MemoryBlocks passes
// null pointers to memcmp).
std::vector<char> contentOf(const juce::File& file)
{
    const auto block = bytesOf(file);
    const auto* data = static_cast<const char*>(block.getData());
    return block.getSize() == 0 ? std::vector<char>() : std::vector<char>(data, data + block.getSize());
}

// Top-level names only, hidden entries skipped, sorted so comparisons do not depend on listing
// order.
juce::StringArray namesIn(const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& entry :
         folder.findChildFiles(juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, false,
                               "*", juce::File::FollowSymlinks::no))
        names.add(entry.getFileName());
    names.sort(false);
    return names;
}

int entriesIn(const juce::File& folder) // hidden ones included
{
    // Counts files and folders directly inside, so a hidden temporary left behind would raise the
    // count.
    return folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories, "*");
}

class HandoffExport : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // temp must have made its root, vault and home folders before anything else runs.
        ASSERT_TRUE(temp.ready());
        // exports is only named; tests check whether exporting creates it.
        exports = root.getChildFile("exports");
    }

    void TearDown() override
    {
    }

    // Writes takes (the first named is the newest, at the top of the list) and lists them.
    void takes(const std::vector<juce::String>& names, juce::int64 frames = 4800, double rate = 48000.0)
    {
        // Each later name is one minute older, so the first name lists first in the store.
        const auto now = juce::Time::currentTimeMillis();
        for (size_t i = 0; i < names.size(); ++i)
        {
            const auto file = vault.getChildFile(names[i] + ".wav");
            writeTake(file, frames, rate);
            file.setLastModificationTime(juce::Time(now - static_cast<juce::int64>(i) * 60000));
        }
        store.rescan();
        ASSERT_EQ(store.size(), static_cast<int>(names.size()));
    }

    // Writes the fractions straight into the store's item, exactly as an editor would before a
    // handoff.
    void edit(int row, float trimStart, float trimEnd, float fadeIn = 0.0f, float fadeOut = 0.0f)
    {
        auto* item = store.item(row);
        ASSERT_NE(item, nullptr);
        item->trimStart = trimStart;
        item->trimEnd = trimEnd;
        item->fadeIn = fadeIn;
        item->fadeOut = fadeOut;
    }

    // Declared before the references below, which bind to its members.
    hl72test::TempVault temp{"hl72-handoff-test"};
    const juce::File &root = temp.root, &vault = temp.vault, &home = temp.home;
    juce::File exports;
    Store store;
};

// ---------------------------------------------------------------------------------------------------
// Rendering

struct RenderCase
{
    const char* label;
    Format format;
    juce::int64 frames;
    double rate;
    float trimStart, trimEnd, fadeIn, fadeOut;
    // Where the render should start in the take and how many frames it should hold.
    juce::int64 expectedStart, expectedLength;
};

TEST_F(HandoffExport, RendersTheTrimRegionWithFadesSampleExactly)
{
    // E.g. 0.25 to 0.75 of 48000 frames starts at 12000 and spans 24000. Lengths follow the float
    // fractions, so two are one short of the decimal product (38399, 127499). A region under 64
    // frames grows to 64, but only to the take's end: from frame 980 of 1000 just 20 remain.
    const RenderCase cases[] = {
        {"half of a second, no fades", Format::stereo24, 48000, 48000.0, 0.25f, 0.75f, 0.0f, 0.0f, 12000,
         24000},
        {"trim with both fades", Format::stereo24, 48000, 44100.0, 0.1f, 0.9f, 0.1f, 0.2f, 4800, 38399},
        {"fades only, overlapping", Format::stereo24, 9000, 48000.0, 0.0f, 1.0f, 0.6f, 0.7f, 0, 9000},
        {"fades across work chunks", Format::stereo24, 150000, 48000.0, 0.1f, 0.95f, 0.6f, 0.3f, 15000,
         127499},
        {"region under 64 samples", Format::stereo24, 48000, 48000.0, 0.5f, 0.5001f, 0.0f, 0.0f, 24000, 64},
        {"short region at the end", Format::stereo24, 1000, 48000.0, 0.98f, 0.99f, 0.0f, 0.5f, 980, 20},
        {"mono take", Format::mono24, 6000, 48000.0, 0.2f, 0.8f, 0.25f, 0.25f, 1200, 3600},
        {"float take", Format::stereoFloat, 6000, 96000.0, 0.2f, 0.8f, 0.25f, 0.25f, 1200, 3600},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        const auto file = vault.getChildFile("Take.wav");
        writeTake(file, c.frames, c.rate, c.format);
        // Rewriting Take.wav each case needs a rescan so the store reflects the new file.
        store.rescan();
        ASSERT_EQ(store.size(), 1);
        edit(0, c.trimStart, c.trimEnd, c.fadeIn, c.fadeOut);

        juce::String error;
        const auto rendered = hl72vault::fileForHandoff(store, 0, error);
        // Renders go to Edits/<take name>_edit.wav in the vault.
        ASSERT_EQ(rendered, vault.getChildFile("Edits").getChildFile("Take_edit.wav")) << error;
        EXPECT_TRUE(error.isEmpty());

        const auto out = decode(rendered);
        // Every render is stereo 24-bit integer at the take's rate, whatever the take's channels
        // or sample format.
        EXPECT_EQ(out.rate, c.rate);
        EXPECT_EQ(out.channels, 2u);
        EXPECT_EQ(out.bits, 24u);
        EXPECT_FALSE(out.isFloat);
        ASSERT_EQ(static_cast<juce::int64>(out.left.size()), c.expectedLength);

        const auto n = c.expectedLength;
        // Fade lengths are fractions of the rendered length, truncated; e.g. 0.1 of 38399 frames
        // is 3839.
        const auto fi = static_cast<juce::int64>(static_cast<double>(c.fadeIn) * static_cast<double>(n));
        const auto fo = static_cast<juce::int64>(static_cast<double>(c.fadeOut) * static_cast<double>(n));
        int mismatches = 0;
        for (juce::int64 pos = 0; pos < n && mismatches < 5; ++pos)
        {
            // Fade-in rises as (pos + 1) / fi and fade-out falls as (n - pos) / fo; where they
            // overlap the gains multiply.
            const double fadeInGain = pos < fi ? static_cast<double>(pos + 1) / static_cast<double>(fi) : 1.0;
            const double fadeOutGain =
                n - pos <= fo ? static_cast<double>(n - pos) / static_cast<double>(fo) : 1.0;
            const double gain = fadeInGain * fadeOutGain;
            for (int ch = 0; ch < 2; ++ch)
            {
                // A mono take's one channel is expected on both output channels.
                const int source = sample24(c.expectedStart + pos, c.format == Format::mono24 ? 0 : ch);
                // Unity-gain samples must equal the source exactly; only faded ones are rounded.
                const int expected = gain < 1.0 ? static_cast<int>(std::lround(source * gain)) : source;
                const int actual = (ch == 0 ? out.left : out.right)[static_cast<size_t>(pos)];
                if (actual != expected)
                {
                    ++mismatches;
                    ADD_FAILURE() << "sample " << pos << " channel " << ch << ": " << actual
                                  << " != " << expected;
                }
            }
        }

        // The fades meet the region's ends: 1/fi on the first sample, 1/fo on the last.
        if (fi > 0 && fo < n)
        {
            EXPECT_EQ(out.left.front(),
                      static_cast<int>(std::lround(sample24(c.expectedStart, 0) / static_cast<double>(fi))));
        }
        // fi < n likewise keeps the fade-in off the last sample.
        if (fo > 0 && fi < n)
        {
            EXPECT_EQ(out.left.back(), static_cast<int>(std::lround(sample24(c.expectedStart + n - 1, 0) /
                                                                    static_cast<double>(fo))));
        }
    }
}

TEST_F(HandoffExport, UneditedTakeIsHandedOffItselfAndNothingIsRendered)
{
    takes({"Hushlock_72_001_WET"});
    // All four values are close enough to unedited that the take counts as unedited.
    edit(0, 0.0004f, 0.9996f, 0.0004f, 0.0004f); // under the edit threshold everywhere

    juce::String error;
    EXPECT_EQ(hl72vault::fileForHandoff(store, 0, error), store.item(0)->file);
    EXPECT_TRUE(error.isEmpty());
    // Handing off the take itself must not even create the Edits folder.
    EXPECT_FALSE(vault.getChildFile("Edits").exists());
}

TEST_F(HandoffExport, RenderIsRedoneWithTheCurrentEditsAndLeavesNoTemporaryFiles)
{
    takes({"Hushlock_72_001_WET"});
    juce::String error;

    edit(0, 0.5f, 1.0f);
    // 0.5 to 1.0 of 4800 frames renders 2400.
    const auto first = hl72vault::fileForHandoff(store, 0, error);
    ASSERT_NE(first, juce::File()) << error;
    EXPECT_EQ(decode(first).left.size(), 2400u);

    // 0 to 0.25 renders 1200 frames with a 600-frame fade-in, so the first sample is the source
    // divided by 600.
    edit(0, 0.0f, 0.25f, 0.5f);
    const auto second = hl72vault::fileForHandoff(store, 0, error);
    ASSERT_EQ(second, first) << error;
    const auto out = decode(second);
    ASSERT_EQ(out.left.size(), 1200u);
    EXPECT_EQ(out.left[0], static_cast<int>(std::lround(sample24(0, 0) / 600.0)));
    // The new render replaced the old one at the same path, with no temporary left beside it.
    EXPECT_EQ(entriesIn(vault.getChildFile("Edits")), 1);
}

// What an edited take reports when its render cannot be made; the take and the list never change.
TEST_F(HandoffExport, RenderFailuresGiveTheirErrorTexts)
{
    struct Fault
    {
        const char* label;
        std::function<void(const juce::File& take)> make;
        const char* error;
    };
    // Faults of the take itself and faults of the render's destination; each entry pairs a fault
    // with its expected error text.
    const juce::File edits = vault.getChildFile("Edits");
    const Fault faults[] = {
        {"take deleted from disk", [](const juce::File& take) { take.deleteFile(); },
         "Capture file is missing on disk"},
        {"take replaced by a folder",
         [](const juce::File& take)
         {
             take.deleteFile();
             take.createDirectory();
         },
         "Capture file is missing on disk"},
        {"text file named .wav", [](const juce::File& take) { take.replaceWithText("not audio at all\n"); },
         "Capture file could not be read"},
        {"empty file",
         [](const juce::File& take)
         {
             take.deleteFile();
             take.create();
         },
         "Capture file could not be read"},
        {"WAV cut inside its header",
         [](const juce::File& take)
         {
             auto bytes = bytesOf(take);
             take.replaceWithData(bytes.getData(), 30);
         },
         "Capture file could not be read"},
        {"a file where the Edits folder goes", [edits](const juce::File&) { edits.replaceWithText("x"); },
         "Could not open the render file"},
        {"a folder where the render goes",
         [edits](const juce::File&) { edits.getChildFile("Hushlock_72_001_WET_edit.wav").createDirectory(); },
         "Could not open the render file"},
    };

    for (const auto& fault : faults)
    {
        SCOPED_TRACE(fault.label);
        vault.deleteRecursively();
        ASSERT_TRUE(vault.createDirectory().wasOk());
        // Two takes, so that row 2 is just past the end for the out-of-range checks.
        takes({"Hushlock_72_001_WET", "Hushlock_72_000_OUT"});
        const auto take = store.item(0)->file;
        edit(0, 0.1f, 0.9f, 0.1f, 0.1f);
        fault.make(take);
        // Captured after the fault, so the comparison checks that the handoff call itself leaves
        // the take alone.
        const auto before = contentOf(take);

        juce::String error;
        EXPECT_EQ(hl72vault::fileForHandoff(store, 0, error), juce::File());
        EXPECT_EQ(error, juce::String(fault.error));
        EXPECT_EQ(contentOf(take), before);
        EXPECT_EQ(store.size(), 2);
        EXPECT_EQ(store.item(0)->file, take);
        if (edits.isDirectory())
        {
            EXPECT_FALSE(edits.getChildFile("Hushlock_72_001_WET_edit.wav").existsAsFile());
            // The limit allows for the folder a fault put in the render's place.
            EXPECT_LE(entriesIn(edits), 1); // at most the folder that was in the way; no temporary left
        }

        error.clear();
        // A row past the end and a negative row both report no selection.
        EXPECT_EQ(hl72vault::fileForHandoff(store, 2, error), juce::File());
        EXPECT_EQ(error, "No capture selected");
        EXPECT_EQ(hl72vault::fileForHandoff(store, -1, error), juce::File());
        EXPECT_EQ(error, "No capture selected");
    }
}

// A write that fails part-way (here the file-size limit standing in for a full disk) deletes the
// partial render and keeps the previous render whole.
TEST_F(HandoffExport, FailedRenderWriteKeepsThePreviousRender)
{
    // 200000 frames; the first render, 0 to 0.1, holds 20000 stereo 24-bit frames, about 120 KB,
    // under the 256 KB limit set later.
    takes({"Hushlock_72_001_WET"}, 200000);
    juce::String error;
    edit(0, 0.0f, 0.1f);
    const auto render = hl72vault::fileForHandoff(store, 0, error);
    ASSERT_NE(render, juce::File()) << error;
    const auto previous = contentOf(render);

    edit(0, 0.0f, 1.0f, 0.1f); // about 1.2 MB to write
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // SIGXFSZ is ignored so an oversized write fails with an error instead of killing the test
    // process.
    auto* const oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    limited.rlim_cur = 256 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    // The full 200000 frames need about 1.2 MB, so this write must fail part-way.
    const auto result = hl72vault::fileForHandoff(store, 0, error);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(result, juce::File());
    EXPECT_EQ(error, "Render write failed (disk full?)");
    // The previous render must still be whole, and the single entry in Edits shows the partial
    // file was removed.
    EXPECT_EQ(contentOf(render), previous);
    EXPECT_EQ(entriesIn(vault.getChildFile("Edits")), 1);
}

TEST_F(HandoffExport, RenderReadsAsStereo24BitWavInOtherTools)
{
    const auto soxi = hl72test::findSoxi();
    if (soxi == juce::File())
        GTEST_SKIP() << "soxi is not installed";

    const auto file = vault.getChildFile("Take_OUT.wav");
    // 44100 mono frames; 0.25 to 0.75 renders 22050 stereo frames, which soxi should report as its
    // sample count.
    writeTake(file, 44100, 44100.0, Format::mono24);
    store.rescan();
    edit(0, 0.25f, 0.75f, 0.1f, 0.1f);
    juce::String error;
    const auto render = hl72vault::fileForHandoff(store, 0, error);
    ASSERT_NE(render, juce::File()) << error;

    auto ask = [&](const char* option) { return hl72test::askSoxi(soxi, option, render); };
    EXPECT_EQ(ask("-t"), "wav");
    EXPECT_EQ(ask("-r"), "44100");
    EXPECT_EQ(ask("-c"), "2");
    EXPECT_EQ(ask("-b"), "24");
    EXPECT_EQ(ask("-e"), "Signed Integer PCM");
    EXPECT_EQ(ask("-s"), "22050");
}

// ---------------------------------------------------------------------------------------------------
// Export

TEST_F(HandoffExport, ExportsCopyTheHandoffFileAndNeverOverwrite)
{
    takes({"Hushlock_72_002_WET", "Hushlock_72_001_OUT"});
    edit(1, 0.5f, 1.0f, 0.0f, 0.5f);
    // Two levels that do not exist yet; exportItem must create them.
    const auto nested = exports.getChildFile("a").getChildFile("b"); // missing: made on the way
    juce::String error;

    // An unedited take goes out byte for byte under its own name.
    ASSERT_TRUE(hl72vault::exportItem(store, 0, nested, error)) << error;
    const auto first = nested.getChildFile("Hushlock_72_002_WET.wav");
    EXPECT_EQ(contentOf(first), contentOf(store.item(0)->file));

    // Again: the numbered sibling, the first copy untouched.
    first.replaceWithText("the earlier export");
    // Computed before exporting, so it names the file the second export is expected to take.
    const auto sibling = first.getNonexistentSibling();
    ASSERT_TRUE(hl72vault::exportItem(store, 0, nested, error)) << error;
    EXPECT_EQ(first.loadFileAsString(), "the earlier export");
    EXPECT_EQ(contentOf(sibling), contentOf(store.item(0)->file));

    // An edited take goes out as its render; a folder already holding its name is left alone.
    const auto blocker = nested.getChildFile("Hushlock_72_001_OUT.wav");
    ASSERT_TRUE(blocker.createDirectory().wasOk());
    // The export must skip the folder holding the take's name and use the next free sibling name.
    const auto next = blocker.getNonexistentSibling();
    ASSERT_TRUE(hl72vault::exportItem(store, 1, nested, error)) << error;
    EXPECT_TRUE(blocker.isDirectory());
    const auto render = vault.getChildFile("Edits").getChildFile("Hushlock_72_001_OUT_edit.wav");
    EXPECT_EQ(decode(render).left.size(), 2400u);
    EXPECT_EQ(contentOf(next), contentOf(render));

    // The first copy, its numbered sibling, the blocking folder and the render's copy.
    EXPECT_EQ(entriesIn(nested), 4); // two copies, the folder and the render's copy; no hidden temporaries
}

TEST_F(HandoffExport, ExportFailuresGiveTheirErrorTexts)
{
    takes({"Hushlock_72_001_WET"});
    juce::String error;

    // Row 1 is out of range with one take; the export folder must not be created for a failing
    // row.
    EXPECT_FALSE(hl72vault::exportItem(store, 1, exports, error));
    EXPECT_EQ(error, "No capture selected");
    EXPECT_FALSE(exports.exists()); // the row is checked first

    const auto fileInTheWay = root.getChildFile("not a folder");
    fileInTheWay.replaceWithText("x");
    // A file as the export folder, or as one of its parents, fails before anything is written into
    // it.
    EXPECT_FALSE(hl72vault::exportItem(store, 0, fileInTheWay, error));
    EXPECT_EQ(error, "Export folder is missing or not writable");
    EXPECT_FALSE(hl72vault::exportItem(store, 0, fileInTheWay.getChildFile("below"), error));
    EXPECT_EQ(error, "Export folder is missing or not writable");
    EXPECT_EQ(fileInTheWay.loadFileAsString(), "x");

    // The render's own error is the export's error.
    edit(0, 0.2f, 0.8f);
    // Breaks the take after editing, so the render fails and its text is reported unchanged.
    store.item(0)->file.replaceWithText("not audio");
    EXPECT_FALSE(hl72vault::exportItem(store, 0, exports, error));
    EXPECT_EQ(error, "Capture file could not be read");
    EXPECT_EQ(entriesIn(exports), 0);

    // An unedited take that has gone from disk: its copy fails.
    edit(0, 0.0f, 1.0f);
    const auto take = store.item(0)->file;
    const auto bytes = bytesOf(take);
    take.deleteFile();
    EXPECT_FALSE(hl72vault::exportItem(store, 0, exports, error));
    EXPECT_EQ(error, kCopyFailed);
    EXPECT_EQ(entriesIn(exports), 0);
    // The take is restored for the checks that follow.
    take.replaceWithData(bytes.getData(), bytes.getSize());

    // A folder nobody may write into, not even root.
    const juce::File proc("/proc");
    // Checked only where /proc exists.
    if (proc.isDirectory())
    {
        EXPECT_FALSE(hl72vault::exportItem(store, 0, proc, error));
        EXPECT_EQ(error, kCopyFailed);
    }
}

TEST_F(HandoffExport, ExportActionsCountAndReport)
{
    // No takes at all.
    auto report = hl72vault::exportAll(store, exports);
    EXPECT_EQ(report.exported, 0);
    EXPECT_EQ(report.status, "EXPORTED 0 FILES");

    takes({"Hushlock_72_003_WET", "Hushlock_72_002_WET", "Hushlock_72_001_WET"});
    report = hl72vault::exportAll(store, exports);
    EXPECT_EQ(report.exported, 3);
    EXPECT_EQ(report.status, "EXPORTED 3 FILES");
    EXPECT_EQ(namesIn(exports).size(), 3);

    // The second of three fails: one more file, and the failure is shown.
    const auto more = root.getChildFile("more");
    edit(1, 0.1f, 0.9f);
    store.item(1)->file.replaceWithText("broken");
    // Row 1 fails, so only row 0 is exported and row 2 is never tried: exportAll stops at the
    // first failure.
    report = hl72vault::exportAll(store, more);
    EXPECT_EQ(report.exported, 1);
    EXPECT_EQ(report.status, "CAPTURE FILE COULD NOT BE READ");
    EXPECT_EQ(namesIn(more), juce::StringArray{"Hushlock_72_003_WET.wav"});

    report = hl72vault::exportSelected(store, 0, more);
    EXPECT_EQ(report.exported, 1);
    // exportSelected says FILE for one export; exportAll below still says FILES.
    EXPECT_EQ(report.status, "EXPORTED 1 FILE");
    report = hl72vault::exportSelected(store, -1, more);
    EXPECT_EQ(report.exported, 0);
    EXPECT_EQ(report.status, "NO CAPTURE SELECTED");
    report = hl72vault::exportSelected(store, 0, juce::File("/proc"));
    EXPECT_EQ(report.status, kCopyFailed.toUpperCase());

    // One take: the count still says FILES.
    store.item(1)->file.deleteFile();
    store.item(2)->file.deleteFile();
    store.rescan();
    report = hl72vault::exportAll(store, root.getChildFile("one"));
    EXPECT_EQ(report.status, "EXPORTED 1 FILES");
}

TEST_F(HandoffExport, DragFileIsTheHandoffFileOrShowsTheError)
{
    takes({"Hushlock_72_002_WET", "Hushlock_72_001_WET"});
    edit(1, 0.0f, 0.5f);
    juce::String status = "untouched";

    // An unedited row gives the take itself, an edited one its render; neither success changes the
    // status.
    EXPECT_EQ(hl72vault::dragFileFor(store, 0, status), store.item(0)->file);
    EXPECT_EQ(hl72vault::dragFileFor(store, 1, status),
              vault.getChildFile("Edits").getChildFile("Hushlock_72_001_WET_edit.wav"));
    EXPECT_EQ(status, "untouched");

    // On failure the status gets the error's upper-case text.
    EXPECT_EQ(hl72vault::dragFileFor(store, -1, status), juce::File());
    EXPECT_EQ(status, "NO CAPTURE SELECTED");
}

// ---------------------------------------------------------------------------------------------------
// Export folder setting and folder actions

TEST_F(HandoffExport, ExportFolderComesFromTheStateOrFallsBackToTheDefault)
{
    const auto defaultFolder =
        home.getChildFile("Documents").getChildFile("Quiet Lantern").getChildFile("Hushlock 72 Exports");
    EXPECT_EQ(hl72vault::defaultExportFolder(), defaultFolder);

    juce::ValueTree state("PARAMS");
    // An unset property falls back to the default folder.
    EXPECT_EQ(hl72vault::vaultExportFolder(state), defaultFolder); // never set

    const struct
    {
        juce::var stored;
        // Empty, relative and non-string values all fall back to the default; an absolute path is
        // used as stored, and "~/" resolves against home.
        juce::File expected;
    } cases[] = {
        {"", defaultFolder},
        {"relative/folder", defaultFolder},
        {"Exports", defaultFolder},
        {42, defaultFolder},
        {"/srv/exports", juce::File("/srv/exports")},
        {"~/Bounces", home.getChildFile("Bounces")},
    };
    for (const auto& c : cases)
    {
        state.setProperty("vaultExportDir", c.stored, nullptr);
        EXPECT_EQ(hl72vault::vaultExportFolder(state), c.expected) << c.stored.toString();
    }
}

TEST_F(HandoffExport, ChosenFolderIsStoredOnlyWhenItIsAFolder)
{
    juce::ValueTree state("PARAMS");
    state.setProperty("vaultExportDir", "/before", nullptr);

    // An empty File is a cancelled chooser; it, a missing path and a plain file each return "" and
    // leave the stored path as it was.
    EXPECT_EQ(hl72vault::useChosenExportFolder(state, {}), ""); // cancelled
    EXPECT_EQ(hl72vault::useChosenExportFolder(state, root.getChildFile("missing")), "");
    const auto file = root.getChildFile("file.txt");
    file.replaceWithText("x");
    EXPECT_EQ(hl72vault::useChosenExportFolder(state, file), "");
    EXPECT_EQ(state.getProperty("vaultExportDir").toString(), "/before");

    // A real folder is stored as its full path and is what vaultExportFolder then returns.
    EXPECT_EQ(hl72vault::useChosenExportFolder(state, home), "EXPORT FOLDER SET");
    EXPECT_EQ(state.getProperty("vaultExportDir").toString(), home.getFullPathName());
    EXPECT_EQ(hl72vault::vaultExportFolder(state), home);
}

TEST_F(HandoffExport, OpenVaultFolderMakesTheFolderAndShowsIt)
{
    vault.deleteRecursively();
    std::vector<juce::File> shown;
    // The callback receives the folder to show; it is called once, after the folder has been
    // created.
    hl72vault::openVaultFolder([&](const juce::File& folder) { shown.push_back(folder); });
    EXPECT_TRUE(vault.isDirectory());
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], vault);

    // A file in the folder's place: still shown, nothing deleted.
    vault.deleteRecursively();
    vault.replaceWithText("x");
    // With a file in the vault's place, the callback is still called and the file keeps its
    // content.
    hl72vault::openVaultFolder([&](const juce::File& folder) { shown.push_back(folder); });
    EXPECT_EQ(shown.size(), 2u);
    EXPECT_EQ(vault.loadFileAsString(), "x");
}
} // namespace
