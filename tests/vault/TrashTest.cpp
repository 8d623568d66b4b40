/*
 * Tests moving files to the desktop trash, and runs only on Linux and BSD. Each fixture test gets
 * a temporary vault root and home, and `dataVar` holds XDG_DATA_HOME at no value, so the home
 * trash starts under home's .local/share/Trash. A test reads results back from the trash's files/
 * and info/ folders, using `readInfo` to parse each .trashinfo file. The tests check the trashed
 * file and its info file, numbered names on clashes, when XDG_DATA_HOME is used, cleanup after
 * failures, the choice of top-folder trash and path percent-encoding.
 */
#include "support/EnvVar.h"
#include "support/TempVault.h"
#include "vault/Trash.h"

#include <gtest/gtest.h>

#if JUCE_LINUX || JUCE_BSD
#include <cstdlib>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
using hl72test::EnvVar;
using namespace hl72vault;

// The three values read back from a .trashinfo file; a field stays empty when its key is absent.
struct TrashInfo
{
    juce::String header, path, date;
};

// The header is taken from the first line; `Path` is unescaped so it compares equal to a full path
// name; a repeated key keeps its last value.
TrashInfo readInfo(const juce::File& info)
{
    juce::StringArray lines;
    lines.addLines(info.loadFileAsString());
    TrashInfo result;
    // On an empty file `lines[0]` yields an empty string rather than failing.
    result.header = lines[0];
    for (const auto& line : lines)
    {
        if (line.startsWith("Path="))
            result.path = juce::URL::removeEscapeChars(line.fromFirstOccurrenceOf("Path=", false, false));
        if (line.startsWith("DeletionDate="))
            result.date = line.fromFirstOccurrenceOf("DeletionDate=", false, false);
    }
    return result;
}

class Trash : public ::testing::Test
{
protected:
    // An assertion failure here stops the test before its body runs.
    void SetUp() override { ASSERT_TRUE(temp.ready()); }

    // Creates parent folders first so nested paths like "a/x.wav" work; the default content "take"
    // is what the tests compare against.
    juce::File fileIn(const juce::String& relative, const juce::String& content = "take")
    {
        const auto file = root.getChildFile(relative);
        file.getParentDirectory().createDirectory();
        file.replaceWithText(content);
        return file;
    }

    hl72test::TempVault temp{"hl72-trash-test"};
    // These references are declared after `temp`, so `temp` is built before they bind to its
    // members.
    const juce::File &root = temp.root, &home = temp.home;
    EnvVar dataVar{"XDG_DATA_HOME", std::nullopt};
};

TEST_F(Trash, HomeTrashGetsTheFileAndARestorableInfoFile)
{
    // The name holds a space, percent, plus, hash and non-ASCII letters, so both folder and file
    // names need escaping.
    const auto original = fileIn(juce::String::fromUTF8("vault 100%/Ta+ke #1 \xc3\xa9t\xc3\xa9.wav"));
    // `before` and `after` bracket the moment the deletion date is written.
    const auto before = juce::Time::getCurrentTime();

    ASSERT_TRUE(moveToTrash(original));

    const auto after = juce::Time::getCurrentTime();
    const auto trash = home.getChildFile(".local/share/Trash");
    EXPECT_EQ(trash::homeTrash(), trash);
    const auto trashed = trash.getChildFile("files").getChildFile(original.getFileName());
    const auto info = trash.getChildFile("info").getChildFile(original.getFileName() + ".trashinfo");
    EXPECT_FALSE(original.exists());
    EXPECT_EQ(trashed.loadFileAsString(), "take");

    const auto text = info.loadFileAsString();
    EXPECT_TRUE(text.startsWith("[Trash Info]\nPath=/")) << text;
    // Only the Path line is searched, so other lines may hold these characters.
    EXPECT_FALSE(text.fromFirstOccurrenceOf("Path=", false, false)
                     .upToFirstOccurrenceOf("\n", false, false)
                     .containsAnyOf(" +#"))
        << "reserved characters are escaped: " << text;
    const auto parsed = readInfo(info);
    EXPECT_EQ(parsed.header, "[Trash Info]");
    EXPECT_EQ(parsed.path, original.getFullPathName());

    bool dateMatches = false;
    // DeletionDate has one-second resolution in local time, so every whole second in the window is
    // tried; with before at 10.9 s and after at 11.2 s, seconds 10 and 11 are compared.
    for (auto t = before.toMilliseconds() / 1000; t <= after.toMilliseconds() / 1000; ++t)
        dateMatches |= parsed.date == juce::Time(t * 1000).formatted("%Y-%m-%dT%H:%M:%S");
    EXPECT_TRUE(dateMatches) << parsed.date;

    // Restore as a file manager does: back to Path, info removed.
    ASSERT_TRUE(trashed.moveFileTo(juce::File(parsed.path)));
    // Restoring to the recorded Path brings back the same content, so the Path round-trips.
    EXPECT_EQ(original.loadFileAsString(), "take");
}

