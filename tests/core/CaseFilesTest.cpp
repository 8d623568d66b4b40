/*
 * Tests that case files hold whole host states as XML text under their own extension, and that
 * they save and load correctly. Each fixture test gets a fresh temporary folder. saveCaseFile
 * swaps the chosen name's extension and writes the same XML the host receives from
 * getStateInformation. loadCaseFile reads such a file into another processor, or refuses it and
 * leaves the processor as it was. Further tests cover the default folder, overwriting, unusual
 * chosen names and migration of older values.
 */
#include "support/ProcessorHarness.h"
#include "vault/FileSystemFixtures.h"

#include <gtest/gtest.h>

using namespace hl72test;

namespace
{
struct CaseFolder : ::testing::Test
{
    // The temporary file's path only serves as a fresh, unused location; SetUp makes a folder
    // there instead of a file.
    juce::TemporaryFile temp;
    juce::File dir = temp.getFile();
    void SetUp() override { ASSERT_TRUE(dir.createDirectory()); }
    // Deleted recursively, since each test leaves saved files inside.
    void TearDown() override { dir.deleteRecursively(); }
};
} // namespace

TEST(CaseFiles, FolderIsUnderTheUsersDocuments)
{
    // Expected two folder levels below the user's Documents directory.
    const auto dir = Hushlock72Processor::userPresetDir();
    EXPECT_EQ(dir.getFileName(), "Hushlock 72 Presets");
    EXPECT_EQ(dir.getParentDirectory().getFileName(), "Quiet Lantern");
    EXPECT_EQ(dir.getParentDirectory().getParentDirectory(),
              juce::File::getSpecialLocation(juce::File::userDocumentsDirectory));
}

TEST(CaseFiles, ChosenNamesGetTheCaseExtension)
{
    const juce::File dir("/tmp/cases");
    // Each pair is the name picked and the file actually written: only the last extension is
    // replaced, so "night.shift.v2.txt" keeps "night.shift.v2", and a trailing dot as in "night."
    // gives "night.hl72case" with no doubled dot.
    const std::pair<const char*, const char*> cases[] = {
        {"night", "night.hl72case"},          {"night.xml", "night.hl72case"},
        {"night.shift.v2.txt", "night.shift.v2.hl72case"}, {"night.hl72case", "night.hl72case"},
        {"night.", "night.hl72case"},
    };
    for (const auto& [chosen, expected] : cases)
        EXPECT_EQ(Hushlock72Processor::caseFileTarget(dir.getChildFile(chosen)), dir.getChildFile(expected)) << chosen;
    EXPECT_EQ(Hushlock72Processor::caseFileTarget({}), juce::File()); // a cancelled dialog
}

TEST_F(CaseFolder, SavedFileHoldsTheHostStateXmlAndLoadsIntoAnotherInstance)
{
    // The saved state mixes a raw parameter, an engine choice, a non-parameter property on the
    // state tree, and a preset followed by a later edit, so it matches no preset.
    Hushlock72Processor a;
    setParam(a, "freeze", 91.0f);
    setParam(a, "adv_engine", 1.0f);
    a.apvts.state.setProperty("vaultExportDir", "/exports", nullptr);
    a.applyPreset(5);
    setParam(a, "mix", 17.0f);

    // The ".wav" choice must be written under the case extension, as caseFileTarget gives it.
    ASSERT_TRUE(a.saveCaseFile(dir.getChildFile("bed.final.wav")));
    const auto file = dir.getChildFile("bed.final.hl72case");
    ASSERT_TRUE(file.existsAsFile());

    juce::MemoryBlock block;
    a.getStateInformation(block);
    // JUCE's binary XML form wraps the text in an 8-byte header and a terminating zero, so
    // skipping 8 bytes and dropping 9 in all leaves exactly the text the case file must hold.
    const auto hostXml = juce::String::fromUTF8(static_cast<const char*>(block.getData()) + 8,
                                                static_cast<int>(block.getSize()) - 9);
    EXPECT_EQ(file.loadFileAsString(), hostXml);

    Hushlock72Processor b;
    // b starts with a property and a preset index that loading has to overwrite.
    b.apvts.state.setProperty("advOpen", true, nullptr);
    b.currentPresetIndex = 9;
    ASSERT_TRUE(b.loadCaseFile(file));
    EXPECT_EQ(parameterValues(b), parameterValues(a));
    // Loading a case file sets the preset index to 0 rather than keeping 9.
    EXPECT_EQ(b.currentPresetIndex.load(), 0);
    EXPECT_EQ(b.apvts.state.getProperty("vaultExportDir").toString(), "/exports");
    // The loaded tree replaces b's state whole, so a property the file lacks, such as advOpen, is
    // gone.
    EXPECT_FALSE(b.apvts.state.hasProperty("advOpen"));
}

