/*
 * Exercises the statistics kept in a small bencoded file: loading whole and damaged files,
 * counting, the timing of writes, and the text shown to the user. The fixture gives each test a
 * folder and a clock it can move, and the tests compare the bytes on disk as well as the counters
 * in memory. An object loads the figures of earlier runs, takes the current session's totals
 * through Update, and counts a clean shutdown when it is destroyed. That is why several tests end
 * a scope early: reading the file before and after the closing brace shows a killed and an orderly
 * run.
 */
#include <gtest/gtest.h>

#include <libtorrent/performance_counters.hpp>
#include <libtorrent/session_stats.hpp>
#include <vector>

#include "core/AtomicFile.h"
#include "engine/Statistic.h"
#include "../core/TestFiles.h"

namespace {

// Time in milliseconds. It is a global because the clock is passed as a plain function, which has
// no fixture to read from; SetUp puts it back to 0 so that no test inherits another's time.
uint64_t g_ticks = 0;
uint64_t FakeTicks()
{
    return g_ticks;
}

// A test folder with "statistic.crv" in it and a clock the test moves.
class StatisticTest : public ::testing::Test {
protected:
    void SetUp() override { g_ticks = 0; }
    std::wstring Path() const { return m_folder.File(L"statistic.crv"); }
    // ASSERT_EQ returns from the function it stands in, so this helper has to return void.
    void WriteFile(const std::string& bytes) { ASSERT_EQ(WriteFileAtomically(Path(), bytes), S_OK); }