TEST_F(Trash, NameClashesGetNumberedNames)
{
    // Three files with one name: the first keeps "x.wav", later ones get " (2)" and " (3)" before
    // the extension.
    for (const char* content : {"first", "second", "third"})
        ASSERT_TRUE(moveToTrash(fileIn("a/x.wav", content)));
    // A dot-file's whole name counts as its stem, so its clash suffix goes at the end, as in
    // ".hidden (2)".
    ASSERT_TRUE(moveToTrash(fileIn("a/.hidden", "dot")));
    ASSERT_TRUE(moveToTrash(fileIn("b/.hidden", "dot 2")));

    const auto files = home.getChildFile(".local/share/Trash/files");
    const auto info = home.getChildFile(".local/share/Trash/info");
    EXPECT_EQ(files.getChildFile("x.wav").loadFileAsString(), "first");
    EXPECT_EQ(files.getChildFile("x (2).wav").loadFileAsString(), "second");
    EXPECT_EQ(files.getChildFile("x (3).wav").loadFileAsString(), "third");
    EXPECT_EQ(files.getChildFile(".hidden (2)").loadFileAsString(), "dot 2");
    for (const char* name : {"x.wav", "x (2).wav", "x (3).wav", ".hidden", ".hidden (2)"})
        EXPECT_TRUE(info.getChildFile(juce::String(name) + ".trashinfo").existsAsFile()) << name;
    // A renamed entry's info still records the file's original location.
    EXPECT_EQ(readInfo(info.getChildFile("x (3).wav.trashinfo")).path,
              root.getChildFile("a/x.wav").getFullPathName());

    // An orphan in files/ without an info file is never overwritten.
    files.getChildFile("y.wav").replaceWithText("orphan");
    // Because y.wav already exists in files/ without an info file, a clash is detected from files/
    // too, and the new take gets "y (2).wav".
    ASSERT_TRUE(moveToTrash(fileIn("a/y.wav", "new")));
    EXPECT_EQ(files.getChildFile("y.wav").loadFileAsString(), "orphan");
    EXPECT_EQ(files.getChildFile("y (2).wav").loadFileAsString(), "new");
    EXPECT_FALSE(info.getChildFile("y.wav.trashinfo").exists());
}

TEST_F(Trash, XdgDataHomeIsUsedOnlyWhenAbsolute)
{
    const auto data = root.getChildFile("data");
    {
        // An absolute XDG_DATA_HOME moves the home trash to its Trash subfolder; the inner scope
        // ends that override before the relative case.
        EnvVar xdg("XDG_DATA_HOME", data.getFullPathName().toStdString());
        EXPECT_EQ(trash::homeTrash(), data.getChildFile("Trash"));
        ASSERT_TRUE(moveToTrash(fileIn("v/a.wav")));
        EXPECT_TRUE(data.getChildFile("Trash/files/a.wav").existsAsFile());
        EXPECT_TRUE(data.getChildFile("Trash/info/a.wav.trashinfo").existsAsFile());
    }
    // A relative value is ignored and the trash falls back under home.
    EnvVar relative("XDG_DATA_HOME", std::string("relative/data"));
    EXPECT_EQ(trash::homeTrash(), home.getChildFile(".local/share/Trash"));
}

TEST_F(Trash, FailuresLeaveTheFileAndNoInfoBehind)
{
    // Nothing to move.
    EXPECT_FALSE(moveToTrash(root.getChildFile("missing.wav")));
    // A default-constructed File is refused like a missing one.
    EXPECT_FALSE(moveToTrash(juce::File()));

    // A folder that holds the trash itself cannot move into it: the claimed info file goes again.
    const auto data = root.getChildFile("data");
    EnvVar xdg("XDG_DATA_HOME", data.getFullPathName().toStdString());
    fileIn("data/keep.txt");
    // Trashing the folder that holds the trash fails, and the empty info/ folder shows that the
    // info file written before the move was removed again.
    EXPECT_FALSE(moveToTrash(data));
    EXPECT_TRUE(data.getChildFile("keep.txt").existsAsFile());
    EXPECT_TRUE(
        data.getChildFile("Trash/info").findChildFiles(juce::File::findFilesAndDirectories, false).isEmpty());

    // No trash can be made where it belongs.
    data.deleteRecursively();
    // A plain file where the data folder should be stops the trash folder from being created, so
    // the move fails and the take stays.
    data.replaceWithText("in the way");
    const auto take = fileIn("v/b.wav");
    EXPECT_FALSE(moveToTrash(take));
    EXPECT_TRUE(take.existsAsFile());
}

