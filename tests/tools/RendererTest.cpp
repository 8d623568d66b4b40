// Runs the command-line renderer as a user would and checks what it leaves on disk.

#include "engine/SimdClones.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <gtest/gtest.h>

namespace
{
// Result of one renderer run: the process exit code and everything it wrote to stdout and stderr
// together, or -1 with a message when the process never started.
struct Run
{
    int exitCode;
    juce::String output;
};

// The renderer with args; launcher (an emulator, say) runs it when given.
Run render(const juce::StringArray& args, const juce::StringArray& launcher = {})
{
    // The launcher's words come first, so with {"/usr/bin/qemu-x86_64", "-cpu", "Westmere"} the
    // command becomes the emulator, its options, the renderer path, then args.
    juce::StringArray command(launcher);
    command.add(HL72_RENDER_BIN);
    command.addArray(args);
    juce::ChildProcess process;
    if (!process.start(command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return {-1, "could not start " + juce::String(HL72_RENDER_BIN)};
    // Reads until both pipes close, so a renderer that writes a lot cannot block on a full pipe;
    // the wait after it is bounded at 60 s.
    const auto text = process.readAllProcessOutput();
    process.waitForProcessToFinish(60000);
    return {static_cast<int>(process.getExitCode()), text};
}

// Each test gets its own empty temporary folder, removed again afterwards, so file listings only
// ever see what that test and the renderer created.
class RendererTest : public ::testing::Test
{
protected:
    juce::File dir;

    void SetUp() override
    {
        // getNonexistentChildFile picks a fresh name if a folder with this name is still there
        // from an earlier run.
        dir = juce::File::getSpecialLocation(juce::File::tempDirectory)
                  .getNonexistentChildFile("hl72-render-test", "", false);
        ASSERT_TRUE(dir.createDirectory());
    }
    void TearDown() override { dir.deleteRecursively(); }

    // Writes a 440 Hz sine at half scale, identical on every channel, as a WAV of the given rate,
    // length and bit depth; the file is complete once the writer is destroyed on return.
    juce::File writeWav(const juce::String& name, int channels, double rate, int samples, int bits = 24)
    {
        const auto file = dir.getChildFile(name);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer(
            wav.createWriterFor(new juce::FileOutputStream(file), rate, static_cast<unsigned>(channels), bits, {}, 0));
        juce::AudioBuffer<float> b(channels, samples);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < samples; ++i)
                b.setSample(ch, i, 0.5f * std::sin(2.0f * juce::MathConstants<float>::pi * 440.0f * static_cast<float>(i) / static_cast<float>(rate)));
        writer->writeFromAudioSampleBuffer(b, 0, samples);
        return file;
    }

    // Returns null for anything that is not a readable WAV; the reader owns the stream and deletes
    // it if opening fails.
    static std::unique_ptr<juce::AudioFormatReader> open(const juce::File& f)
    {
        juce::WavAudioFormat wav;
        return std::unique_ptr<juce::AudioFormatReader>(wav.createReaderFor(f.createInputStream().release(), true));
    }

    // Every file in the folder, hidden ones included: a failed render must leave nothing behind.
    juce::StringArray filesInDir() const
    {
        juce::StringArray names;
        // The first listing skips hidden files and the ".*" listing adds them back;
        // addIfNotAlreadyThere keeps a name found by both from appearing twice.
        for (const auto& f : dir.findChildFiles(juce::File::findFiles | juce::File::ignoreHiddenFiles, false))
            names.add(f.getFileName());
        for (const auto& f : dir.findChildFiles(juce::File::findFiles, false, ".*"))
            names.addIfNotAlreadyThere(f.getFileName());
        // Sorting makes the comparison with an expected list independent of the order the file
        // system returns.
        names.sort(false);
        return names;
    }
};
} // namespace

TEST_F(RendererTest, RendersAWavFileToA24BitStereoWavOfTheSameLength)
{
    const auto input = writeWav("in.wav", 1, 44100.0, 22050, 16);
    const auto output = dir.getChildFile("out.wav");
    // 22050 samples in blocks of 100 ends on a partial block of 50, so the renderer's last short
    // block is exercised as well.
    const auto run = render({input.getFullPathName(), "-o", output.getFullPathName(), "--set", "bypass=on", "--block", "100"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(run.output.contains(output.getFullPathName()));

    auto reader = open(output);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->numChannels, 2u);
    EXPECT_EQ(reader->bitsPerSample, 24u);
    EXPECT_EQ(reader->sampleRate, 44100.0);
    EXPECT_EQ(reader->lengthInSamples, 22050);

    // Bypassed, the mono input comes out on both channels (within 24-bit rounding of the 16-bit source).
    auto in = open(input);
    juce::AudioBuffer<float> a(1, 22050), b(2, 22050);
    // Reads the mono source into its single channel only.
    in->read(&a, 0, 22050, 0, true, false);
    reader->read(&b, 0, 22050, 0, true, true);
    // Checking every 7th sample keeps the loop short while still spreading over the whole file.
    for (int i = 0; i < 22050; i += 7)
    {
        ASSERT_NEAR(b.getSample(0, i), a.getSample(0, i), 1e-6f) << i;
        ASSERT_NEAR(b.getSample(1, i), a.getSample(0, i), 1e-6f) << i;
    }
    // Only the input and the output may be left: no temporary or partial files beside them.
    EXPECT_EQ(filesInDir(), juce::StringArray({"in.wav", "out.wav"}));
}

TEST_F(RendererTest, RendersTheDemoPhraseWithHostSettings)
{
    const auto output = dir.getChildFile("demo.wav");
    const auto run = render({"-o", output.getFullPathName(), "--rate", "32000", "--bpm", "96", "--time-sig", "6/8",
                             "--set", "mac_era=PM (HQ)", "--set", "out_trim=-3.5", "--tail", "0.5", "--quiet"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    auto reader = open(output);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->sampleRate, 32000.0);
    // Nine seconds of phrase at 32000 Hz plus the half-second tail: 9 * 32000 + 16000 = 304000
    // samples.
    EXPECT_EQ(reader->lengthInSamples, 9 * 32000 + 16000);
    juce::AudioBuffer<float> b(2, static_cast<int>(reader->lengthInSamples));
    reader->read(&b, 0, b.getNumSamples(), 0, true, true);
    // The lower bound shows the phrase actually produced sound; the upper bound checks the peak
    // stays under the given ceiling after the trim.
    EXPECT_GT(b.getMagnitude(0, b.getNumSamples()), 0.05f);
    EXPECT_LE(b.getMagnitude(0, b.getNumSamples()), 0.977f);
}

TEST_F(RendererTest, BadInputGivesOneClearLineAndNoFile)
{
    const auto good = writeWav("in.wav", 2, 48000.0, 4800);
    const auto text = dir.getChildFile("notes.wav");
    text.replaceWithText("this is not audio");
    const auto quad = writeWav("quad.wav", 4, 48000.0, 480);
    const auto out = dir.getChildFile("out.wav").getFullPathName();
    const auto missingFolder = dir.getChildFile("no/such/folder/out.wav").getFullPathName();

    struct Case
    {
        juce::StringArray args;
        int exitCode;
        const char* message;
    };
    // Exit code 1 marks a bad file, value or path; 2 marks a malformed command line, such as a bad
    // option or a conflicting pair of options.
    const Case cases[] = {
        {{dir.getChildFile("missing.wav").getFullPathName(), "-o", out}, 1, "input file not found"},
        {{text.getFullPathName(), "-o", out}, 1, "cannot read"},
        {{quad.getFullPathName(), "-o", out}, 1, "only mono and stereo"},
        {{good.getFullPathName(), "-o", out, "--set", "freezer=10"}, 1, "unknown parameter id 'freezer'"},
        {{good.getFullPathName(), "-o", out, "--set", "freeze=101"}, 1, "outside 0..100"},
        {{good.getFullPathName(), "-o", out, "--set", "freeze=loud"}, 1, "outside 0..100"},
        {{good.getFullPathName(), "-o", out, "--set", "adv_mode=9"}, 1, "not one of its choices"},
        {{good.getFullPathName(), "-o", out, "--set", "arm=maybe"}, 1, "must be on or off"},
        {{good.getFullPathName(), "-o", missingFolder}, 1, "output folder does not exist"},
        {{good.getFullPathName(), "-o", dir.getFullPathName()}, 1, "output path is a folder"},
        {{good.getFullPathName(), "-o", "/proc/hl72-render-test.wav"}, 1, "cannot write"},
        {{good.getFullPathName(), "-o", out, "--block", "0"}, 2, "--block must be"},
        {{good.getFullPathName(), "--frobnicate"}, 2, "unknown option --frobnicate"},
        {{good.getFullPathName(), "-o", out, "--preset", "15"}, 1, "unknown preset '15'"},
        {{good.getFullPathName(), "-o", out, "--preset", "Cold Case"}, 1, "unknown preset 'Cold Case'"},
        {{good.getFullPathName(), "-o", out, "--case", dir.getChildFile("none.hl72case").getFullPathName()}, 1,
         "case file not found"},
        {{good.getFullPathName(), "-o", out, "--case", text.getFullPathName()}, 1, "not a Hushlock 72 case file"},
        {{good.getFullPathName(), "-o", out, "--save-case", missingFolder}, 1, "case file folder does not exist"},
        {{good.getFullPathName(), "-o", out, "--preset", "1", "--case", text.getFullPathName()}, 2,
         "--preset and --case cannot be combined"},
    };
    // Snapshot taken once; after every failing case the folder must match it exactly, so no case
    // may leave an output or case file behind.
    const auto before = filesInDir();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.args.joinIntoString(" "));
        const auto run = render(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_TRUE(run.output.contains(c.message)) << run.output;
        // After trimming, any newline left means more than one line of output, which fails the
        // test.
        EXPECT_EQ(run.output.trim().indexOfChar('\n'), -1) << "one line only: " << run.output;
        EXPECT_EQ(filesInDir(), before);
    }
}

TEST_F(RendererTest, AFailedRenderKeepsAnExistingOutputFile)
{
    const auto out = dir.getChildFile("keep.wav");
    out.replaceWithText("previous render");
    const auto run = render({dir.getChildFile("missing.wav").getFullPathName(), "-o", out.getFullPathName()});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(out.loadFileAsString(), "previous render");
}

TEST_F(RendererTest, StartsFromAPresetOrACaseFileAndSavesTheFinalSettings)
{
    const auto input = writeWav("in.wav", 2, 48000.0, 2400);
    const auto out = dir.getChildFile("out.wav").getFullPathName();
    // Returns -1 when the file does not parse or has no entry with that id, so a missing parameter
    // fails the equality checks instead of passing silently.
    const auto valueOf = [](const juce::File& caseFile, const char* id) {
        const auto xml = juce::parseXML(caseFile);
        if (xml == nullptr)
            return -1.0;
        for (const auto* child : xml->getChildIterator())
            if (child->getStringAttribute("id") == id)
                return child->getDoubleAttribute("value");
        return -1.0;
    };

    // The case path has no extension here; the renderer adds .hl72case, which is why the next
    // check looks for first.hl72case.
    auto run = render({input.getFullPathName(), "-o", out, "--preset", "deep freeze", "--set", "mix=20", "--save-case",
                       dir.getChildFile("first").getFullPathName()});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const auto first = dir.getChildFile("first.hl72case");
    EXPECT_TRUE(run.output.contains(first.getFullPathName()));
    EXPECT_EQ(valueOf(first, "freeze"), 100.0);
    EXPECT_EQ(valueOf(first, "sustain"), 100.0);
    // The preset sets mix to a different value, so 20 here shows the --set was applied after the
    // preset.
    EXPECT_EQ(valueOf(first, "mix"), 20.0); // --set applies after the preset

    // The saved name "second.v2.txt" comes out as "second.v2.hl72case": only the last extension is
    // replaced. Identical text shows loading a case and saving it again changes nothing.
    run = render({input.getFullPathName(), "-o", out, "--case", first.getFullPathName(), "--save-case",
                  dir.getChildFile("second.v2.txt").getFullPathName()});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(dir.getChildFile("second.v2.hl72case").loadFileAsString(), first.loadFileAsString());

    // Overwrites first.hl72case from preset number 8; freeze reading 0 shows the earlier values
    // were replaced rather than merged.
    run = render({input.getFullPathName(), "-o", out, "--preset", "8", "--save-case", first.getFullPathName()});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(valueOf(first, "adv_engine"), 1.0);
    EXPECT_EQ(valueOf(first, "freeze"), 0.0);
}

// The engine's hot loops are built twice, for baseline x86-64 and for AVX2, and the loader picks
// one per machine (engine/SimdClones.h). A machine without AVX2 (emulated) must render the same
// file as this one, to the bit, or the plug-in would sound different from machine to machine.
TEST_F(RendererTest, AMachineWithoutAvx2RendersTheSameBits)
{
#if !HL72_HAS_SIMD_CLONES || !defined(__linux__)
    GTEST_SKIP() << "needs a build with the AVX2 loops, on Linux";
#else
    const juce::File emulator("/usr/bin/qemu-x86_64");
    ASSERT_TRUE(emulator.existsAsFile()) << "qemu-user is missing (scripts/install-deps.sh installs it)";
    // Westmere: SSE4.2, no AVX.
    const juce::StringArray baseline{emulator.getFullPathName(), "-cpu", "Westmere"};

    // Each case switches on different engine paths; the shared arguments below arm capture and
    // hold freeze fully on in all of them.
    const std::vector<juce::StringArray> cases = {
        {"--set", "mac_era=1", "--set", "mac_dust=100", "--set", "mac_damage=60", "--set", "drift=70",
         "--set", "texture=60", "--set", "mac_focus=80"},
        {"--set",   "adv_pitch_mode=1",
         "--set",   "speed=64.583333",
         "--set",   "adv_musical_speed=1",
         "--set",   "adv_musical_mode=2",
         "--set",   "texture=100",
         "--set",   "drift=100",
         "--set",   "mac_damage=100",
         "--set",   "mac_motion=100",
         "--set",   "mac_dust=100",
         "--set",   "mac_focus=0",
         "--block", "100"},
        {"--set", "adv_engine=1", "--set", "speed=64.583333", "--set", "adv_musical_speed=1", "--set",
         "adv_musical_mode=2", "--set", "texture=50", "--set", "drift=40"},
        {"--set", "adv_mode=3", "--set", "mac_motion=70", "--set", "mac_blend=80", "--block", "64"},
    };
    // Takes the first list by value, so args stays unchanged between the native and the emulated
    // run.
    const auto joined = [](juce::StringArray first, const juce::StringArray& second)
    {
        first.addArray(second);
        return first;
    };
    for (size_t c = 0; c < cases.size(); ++c)
    {
        SCOPED_TRACE(cases[c].joinIntoString(" "));
        juce::StringArray args{"--quiet", "--bpm",  "120",   "--tail",    "1",
                               "--set",   "arm=on", "--set", "freeze=100"};
        args.addArray(cases[c]);
        const auto here = dir.getChildFile("here" + juce::String(c) + ".wav");
        const auto there = dir.getChildFile("baseline" + juce::String(c) + ".wav");

        // The same arguments run natively here and under the emulator below, differing only in the
        // output file name.
        auto run = render(joined(args, {"-o", here.getFullPathName()}));
        ASSERT_EQ(run.exitCode, 0) << run.output;
        run = render(joined(args, {"-o", there.getFullPathName()}), baseline);
        ASSERT_EQ(run.exitCode, 0) << run.output;

        // Whole files are compared byte for byte, header included, so any differing sample fails
        // the test.
        juce::MemoryBlock a, b;
        ASSERT_TRUE(here.loadFileAsData(a));
        ASSERT_TRUE(there.loadFileAsData(b));
        // A size floor, so two empty or nearly empty renders cannot pass as a match.
        ASSERT_GT(a.getSize(), 48000u * 6u);
        EXPECT_TRUE(a == b) << "the renders differ";
    }
#endif
}
