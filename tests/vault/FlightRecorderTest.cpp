/*
 * Tests the flight recorder's posting, draining and log files. Events are posted into a fixed
 * ring, here stamped by a fake millisecond counter and a fixed wall clock; drain() then writes
 * them as text to a log file in a per-test temporary folder. readLines() enforces the CRLF framing
 * before lines are compared. The fixture makes the root folder but not the log folder, so tests
 * can see when a drain creates it. Expected lines show the format: seconds since the first event
 * written, right-aligned to nine columns, and a and b printed only when one of them is nonzero.
 */
#include "vault/log/LogFile.h"
#include "vault/log/Recorder.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace
{
using hl72log::Recorder;

// Kept as raw bytes so expected lines and regexes match the recorder's output byte for byte in the
// header and overflow lines.
const std::string kDash = "\xe2\x80\x94";

// Atomic because the recorder reads it through fakeCounter() while tests store to it; postAt sets
// it just before each post, so each entry carries exactly the value set.
std::atomic<std::uint32_t> fakeMillis{0};
std::uint32_t fakeCounter() noexcept
{
    return fakeMillis.load();
}
// A fixed wall time, so the log file name and header line can be matched exactly.
juce::Time fakeNow()
{
    return juce::Time(2024, 2, 5, 14, 7, 9, 0, true);
} // 5 Mar 2024, 2:07:09 pm local

class FlightRecorderTest : public ::testing::Test
{
protected:
    // getNonexistentChildFile gives each test a fresh root; logFolder is only named, not created,
    // and fakeMillis restarts at 5000 so relative times are predictable.
    void SetUp() override
    {
        root = juce::File::getSpecialLocation(juce::File::tempDirectory)
                   .getNonexistentChildFile("hl72-flight-recorder", "");
        ASSERT_TRUE(root.createDirectory());
        logFolder = root.getChildFile("HL72 Logs");
        fakeMillis = 5000;
    }

    void TearDown() override { root.deleteRecursively(); }

    // Builds the recorder on the fake counter and fixed clock; ConcurrentPostsAreNeverTorn alone
    // uses the real counter.
    std::unique_ptr<Recorder> makeRecorder() const
    {
        return std::make_unique<Recorder>(logFolder, Recorder::Clock{&fakeCounter, &fakeNow});
    }

    // Sets the fake counter first so the entry that post() claims records exactly `millis`.
    static void postAt(Recorder& r, std::uint32_t millis, int event, int a = 0, int b = 0)
    {
        fakeMillis = millis;
        r.post(event, a, b);
    }

    // The file's lines; every line must end in "\r\n" and no bare '\n' may appear.
    static std::vector<std::string> readLines(const juce::File& file)
    {
        juce::MemoryBlock data;
        file.loadFileAsData(data);
        const std::string raw(static_cast<const char*>(data.getData()), data.getSize());
        std::vector<std::string> lines;
        std::size_t start = 0;
        while (start < raw.size())
        {
            // Each line must be found by its "\r\n"; trailing bytes without one are reported as an
            // unterminated line.
            const auto end = raw.find("\r\n", start);
            if (end == std::string::npos)
            {
                ADD_FAILURE() << "unterminated last line: " << raw.substr(start);
                break;
            }
            lines.push_back(raw.substr(start, end - start));
            // A '\n' left inside a line means a bare line feed was written somewhere.
            EXPECT_EQ(lines.back().find('\n'), std::string::npos) << lines.back();
            start = end + 2;
        }
        return lines;
    }

    juce::File root;
    juce::File logFolder;
};

TEST(FlightRecorderNames, CodesOutsideTheTableAreQuestionMarks)
{
    // Codes 0 to 22 have names; 23, negatives and large values all fall outside the table and
    // print "?".
    const std::pair<int, const char*> cases[] = {
        {0, "session"},      {1, "RECORD"},     {5, "prev-DEFER"},  {8, "stop-preview"},
        {13, "vault-ERROR"}, {19, "aud-REARM"}, {21, "HOST-STALL"}, {22, "take-RECOVERED"},
        {23, "?"},           {-1, "?"},         {1000, "?"}};
    for (const auto& [code, expected] : cases)
        EXPECT_STREQ(hl72log::name(code), expected) << code;
}

TEST(FlightRecorderFolder, DefaultFolderIsUnderTheUsersMusicFolder)
{
    const auto folder = hl72log::LogFile::defaultFolder();
    // The default folder sits under the user's music folder, so it moves with HOME.
    EXPECT_EQ(folder, juce::File::getSpecialLocation(juce::File::userMusicDirectory)
                          .getChildFile("Quiet Lantern/HL72 Logs"));
    // The test run points HOME at a scratch folder; the music folder derives from it.
    EXPECT_TRUE(folder.isAChildOf(juce::File("~")));
}

// 600 posts exceed the 512-entry ring, so posts keep reusing ring slots; the counter must still
// see no heap allocation at all.
TEST_F(FlightRecorderTest, PostingIsAllocationFreeAndFillsTheClaimedEntry)
{
    auto r = makeRecorder();
    {
        hl72test::ScopedAllocationCounter allocations;
        for (int i = 0; i < 600; ++i)
            r->post(hl72log::audioSeek, i, -i);
        EXPECT_EQ(allocations.count(), 0);
    }
    EXPECT_EQ(r->posted(), 600);
    // entry(599) is the slot the 600th post claimed; its seq is 600, so sequence numbers count
    // from 1, and time stays 5000 because the counter never moved.
    const auto& last = r->entry(599);
    EXPECT_EQ(last.seq.load(), 600);
    EXPECT_EQ(last.event.load(), hl72log::audioSeek);
    EXPECT_EQ(last.a.load(), 599);
    EXPECT_EQ(last.b.load(), -599);
    EXPECT_EQ(last.time.load(), 5000u);
}

TEST_F(FlightRecorderTest, WritesHeaderAndPaddedEventLinesWithCrLf)
{
    auto r = makeRecorder();
    // Draining with nothing posted must leave no folder and no log file name behind.
    r->drain();
    EXPECT_FALSE(logFolder.exists()) << "a drain with nothing posted must not create anything";
    EXPECT_EQ(r->getLogFile(), juce::File());

    // Times print relative to the first event (5000 ms): 6234 gives 1.234, 128456 gives 123.456,
    // 1234567890 ms later widens past the nine columns without truncation, and 4999 gives -0.001.
    postAt(*r, 5000, hl72log::session, 48000, 512);
    postAt(*r, 6234, hl72log::stop);
    postAt(*r, 128456, hl72log::loop, 0, 5);
    postAt(*r, 5000u + 1234567890u, 23, -7, 0);
    postAt(*r, 4999, -3);
    r->drain();

    const auto file = r->getLogFile();
    ASSERT_TRUE(file.existsAsFile());
    EXPECT_EQ(file.getParentDirectory(), logFolder);
    // The name's time part comes from fakeNow(); the last four digits are any number from 1000 to
    // 9999.
    EXPECT_TRUE(std::regex_match(file.getFileName().toStdString(),
                                 std::regex(R"(vault-20240305-140709-[1-9]\d{3}\.log)")))
        << file.getFileName();

    const std::vector<std::string> expected = {
        "HL72 vault flight recorder " + kDash + " 5 Mar 2024 2:07:09pm",
        "    0.000  session  a=48000 b=512",
        "    1.234  STOP",
        "  123.456  loop  a=0 b=5",
        "1234567.890  ?  a=-7 b=0",
        "   -0.001  ?",
    };
    EXPECT_EQ(readLines(file), expected);

    // Later drains append to the same file, without a second header, timed from the first event.
    r->drain();
    postAt(*r, 7000, hl72log::record, 2);
    r->drain();
    auto lines = readLines(r->getLogFile());
    EXPECT_EQ(r->getLogFile(), file);
    ASSERT_EQ(lines.size(), expected.size() + 1);
    // 7000 - 5000 = 2000 ms after the first event, hence 2.000.
    EXPECT_EQ(lines.back(), "    2.000  RECORD  a=2 b=0");
    EXPECT_EQ(logFolder.getNumberOfChildFiles(juce::File::findFiles), 1);
}

TEST_F(FlightRecorderTest, OverflowLineReportsLostEventsThenTheLatestRing)
{
    auto r = makeRecorder();
    // 600 posts into a 512-entry ring: the first 88 (a = 1..88) are overwritten before the drain.
    for (int i = 0; i < 600; ++i)
        postAt(*r, 5000u + static_cast<std::uint32_t>(i), hl72log::preview, i + 1);
    r->drain();

    auto lines = readLines(r->getLogFile());
    // Header, one overflow line, then the 512 surviving entries.
    ASSERT_EQ(lines.size(), 2u + 512u);
    EXPECT_EQ(lines[1], "  (log ring overflowed " + kDash + " 88 events lost)");
    // Post 89 at 5088 ms is the first written, so it is time zero; the last at 5599 ms prints
    // 0.511.
    EXPECT_EQ(lines[2], "    0.000  preview  a=89 b=0");
    EXPECT_EQ(lines.back(), "    0.511  preview  a=600 b=0");

    // Exactly a full ring between drains loses nothing.
    for (int i = 0; i < 512; ++i)
        postAt(*r, 6000u + static_cast<std::uint32_t>(i), hl72log::seek, i + 1);
    // 512 posts exactly fill the ring, so no overflow line is expected.
    r->drain();
    lines = readLines(r->getLogFile());
    ASSERT_EQ(lines.size(), 2u + 512u + 512u);
    // Times stay measured from the first event written, number 88 at 5088 ms.
    EXPECT_EQ(lines[514], "    0.912  seek  a=1 b=0");
    EXPECT_EQ(lines.back(), "    1.423  seek  a=512 b=0");
}

TEST_F(FlightRecorderTest, NewLogKeepsAtMostNineteenOldOnesDroppingTheFirstByName)
{
    struct Case
    {
        int oldLogs;
        int removed;
    };
    // With 25 old logs, 6 go so that 19 remain beside the new one; 20 lose 1; 19 or fewer lose
    // none.
    for (const Case c : {Case{25, 6}, Case{20, 1}, Case{19, 0}, Case{3, 0}})
    {
        SCOPED_TRACE(c.oldLogs);
        logFolder.deleteRecursively();
        ASSERT_TRUE(logFolder.createDirectory());
        // Created newest first, so only the names give the order.
        for (int i = c.oldLogs - 1; i >= 0; --i)
            ASSERT_TRUE(logFolder.getChildFile(juce::String::formatted("vault-20200101-0000%02d-1000.log", i))
                            .create());
        // A non-log file and a folder named like a log must both survive pruning.
        ASSERT_TRUE(logFolder.getChildFile("notes.txt").create());
        ASSERT_TRUE(logFolder.getChildFile("archive.log").createDirectory());

        auto r = makeRecorder();
        r->post(hl72log::session, 44100, 256);
        r->drain();

        for (int i = 0; i < c.oldLogs; ++i)
            EXPECT_EQ(logFolder.getChildFile(juce::String::formatted("vault-20200101-0000%02d-1000.log", i))
                          .existsAsFile(),
                      i >= c.removed)
                << i;
        EXPECT_TRUE(r->getLogFile().existsAsFile());
        EXPECT_TRUE(logFolder.getChildFile("notes.txt").existsAsFile());
        EXPECT_TRUE(logFolder.getChildFile("archive.log").isDirectory());
        // Counts only top-level *.log files: the kept old logs plus the new one.
        EXPECT_EQ(logFolder.findChildFiles(juce::File::findFiles, false, "*.log").size(),
                  std::min(c.oldLogs, 19) + 1);
    }
}

TEST_F(FlightRecorderTest, UnwritableLogLosesThatDrainsTextSilently)
{
    // A folder that cannot be created: its parent is a plain file.
    {
        const auto blocker = root.getChildFile("not-a-folder");
        ASSERT_TRUE(blocker.replaceWithText("x"));
        // The recorder's folder lies below a plain file, so it can never be created; posts and
        // drains must neither fail loudly nor touch the blocker.
        Recorder r(blocker.getChildFile("HL72 Logs"), Recorder::Clock{&fakeCounter, &fakeNow});
        r.post(hl72log::session, 48000, 512);
        r.drain();
        r.post(hl72log::stop);
        r.drain();
        EXPECT_TRUE(blocker.existsAsFile());
        EXPECT_EQ(blocker.loadFileAsString(), "x");
    }

    // A log file that stops being writable mid-session: that drain's events are consumed, not retried.
    auto r = makeRecorder();
    postAt(*r, 5000, hl72log::session, 48000, 512);
    r->drain();
    const auto file = r->getLogFile();
    ASSERT_TRUE(file.deleteFile());
    // A folder now stands where the log file was, so the next drain cannot write and its event is
    // dropped.
    ASSERT_TRUE(file.createDirectory());
    postAt(*r, 6000, hl72log::cancel);
    r->drain();
    // With the path free again, the next drain recreates the file holding only its own line, with
    // no header; 7500 - 5000 gives 2.500.
    ASSERT_TRUE(file.deleteRecursively());
    postAt(*r, 7500, hl72log::clearAll, 3, 1);
    r->drain();
    EXPECT_EQ(readLines(file), std::vector<std::string>{"    2.500  CLEAR-ALL  a=3 b=1"});
}

// Several threads post while the message thread drains. Every line written must be a whole event
// (its fields consistent with one post) or an overflow or lapped line, and together they must account
// for every post. Short enough to run under ThreadSanitizer.
TEST_F(FlightRecorderTest, ConcurrentPostsAreNeverTorn)
{
    constexpr int kThreads = 3;
    constexpr int kPerThread = 4000;
    // Times are unpredictable here, so eventRe accepts any time value.
    auto r = std::make_unique<Recorder>(logFolder); // the real millisecond counter, as in the plug-in
    std::atomic<int> finished{0};

    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t)
        posters.emplace_back(
            [&r, &finished, t]
            {
                for (int k = 1; k <= kPerThread; ++k)
                {
                    // record, record + 1 and record + 2 print as RECORD, STOP and CANCEL, so the
                    // name identifies the posting thread; b = a * 4 + t lets a torn entry show as
                    // a mismatch.
                    r->post(hl72log::record + t, k, k * 4 + t);
                    // Bursts with short pauses, so drains both overlap posts and fall behind them.
                    if (k % 32 == 0)
                        std::this_thread::sleep_for(std::chrono::microseconds(50));
                }
                finished.fetch_add(1);
            });

    // Drains run while posters are still active, so some drains race with posts and some fall
    // behind by more than a ring.
    while (finished.load() < kThreads)
        r->drain();
    for (auto& p : posters)
        p.join();
    r->drain();
    ASSERT_EQ(r->posted(), kThreads * kPerThread);

    const std::regex eventRe(R"( *-?\d+\.\d{3}  (RECORD|STOP|CANCEL)  a=(\d+) b=(\d+))");
    const std::regex overflowRe("  \\(log ring overflowed " + kDash + " (\\d+) events lost\\)");
    const std::regex lappedRe("  \\(event \\d+ lost " + kDash + " ring lapped\\)");
    const std::string names[kThreads] = {"RECORD", "STOP", "CANCEL"};

    const auto lines = readLines(r->getLogFile());
    ASSERT_FALSE(lines.empty());
    long accounted = 0;
    int lastA[kThreads] = {0, 0, 0};
    // Starts at 1 to skip the header.
    for (std::size_t i = 1; i < lines.size(); ++i)
    {
        std::smatch m;
        if (std::regex_match(lines[i], m, eventRe))
        {
            const auto t = static_cast<int>(std::find(names, names + kThreads, m[1].str()) - names);
            const int a = std::stoi(m[2].str());
            // An entry mixing fields from two posts breaks the b = a * 4 + t relation.
            EXPECT_EQ(std::stoi(m[3].str()), a * 4 + t) << lines[i];
            // Each thread posts a in increasing order, so a smaller or equal a would mean
            // reordered or duplicated output.
            EXPECT_GT(a, lastA[t]) << "events of one thread out of order: " << lines[i];
            lastA[t] = a;
            ++accounted;
        }
        else if (std::regex_match(lines[i], m, overflowRe))
            accounted += std::stol(m[1].str());
        else if (std::regex_match(lines[i], lappedRe))
            ++accounted;
        else
            ADD_FAILURE() << "malformed line " << i << ": " << lines[i];
    }
    // Printed events, overflow counts and lapped lines together must cover all 12000 posts.
    EXPECT_EQ(accounted, kThreads * kPerThread);
}
} // namespace