TEST_F(Trash, TopFolderTrashFollowsTheSharedTrashRules)
{
    // The user id forms the ".Trash-$uid" and ".Trash/$uid" names.
    const auto uid = juce::String(static_cast<int>(::getuid()));
    struct Case
    {
        const char* name;
        int sharedMode;     // mode of <top>/.Trash, 0 = absent
        bool ownIsFile;     // a plain file sits at <top>/.Trash-$uid
        const char* chosen; // relative to <top>, nullptr = none usable
    };
    // A shared .Trash is used only when it has the sticky bit (01777); otherwise, or when it is
    // absent, the user's own .Trash-$uid is used, and nothing is usable when a plain file blocks
    // that.
    const Case cases[] = {
        {"no shared trash", 0, false, ".Trash-"},
        {"sticky shared trash", 01777, false, ".Trash/"},
        {"shared trash without sticky bit", 0777, false, ".Trash-"},
        {"nothing usable", 0, true, nullptr},
        {"sticky shared trash wins over a blocked own trash", 01777, true, ".Trash/"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh top folder, so cases do not see each other's trash folders.
        const auto top = root.getNonexistentChildFile("top", {}, false);
        ASSERT_TRUE(top.createDirectory().wasOk());
        if (c.sharedMode != 0)
        {
            ASSERT_TRUE(top.getChildFile(".Trash").createDirectory().wasOk());
            // chmod sets the mode directly because the sticky bit must be present or absent
            // exactly.
            ASSERT_EQ(::chmod(top.getChildFile(".Trash").getFullPathName().toRawUTF8(),
                              static_cast<mode_t>(c.sharedMode)),
                      0);
        }
        if (c.ownIsFile)
            top.getChildFile(".Trash-" + uid).replaceWithText("in the way");

        const auto chosen = trash::topDirTrash(top);

        if (c.chosen == nullptr)
        {
            EXPECT_EQ(chosen, juce::File());
            continue;
        }
        // The expected name joins the case's prefix with the uid; for uid 1000 that is
        // ".Trash/1000" or ".Trash-1000".
        EXPECT_EQ(chosen, top.getChildFile(juce::String(c.chosen) + uid));
        // The chosen trash already has its files/ and info/ folders.
        EXPECT_TRUE(chosen.getChildFile("files").isDirectory());
        EXPECT_TRUE(chosen.getChildFile("info").isDirectory());

        // A take on that file system goes in with its path relative to the top folder.
        const auto take = top.getChildFile("Music/t.wav");
        take.getParentDirectory().createDirectory();
        take.replaceWithText("take");
        // The info file records the path relative to the top folder, exactly as passed.
        ASSERT_TRUE(trash::moveInto(take, chosen, "Music/t.wav"));
        EXPECT_EQ(readInfo(chosen.getChildFile("info/t.wav.trashinfo")).path, "Music/t.wav");
        EXPECT_TRUE(chosen.getChildFile("files/t.wav").existsAsFile());
    }
}

// Slashes and unreserved characters (letters, digits, "-", "_", ".", "~") stay as they are; every
// other byte becomes %XX in uppercase hex, so a two-byte UTF-8 character turns into two escapes,
// and relative paths stay relative.
TEST(TrashPath, EncodingKeepsSlashesAndUnreservedCharacters)
{
    struct Case
    {
        const char* path;
        const char* encoded;
    };
    const Case cases[] = {
        {"/home/u/Music/Take_1-a.b~.wav", "/home/u/Music/Take_1-a.b~.wav"},
        {"/a b/c%d+e#f?g", "/a%20b/c%25d%2Be%23f%3Fg"},
        {"/\xc3\xa9", "/%C3%A9"},
        {"rel/x", "rel/x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(trash::encodePath(juce::String::fromUTF8(c.path)), juce::String(c.encoded)) << c.path;
}
} // namespace
#endif