    TestFolder m_folder;
};

void ExpectCounters(const CStatistic::TCounters& actual, const CStatistic::TCounters& expected, const char* name)
{
    EXPECT_EQ(actual.startCount, expected.startCount) << name;
    EXPECT_EQ(actual.cleanShutdownCount, expected.cleanShutdownCount) << name;
    EXPECT_EQ(actual.totalDownload, expected.totalDownload) << name;
    EXPECT_EQ(actual.totalUpload, expected.totalUpload) << name;
    EXPECT_EQ(actual.torrentsAdded, expected.torrentsAdded) << name;
    EXPECT_EQ(actual.torrentsCreated, expected.torrentsCreated) << name;
    EXPECT_EQ(actual.runningTimeSeconds, expected.runningTimeSeconds) << name;
}

// The keys stand in sorted order, as bencode requires of a dictionary, and the expected files
// below follow the same order.
const char kFullFile[] = "d20:clean_shutdown_counti3e12:running_timei7200e11:start_counti4e14:torrents_addedi5e"
                         "16:torrents_createdi6e14:total_downloadi1000e12:total_uploadi2000ee";

// The cases show the order of reading: download, upload, running time, then the four counts. The
// first value of the wrong type ends the reading, and what was read before it stays. So a bad
// download loses everything, while a bad upload still leaves download at 1000. In the last case
// 4295057296 - 4294967296 = 90000 seconds remain.
TEST_F(StatisticTest, LoadTableOfDamagedFiles)
{
    // Fields: start, clean, download, upload, added, created, running seconds.
    const struct {
        const char* name;
        const char* bytes; // null: no file
        CStatistic::TCounters expected;
    } cases[] = {
        {"no file", nullptr, {}},
        {"empty file", "", {}},
        {"not bencoded", "statistic", {}},
        {"a list", "li1ei2ee", {}},
        {"an integer", "i5e", {}},
        {"truncated", "d14:total_downloadi1000e12:total_upl", {}},
        {"empty dictionary", "de", {}},
        {"complete", kFullFile, {4, 3, 1000, 2000, 5, 6, 7200}},
        {"absent keys stay zero", "d11:start_counti2e12:total_uploadi9ee", {2, 0, 0, 9, 0, 0, 0}},
        {"download not an integer", "d11:start_counti4e14:total_download2:10e", {}},
        {"upload not an integer", "d11:start_counti4e14:total_downloadi1000e12:total_uploadli1eee",
         {0, 0, 1000, 0, 0, 0, 0}},
        {"running time not an integer",
         "d12:running_time1:x11:start_counti4e14:total_downloadi1000e12:total_uploadi2000ee",
         {0, 0, 1000, 2000, 0, 0, 0}},
        // The three bases stay; the four counters are stored together or not at all.
        {"start count not an integer",
         "d12:running_timei7200e11:start_count1:x14:torrents_addedi5e14:total_downloadi1000e"
         "12:total_uploadi2000ee",
         {0, 0, 1000, 2000, 0, 0, 7200}},
        {"last counter not an integer",
         "d20:clean_shutdown_counti3e12:running_timei7200e11:start_counti4e14:torrents_addedi5e"
         "16:torrents_createdde14:total_downloadi1000e12:total_uploadi2000ee",
         {0, 0, 1000, 2000, 0, 0, 7200}},
        {"running time keeps its low 32 bits", "d12:running_timei4295057296ee", {0, 0, 0, 0, 0, 0, 90000}},
    };
    for (const auto& c : cases) {
        ::DeleteFileW(Path().c_str());
        // The file of the previous case was deleted just above, so with null bytes there is none
        // when the object is made.
        if (c.bytes)
            WriteFile(c.bytes);
        CStatistic statistic(Path(), &FakeTicks);
        ExpectCounters(statistic.GetCounters(), c.expected, c.name);
    }
}

// Found by the fuzzer: a count at its top wrapped to the lowest value.
TEST_F(StatisticTest, CountsAtTheirTopStayThere)
{
    // 9223372036854775807 is INT64_MAX, so one more on any of the four counts would overflow.
    WriteFile("d20:clean_shutdown_counti9223372036854775807e11:start_counti9223372036854775807e"
              "14:torrents_addedi9223372036854775807e16:torrents_createdi9223372036854775807ee");
    CStatistic statistic(Path(), &FakeTicks);
    statistic.OnStart();
    statistic.OnCleanShutdown();
    statistic.OnTorrentAdded();
    statistic.OnTorrentCreated();
    const CStatistic::TCounters counters = statistic.GetCounters();
    EXPECT_EQ(counters.startCount, INT64_MAX);
    EXPECT_EQ(counters.cleanShutdownCount, INT64_MAX);
    EXPECT_EQ(counters.torrentsAdded, INT64_MAX);
    EXPECT_EQ(counters.torrentsCreated, INT64_MAX);
}

TEST_F(StatisticTest, BasesReadBeforeADamagedKeyAreSavedEvenBeforeTheFirstRefresh)
{
    WriteFile("d12:running_timei7200e11:start_count1:x14:total_downloadi1000e12:total_uploadi2000ee");
    // The temporary object is destroyed at the end of this statement, before the file is read. Its
    // destruction adds the one clean shutdown expected below, while the start count stays 0
    // because OnStart was not called. Save comes without a previous Update, so the loaded 1000,
    // 2000 and 7200 must already count as current figures.
    CStatistic(Path(), &FakeTicks).Save();
    EXPECT_EQ(ReadFileBytes(Path()),
              "d20:clean_shutdown_counti1e12:running_timei7200e11:start_counti0e14:torrents_addedi0e"
              "16:torrents_createdi0e14:total_downloadi1000e12:total_uploadi2000ee");
}

TEST_F(StatisticTest, DamagedFileIsReplacedWholeAtTheNextSave)
{
    WriteFile("garbage");
    CStatistic statistic(Path(), &FakeTicks);
    statistic.OnStart();
    // The object is still alive here, so the file shows one start and no clean shutdown.
    ASSERT_EQ(statistic.Save(), S_OK);
    EXPECT_EQ(ReadFileBytes(Path()),
              "d20:clean_shutdown_counti0e12:running_timei0e11:start_counti1e14:torrents_addedi0e"
              "16:torrents_createdi0e14:total_downloadi0e12:total_uploadi0ee");
    // The temporary file used for the atomic write must not be left beside the real one.
    EXPECT_FALSE(FileExists(Path() + kAtomicTempSuffix));
}

TEST_F(StatisticTest, TwoRunsAddUpAndOnlyTheOrderlyOneCountsItsShutdown)
{
    // Just below the point where a 32-bit millisecond tick wraps.
    g_ticks = 0xFFFFFF00ull;
    {
        CStatistic statistic(Path(), &FakeTicks);
        statistic.OnStart();
        statistic.OnTorrentAdded();
        statistic.OnTorrentAdded();
        statistic.OnTorrentCreated();
        // This is 2160000000 ms, more than a signed 32-bit number can hold, and the clock also
        // passes the 32-bit wrap on the way. The stored 2160000 seconds come out right only with
        // 64-bit arithmetic.
        g_ticks += 25ull * 86400 * 1000; // 25 days
        // The file is read while the object still lives, so it was this call that wrote it.
        statistic.Update(1000, 500);
        // What a killed run leaves: started, not cleanly shut down.
        EXPECT_EQ(ReadFileBytes(Path()),
                  "d20:clean_shutdown_counti0e12:running_timei2160000e11:start_counti1e14:torrents_addedi2e"
                  "16:torrents_createdi1e14:total_downloadi1000e12:total_uploadi500ee");
    }
    CStatistic statistic(Path(), &FakeTicks);
    // The clean shutdown is now 1, added when the first object went out of scope.
    ExpectCounters(statistic.GetCounters(), {1, 1, 1000, 500, 2, 1, 2160000}, "loaded");
    statistic.OnStart();
    g_ticks += 10 * 1000;
    // The arguments are the totals of this session, added to the loaded figures: 1000 + 24 = 1024
    // and 500 + 12 = 512. The time works the same way, 2160000 + 10 seconds.
    statistic.Update(24, 12);
    ExpectCounters(statistic.GetCounters(), {2, 1, 1024, 512, 2, 1, 2160010}, "second run");
}

// The running time the file holds, -1 when there is no file.
int64_t StoredRunningTime(const std::wstring& path)
{
    const std::string bytes = ReadFileBytes(path);
    const size_t at = bytes.find("12:running_timei");
    // The searched text is 16 characters long, so the number starts at offset 16, and stoll stops
    // at the closing "e".
    return at == std::string::npos ? -1 : std::stoll(bytes.substr(at + 16));
}

// The period is 60 seconds and runs from the last write, whatever caused it. The write at 32 moves
// the next one to 92: at 91 only 59 seconds have passed and the file still says 32.
TEST_F(StatisticTest, UpdatesWriteAtOnceAfterACountAndOtherwiseOncePerPeriod)
{
    // Each step moves the clock to `second`, may count something, updates,
    // and finds the file's running time (what the last write stored).
    enum class Count { None, Added, Created };
    const struct {
        const char* name;
        int64_t second;
        Count count;
        int64_t stored;
    } steps[] = {
        {"the first update writes", 0, Count::None, 0},
        {"a second later: nothing new to count", 1, Count::None, 0},
        {"bytes moved, within the period", 30, Count::None, 0},
        {"a torrent added", 31, Count::Added, 31},
        {"a torrent created", 32, Count::Created, 32},
        {"just within the period", 91, Count::None, 32},
        {"the period since the last write is over", 92, Count::None, 92},
    };
    CStatistic statistic(Path(), &FakeTicks);
    statistic.OnStart();
    for (const auto& step : steps) {
        g_ticks = static_cast<uint64_t>(step.second) * 1000;
        if (step.count == Count::Added)
            statistic.OnTorrentAdded();
        else if (step.count == Count::Created)
            statistic.OnTorrentCreated();
        // The bytes passed are a running total, not an increase. The file therefore ends with 92 *
        // 100 = 9200 and not with the sum of all steps.
        statistic.Update(step.second * 100, 0);
        EXPECT_EQ(StoredRunningTime(Path()), step.stored) << step.name;
    }
    EXPECT_EQ(ReadFileBytes(Path()),
              "d20:clean_shutdown_counti0e12:running_timei92e11:start_counti1e14:torrents_addedi1e"
              "16:torrents_createdi1e14:total_downloadi9200e12:total_uploadi0ee");
}

TEST_F(StatisticTest, AFailedWriteIsTriedAgainAtTheNextUpdateAndTheExitAlwaysWrites)
{
    // The folder does not exist yet, which makes the first write fail.
    const std::wstring folder = m_folder.File(L"later");
    const std::wstring path = folder + L"\\statistic.crv";
    {
        CStatistic statistic(path, &FakeTicks);
        statistic.OnStart();
        statistic.Update(0, 0);
        EXPECT_EQ(StoredRunningTime(path), -1) << "no folder yet";
        ASSERT_TRUE(::CreateDirectoryW(folder.c_str(), nullptr));
        // Only one second has passed since the failed attempt, so the write expected next shows
        // that a failure does not start a new period.
        g_ticks = 1000;
        statistic.Update(0, 0);
        EXPECT_EQ(StoredRunningTime(path), 1) << "written once the folder exists";
        g_ticks = 5000;
        statistic.Update(0, 0);
        EXPECT_EQ(StoredRunningTime(path), 1) << "within the period";
    }
    EXPECT_EQ(StoredRunningTime(path), 5) << "the orderly exit writes what the period held back";
    ::DeleteFileW(path.c_str());
    ::RemoveDirectoryW(folder.c_str());
}

TEST_F(StatisticTest, FirstRunText)
{
    CStatistic statistic(Path(), &FakeTicks);
    statistic.OnStart();
    EXPECT_EQ(statistic.GetText(), L"Program launched:\t1 times\r\nTotal downloaded:\t0 B\r\nTotal uploaded:\t0 B\r\n"
                                   L"Added torrents:\t0\r\nCreated torrents:\t0\r\nRunning time:\t00:00:00\r\n\r\n"
                                   L"Session information:\r\nDownloaded:\t0 B\r\nUploaded:\t0 B\r\n"
                                   L"Running time:\t00:00:00");
}

TEST_F(StatisticTest, TextAddsThisRunToTheLoadedFigures)
{
    WriteFile("d20:clean_shutdown_counti3e12:running_timei90000e11:start_counti4e14:torrents_addedi5e"
              "16:torrents_createdi6e14:total_downloadi1536e12:total_uploadi0ee");
    // The clock does not start at 0, so the session time of 00:01:01 shows that the run is
    // measured from its own start.
    g_ticks = 5000;
    CStatistic statistic(Path(), &FakeTicks);
    statistic.OnStart();
    g_ticks += 61 * 1000;
    // Totals are 1536 + 1024 = 2560 bytes, shown as 2.5 kB, and 0 + 2048 as 2 kB. The time is
    // 90000 + 61 seconds, and from one day on only days and hours are shown, so the 61 seconds
    // appear in the session part alone.
    statistic.Update(1024, 2048);
    EXPECT_EQ(statistic.GetText(),
              L"Program launched:\t5 times\r\nTotal downloaded:\t2.5 kB\r\nTotal uploaded:\t2 kB\r\n"
              L"Added torrents:\t5\r\nCreated torrents:\t6\r\nRunning time:\t1 day(s) 1 hour(s)\r\n\r\n"
              L"Session information:\r\nDownloaded:\t1 kB\r\nUploaded:\t2 kB\r\nRunning time:\t00:01:01");
}

TEST(StatisticTotalsTest, SessionTotalsAreAllBytesReceivedAndSent)
{
    // Filling the rest with 7 makes a read from a wrong index show up as a wrong total.
    std::vector<int64_t> counters(lt::counters::num_counters, 7);
    counters[lt::find_metric_idx("net.recv_bytes")] = 123456;
    counters[lt::find_metric_idx("net.sent_bytes")] = 654321;
    const auto totals = SessionTotalsFromCounters(counters);
    EXPECT_EQ(totals.first, 123456);
    EXPECT_EQ(totals.second, 654321);
}

} // namespace
