/*
 * Checks the log through the two files it writes and the window of recent lines it holds in
 * memory. A line passed to Write gets a number and loses the queries of its addresses; it then
 * goes into the window, into the debug copy with a time of day, and into the log file while
 * SetStoreToFile has that switched on. The fixture supplies the clock that ages the window, so
 * tests move time by setting a member. Batching, encoding and query stripping are also tested on
 * their own, below the log.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <utility>
#include <vector>

#include "core/Log.h"
#include "core/LogFileBatch.h"
#include "TestFiles.h"

namespace {

class LogTest : public ::testing::Test {
protected:
    // The clock lambda reads the fixture's member at each call, so assigning now takes effect on a
    // log that already exists. It holds this, so a log must not outlive its fixture.
    CLog MakeLog()
    {
        return CLog(folder.File(L"CRV.log"), folder.File(L"Crvapp.log"), [this] { return now; });
    }
    // File logging on, with nothing in the window yet.
    static void StoreToFile(CLog& log)
    {
        std::wstring recent;
        log.SetStoreToFile(recent, true);
    }
    std::string LogFile() const { return ReadFileBytes(folder.File(L"CRV.log")); }
    std::string DebugFile() const { return ReadFileBytes(folder.File(L"Crvapp.log")); }

    TestFolder folder;
    int64_t now = 1000;
};

TEST_F(LogTest, LinesAreNumberedFromZero)
{
    CLog log = MakeLog();
    log.Write(L"first");
    log.Write(L"second");
    std::wstring recent;
    EXPECT_TRUE(log.SetStoreToFile(recent, false));
    EXPECT_EQ(recent, L"[0] first\n[1] second\n");
}

// Age is the clock minus the time of writing, and 3 is still kept: at 1004 the line from 1000 is 4
// old and goes, the one from 1001 is 3 old and stays.
TEST_F(LogTest, WindowKeepsThreeSecondsDropsFour)
{
    CLog log = MakeLog();
    log.Write(L"old");       // t = 1000
    now = 1001;
    log.Write(L"newer");     // t = 1001
    now = 1004;              // "old" is 4 s old, "newer" 3 s
    std::wstring recent;
    EXPECT_TRUE(log.SetStoreToFile(recent, false));
    EXPECT_EQ(recent, L"[1] newer\n");
    now = 1010;
    // Nothing was written since the last call, so asking alone has to prune. The string still
    // holds "[1] newer" from before and must be emptied, not left as it was.
    EXPECT_FALSE(log.SetStoreToFile(recent, false));
    EXPECT_TRUE(recent.empty());
}

TEST_F(LogTest, FileLoggingFollowsTheSwitch)
{
    CLog log = MakeLog();
    log.Write(L"before");
    std::wstring recent;
    log.SetStoreToFile(recent, true);
    log.Write(L"during");
    log.SetStoreToFile(recent, false);
    log.Write(L"after");
    // The number is 1 because "before" took 0 although it was not stored: numbering does not
    // depend on the switch.
    EXPECT_EQ(LogFile(), "[1] during\r\n");

    const std::string debug = DebugFile();
    // The debug copy takes lines whatever the switch says, with a time in place of the number.
    // regex_match covers the whole text, so an extra line would fail it.
    EXPECT_TRUE(std::regex_match(debug, std::regex(R"(\[\d\d:\d\d:\d\d\] before\r\n)"
                                                   R"(\[\d\d:\d\d:\d\d\] during\r\n)"
                                                   R"(\[\d\d:\d\d:\d\d\] after\r\n)")))
        << debug;
}

// Batches nest by depth: the inner end brings it from 2 to 1 and writes nothing, the outer one
// brings it to 0 and writes the three held lines in order.
TEST_F(LogTest, BatchHoldsFileLinesUntilItsOutermostEnd)
{
    CLog log = MakeLog();
    std::wstring recent;
    log.SetStoreToFile(recent, true);
    log.Write(L"alone");
    log.BeginBatch();
    log.Write(L"one");
    log.BeginBatch();
    log.Write(L"two");
    log.EndBatch();
    EXPECT_EQ(LogFile(), "[0] alone\r\n"); // still held by the outer batch
    log.Write(L"three");
    log.EndBatch();
    log.EndBatch(); // an unmatched end changes nothing
    log.Write(L"after");
    EXPECT_EQ(LogFile(), "[0] alone\r\n[1] one\r\n[2] two\r\n[3] three\r\n[4] after\r\n");
    const std::string debug = DebugFile();
    EXPECT_TRUE(std::regex_match(debug, std::regex(R"((\[\d\d:\d\d:\d\d\] (alone|one|two|three|after)\r\n){5})")))
        << debug;
    log.SetStoreToFile(recent, false);
    EXPECT_EQ(recent, L"[0] alone\n[1] one\n[2] two\n[3] three\n[4] after\n");
}

// The debug copy's time of day is taken once per second: each line still
// carries the local time at which it was written, across a turn of the second.
TEST_F(LogTest, DebugCopyCarriesTheLocalTimeOfEachLine)
{
    // Fixed width with leading zeros lets the times be compared as strings.
    const auto clock = [] {
        SYSTEMTIME local{};
        ::GetLocalTime(&local);
        char text[16];
        std::snprintf(text, sizeof text, "%02u:%02u:%02u", local.wHour, local.wMinute, local.wSecond);
        return std::string(text);
    };
    CLog log = MakeLog();
    std::vector<std::pair<std::string, std::string>> bounds;
    for (int line = 0; line < 3; ++line) {
        if (line > 0)
            ::Sleep(1100); // the next line is written in a later second
        // The local time is taken on both sides of the write, because the second may turn in
        // between; the stamp has to lie within the two. The fixture's clock stays at 1000 here, so
        // it cannot be the source of the stamps.
        const std::string before = clock();
        log.Write(L"line");
        bounds.emplace_back(before, clock());
    }
    const std::string debug = DebugFile();
    ASSERT_EQ(debug.size(), 3 * std::string("[00:00:00] line\r\n").size()) << debug;
    for (size_t line = 0; line < bounds.size(); ++line) {
        const std::string stamp = debug.substr(line * 17 + 1, 8);
        // Around midnight the bounds wrap; the stamp is then one of them.
        if (bounds[line].first <= bounds[line].second) {
            EXPECT_LE(bounds[line].first, stamp) << debug;
            EXPECT_LE(stamp, bounds[line].second) << debug;
        } else {
            EXPECT_TRUE(stamp == bounds[line].first || stamp == bounds[line].second) << debug;
        }
    }
    // Two pauses lie between the first and third lines, so equal stamps would mean that the time
    // was taken once and never renewed.
    EXPECT_NE(debug.substr(1, 8), debug.substr(2 * 17 + 1, 8)) << debug;
}

TEST(LogFileBatchTest, OneTextPerFileInOrder)
{
    TestFolder folder;
    CLogFileBatch batch;
    EXPECT_TRUE(batch.IsEmpty());
    batch.Add(folder.File(L"a.log"), L"a1\n");
    batch.Add(folder.File(L"b.log"), L"b1\n");
    batch.Add(folder.File(L"a.log"), L"a2\n");
    // The folder does not exist, so this file cannot be opened. Flush drops its text and still
    // writes the others, and the batch is empty afterwards.
    batch.Add(folder.File(L"missing\\x.log"), L"skipped\n");
    // Add only holds text; the file has no content before Flush.
    EXPECT_FALSE(ReadFileBytes(folder.File(L"a.log")).size());
    batch.Flush();
    EXPECT_TRUE(batch.IsEmpty());
    EXPECT_EQ(ReadFileBytes(folder.File(L"a.log")), "a1\r\na2\r\n");
    EXPECT_EQ(ReadFileBytes(folder.File(L"b.log")), "b1\r\n");
    batch.Add(folder.File(L"a.log"), L"a3\n");
    batch.Flush();
    EXPECT_EQ(ReadFileBytes(folder.File(L"a.log")), "a1\r\na2\r\na3\r\n");
}

// The buffers live on from batch to batch: a later batch whose files come in
// another order, or fewer of them, writes only its own lines.
TEST(LogFileBatchTest, LaterBatchesWriteOnlyTheirOwnLines)
{
    TestFolder folder;
    CLogFileBatch batch;
    const std::wstring a = folder.File(L"a.log"), b = folder.File(L"b.log"), c = folder.File(L"c.log");
    batch.Add(a, L"a1\n");
    batch.Add(b, L"b1\n");
    batch.Add(c, L"c1\n");
    batch.Flush();
    // This batch has no text for b and brings c before a. Text of b left in its buffer would be
    // written again and show up as a second "b1" in the final check.
    batch.Add(c, L"c2\n");
    batch.Add(a, L"a2\n");
    batch.Flush();
    batch.Flush(); // nothing held: nothing written
    batch.Add(b, L"b2\n");
    batch.Flush();
    EXPECT_EQ(ReadFileBytes(a), "a1\r\na2\r\n");
    EXPECT_EQ(ReadFileBytes(b), "b1\r\nb2\r\n");
    EXPECT_EQ(ReadFileBytes(c), "c1\r\nc2\r\n");
}

TEST(EncodeLogTextTest, TextModeBytes)
{
    const struct {
        const wchar_t* text;
        const char* bytes;
    } cases[] = {
        {L"", ""},
        {L"line\n", "line\r\n"},
        {L"\n\n", "\r\n\r\n"},
        {L"a\nb", "a\r\nb"},
        {L"cr lf\r\n", "cr lf\r\r\n"}, // as a text-mode stream writes it
        {L"no end", "no end"},
        {L"\u4E2D\n", "?\r\n"},
        // ASCII first, then a character of the code page's and one without
        {L"ok\n\u00E9\u4E2D\nend", "ok\r\n\x82?\r\nend"},
        {L"\x7F\x01\t", "\x7F\x01\t"},
    };
    for (const auto& c : cases) {
        // The existing content shows that the function appends and does not replace what the
        // buffer holds.
        std::string bytes = "kept|";
        EncodeLogText(c.text, bytes);
        EXPECT_EQ(bytes, std::string("kept|") + c.bytes) << testing::PrintToString(std::wstring(c.text));
    }
}

TEST_F(LogTest, WindowGivesBackEveryCharacterAsWritten)
{
    CLog log = MakeLog();
    // The window is not limited to the code page as the files are, so these must come back
    // unchanged, surrogate pair included. The empty text still takes a number, and the one with a
    // line feed inside takes one, not two.
    const std::wstring texts[] = {L"ascii", L"\u00E9t\u00E9 \u4E2D\u6587 \U0001F600 end", L"", L"a\nb"};
    std::wstring expected;
    for (size_t i = 0; i < std::size(texts); ++i) {
        log.Write(texts[i].c_str());
        expected += L"[" + std::to_wstring(i) + L"] " + texts[i] + L"\n";
    }
    // The earlier lines are 2 seconds old at this point, within the limit, so none is pruned.
    now = 1002; // a later second's lines follow the earlier ones
    log.Write(L"later");
    expected += L"[4] later\n";
    std::wstring recent;
    EXPECT_TRUE(log.SetStoreToFile(recent, false));
    EXPECT_EQ(recent, expected);
}

// The overload without a string answers whether the window has lines but does not hand them out,
// so a later call with a string still gets both. It prunes in the same way, which is why it
// returns false at the end.
TEST_F(LogTest, SwitchWithoutTheLinesTellsWhetherAnyAndKeepsThem)
{
    CLog log = MakeLog();
    EXPECT_FALSE(log.SetStoreToFile(true));
    log.Write(L"first");
    EXPECT_EQ(LogFile(), "[0] first\r\n");
    EXPECT_TRUE(log.SetStoreToFile(false));
    log.Write(L"second");
    EXPECT_EQ(LogFile(), "[0] first\r\n");
    std::wstring recent;
    EXPECT_TRUE(log.SetStoreToFile(recent, false));
    EXPECT_EQ(recent, L"[0] first\n[1] second\n");
    now = 1004;
    EXPECT_FALSE(log.SetStoreToFile(false)); // both 4 s old: pruned
}

TEST_F(LogTest, SecondRunAppendsLogAndEmptiesDebugCopy)
{
    {
        CLog log = MakeLog();
        StoreToFile(log);
        log.Write(L"run one");
    }
    CLog log = MakeLog();
    // Checked before anything is written: creating the log is what empties the debug copy. The log
    // file keeps the earlier run, and numbering starts again at 0 after it.
    EXPECT_EQ(DebugFile(), "");
    StoreToFile(log);
    log.Write(L"run two");
    EXPECT_EQ(LogFile(), "[0] run one\r\n[0] run two\r\n");
}

// The text is never used as a format string; if it were, %s and %d would look for arguments that
// do not exist.
TEST_F(LogTest, PlaceholdersInTextStayAsTheyAre)
{
    CLog log = MakeLog();
    StoreToFile(log);
    log.Write(L"100%1% %s %d");
    EXPECT_EQ(LogFile(), "[0] 100%1% %s %d\r\n");
}

TEST_F(LogTest, UnmappableCharactersKeepTheRestOfTheLine)
{
    CLog log = MakeLog();
    StoreToFile(log);
    log.Write(L"name \u4E2D\u6587 end");
    const std::string line = LogFile();
    // Only the 9 bytes before and the 5 bytes after the two characters are compared, since what
    // stands for them depends on the code page.
    EXPECT_EQ(line.substr(0, 9), "[0] name ");
    EXPECT_EQ(line.substr(line.size() - 5), "end\r\n");
}

TEST_F(LogTest, TrackerPasskeysNeverReachEitherFile)
{
    CLog log = MakeLog();
    StoreToFile(log);
    log.Write(L"Tracker reply: http://tracker.example/announce?passkey=SECRET123&info_hash=x (200)");
    // The cut runs from the question mark to the next space, so the path and the trailing "(200)"
    // survive.
    EXPECT_EQ(LogFile(), "[0] Tracker reply: http://tracker.example/announce (200)\r\n");
    EXPECT_EQ(DebugFile().find("SECRET123"), std::string::npos);
    // The window is checked too, because its lines are handed back to callers; stripping only on
    // the way to the files would leave the key here.
    std::wstring recent;
    log.SetStoreToFile(recent, true);
    EXPECT_EQ(recent.find(L"SECRET123"), std::wstring::npos);
}

TEST(StripUrlQueriesTest, Table)
{
    const struct {
        const wchar_t* in;
        const wchar_t* out;
    } cases[] = {
        {L"no address", L"no address"},
        {L"http://t/a?k=1", L"http://t/a"},
        {L"HTTPS://t/a?k=1 then text?", L"HTTPS://t/a then text?"},
        {L"udp://t:6969/announce?x", L"udp://t:6969/announce"},
        {L"two http://a/?1 and http://b/x?2", L"two http://a/ and http://b/x"},
        {L"\"http://t/a?k=1\"", L"\"http://t/a\""},
        {L"http://t/a", L"http://t/a"},
        {L"why? ok", L"why? ok"},
        {L"hTtP://t/a?k=1", L"hTtP://t/a"},
        {L"Udp://t/a?k=1", L"Udp://t/a"},
        {L"xhttp://t/a?k=1", L"xhttp://t/a"},
        {L"http:/t/a?k=1", L"http:/t/a?k=1"},
        {L"htt", L"htt"},
        {L"\u00e9t\u00e9 http://t/\u00e9?k=\u00e9 fin?", L"\u00e9t\u00e9 http://t/\u00e9 fin?"},
        {L"\u0130TTP://t/a?k=1", L"\u0130TTP://t/a?k=1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StripUrlQueries(c.in), c.out) << c.in;
}

} // namespace