TEST_F(CaseFolder, SavingOverAnExistingFileReplacesItWithoutLeftovers)
{
    const auto file = dir.getChildFile("take.hl72case");
    // The old text is 20000 characters, far longer than the new XML, so a tail left by overwriting
    // in place would show.
    ASSERT_TRUE(file.replaceWithText(juce::String::repeatedString("old ", 5000)));
    Hushlock72Processor p;
    setParam(p, "mix", 44.0f);
    ASSERT_TRUE(p.saveCaseFile(file));
    EXPECT_TRUE(file.loadFileAsString().startsWith("<?xml"));
    // Only the one file remains: no temporary or backup copy is left beside it.
    EXPECT_EQ(dir.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 1);

    // A target that cannot be written is reported and nothing else appears.
    EXPECT_FALSE(p.saveCaseFile(dir.getChildFile("missing folder").getChildFile("x")));
    // The failed save returns false and creates neither the folder nor any file.
    EXPECT_EQ(dir.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 1);
}

// Chosen names that the framework's path building reads as a home folder ("~night") still save into
// the chosen folder, under the chosen name with the case extension.
TEST_F(CaseFolder, AnyChosenNameSavesIntoTheChosenFolder)
{
    // Pairs of chosen name and stored name: "night..v2" loses only ".v2", and ".hidden" counts as
    // all extension, leaving ".hl72case".
    const std::pair<const char*, const char*> cases[] = {
        {"~night", "~night.hl72case"},    {"~", "~.hl72case"},
        {"~~.xml", "~~.hl72case"},        {"\\", "\\.hl72case"},
        {"a\\b", "a\\b.hl72case"},        {"...", "...hl72case"},
        {"night..v2", "night..hl72case"}, {".hidden", ".hl72case"},
    };
    // A path wrongly left relative would land in the working directory, here inside the folder.
    const hl72test::ScopedWorkingDirectory cwd(dir.getChildFile("cwd"));
    Hushlock72Processor p;
    juce::StringArray expected;
    for (const auto& [name, saved] : cases)
    {
        // As a file dialog hands the choice over: a full path, never parsed as relative.
        const auto chosen = juce::File::createFileWithoutCheckingPath(dir.getFullPathName() + "/" + name);
        // Each save must succeed and land at the expected full path, which is built the same
        // unparsed way.
        EXPECT_TRUE(p.saveCaseFile(chosen)) << name;
        EXPECT_TRUE(
            juce::File::createFileWithoutCheckingPath(dir.getFullPathName() + "/" + saved).existsAsFile())
            << name;
        expected.add(saved);
    }
    // Sorted case-sensitively, then compared with the files filesBelow finds, so a file written
    // anywhere else under the folder, such as the cwd subfolder, makes the lists differ.
    expected.sort(false);
    EXPECT_EQ(hl72test::filesBelow(dir), expected);
}

TEST_F(CaseFolder, OldCaseFilesAreMigratedLikeHostStates)
{
    const auto file = dir.getChildFile("old.hl72case");
    // The file stores adv_sync_div as 2; loading must migrate it as a host state would, reading
    // back 8, while mix stays as written.
    ASSERT_TRUE(file.replaceWithText(R"(<?xml version="1.0" encoding="UTF-8"?>)"
                                     R"(<PARAMS><PARAM id="adv_sync_div" value="2"/><PARAM id="mix" value="40"/></PARAMS>)"));
    Hushlock72Processor p;
    ASSERT_TRUE(p.loadCaseFile(file));
    EXPECT_EQ(rawParam(p, "adv_sync_div"), 8.0f);
    EXPECT_EQ(rawParam(p, "mix"), 40.0f);
}

TEST_F(CaseFolder, FilesThatAreNotStatesChangeNothing)
{
    // Five unusable contents: JSON, XML with another root element, unclosed XML, a parameter value
    // that is not a number, and an empty file.
    const std::pair<const char*, juce::String> cases[] = {
        {"edits.hl72case", R"({"take.wav": {"s": 0.1, "e": 0.9, "fi": 0, "fo": 0}})"},
        {"other-root.hl72case", R"(<EDITS><PARAM id="mix" value="1"/></EDITS>)"},
        {"broken.hl72case", R"(<PARAMS><PARAM id="mix" value="1"/>)"},
        {"word.hl72case", R"(<PARAMS><PARAM id="mix" value="1"/><PARAM id="freeze" value="cold"/></PARAMS>)"},
        {"empty.hl72case", ""},
    };
    Hushlock72Processor p;
    // Preset 3 gives a known index, so a partial load that touched it would show.
    p.applyPreset(3);
    const auto before = parameterValues(p);
    for (const auto& [name, text] : cases)
    {
        const auto file = dir.getChildFile(name);
        ASSERT_TRUE(file.replaceWithText(text));
        EXPECT_FALSE(p.loadCaseFile(file)) << name;
        EXPECT_EQ(parameterValues(p), before) << name;
        EXPECT_EQ(p.currentPresetIndex.load(), 3) << name;
    }
    // A missing file and a folder are refused the same way.
    EXPECT_FALSE(p.loadCaseFile(dir.getChildFile("absent.hl72case")));
    EXPECT_FALSE(p.loadCaseFile(dir)); // a folder
    EXPECT_EQ(parameterValues(p), before);
}
