/*
 * Pins the exact wording and arithmetic of the helpers that turn plain torrent facts into display
 * text, along with the seeding cut-off rule and the log file path. Each test passes literal inputs
 * and compares the results, with no fixture or state shared between tests, so they can run in any
 * order. Some results feed other helpers: a remaining time becomes part of the progress line, and
 * a share ratio, including its NaN and infinite forms, is what the seeding rule compares.
 */
#include <gtest/gtest.h>

#include <boost/date_time/posix_time/posix_time.hpp>
#include <cmath>
#include <limits>

#include "engine/JobTexts.h"
#include "resources/resource.h"

namespace {

TEST(JobTextsTest, StateWordTable)
{
    struct Case {
        TorrentStateFacts facts;
        UINT id;
    };
    // The pause flags outrank the state number: a paused session gives queued even with state 5,
    // and a paused torrent is queued or paused depending on the auto-managed flag. The tracker
    // reply matters for state 3 but not for state 4. An unmapped state such as 7 yields id 0.
    const Case cases[] = {
        // session paused, paused, auto-managed, state, tracker replied
        {{true, false, false, 3, true}, IDS_STATE_QUEUED},
        {{true, true, false, 5, true}, IDS_STATE_QUEUED},
        {{false, true, true, 3, true}, IDS_STATE_QUEUED},
        {{false, true, false, 3, true}, IDS_STATE_PAUSED},
        {{false, false, false, 0, true}, IDS_STATE_QUEUED_FOR_CHECKING},
        {{false, false, true, 1, true}, IDS_STATE_CHECKING},
        {{false, false, true, 2, true}, IDS_STATE_DOWNLOADING_METADATA},
        {{false, false, true, 3, true}, IDS_STATE_DOWNLOADING},
        {{false, false, true, 3, false}, IDS_STATE_CONNECTING_TO_TRACKER},
        {{false, false, true, 4, false}, IDS_STATE_SEEDING},
        {{false, false, true, 5, true}, IDS_STATE_SEEDING},
        {{false, false, true, 6, true}, IDS_STATE_ALLOCATING},
        {{false, false, true, 7, true}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TorrentStateTextId(c.facts), c.id) << "state " << c.facts.state;
    // The text form must turn id 0 into an empty string, while a mapped id yields its resource
    // wording.
    EXPECT_EQ(TorrentStateText({false, true, false, 3, true}), L"paused");
    EXPECT_EQ(TorrentStateText({false, false, true, 7, true}), L"");
}

TEST(JobTextsTest, NamesAndTitles)
{
    // Exactly 30 characters long, so the limit of 30 below tests the inclusive boundary.
    const std::wstring thirty = L"abcdefghijklmnopqrstuvwxyz0123";
    // The limit counts only the characters kept; the three dots come on top, giving 13 here.
    EXPECT_EQ(TruncateName(thirty, 10), L"abcdefghij...");
    EXPECT_EQ(TruncateName(thirty, 30), thirty);
    // Zero means no limit, not an empty name.
    EXPECT_EQ(TruncateName(thirty, 0), thirty);
    EXPECT_EQ(TitleMarkup(L"Holiday photos", L"seeding"), L"Holiday photos <span style=11>seeding</span>");
}

TEST(JobTextsTest, RatesWithAndWithoutLimit)
{
    // Units are steps of 1024: 1536 / 1024 = 1.5 and 25600 / 1024 = 25, where a whole number loses
    // its decimal.
    EXPECT_EQ(RateText(1536, 25600), L"1.5 kB/s (25 kB/s)");
    EXPECT_EQ(RateText(1536, -1), L"1.5 kB/s");
    EXPECT_EQ(RateText(1536, 0), L"1.5 kB/s") << "the library reports no limit as 0";
}

TEST(JobTextsTest, ShareRatioInSinglePrecision)
{
    EXPECT_FLOAT_EQ(ShareRatio(700, 700, 0), 1.0f);
    EXPECT_FLOAT_EQ(ShareRatio(350, 0, 700), 0.5f) << "wanted bytes stand in before any download";
    // The zero divisor must reach a floating-point division: 0/0 gives NaN and 5/0 gives infinity,
    // and the seeding rule treats the two differently.
    EXPECT_TRUE(std::isnan(ShareRatio(0, 0, 0)));
    EXPECT_TRUE(std::isinf(ShareRatio(5, 0, 0)));
}

TEST(JobTextsTest, RemainingTime)
{
    struct Case {
        int64_t wanted;
        float progress;
        int rate;
        int64_t seconds;
        const wchar_t* text;
    };
    // The result is the bytes left divided by the rate, cut to whole seconds. In the fifth row
    // 176400000 / 1000 = 176400 s, which is 2 days and 1 hour. A zero rate has to be caught before
    // the division, and zero seconds gives empty text.
    const Case cases[] = {
        {1000, 0.5f, 0, 0, L""},
        {1000, 1.0f, 100, 0, L""},
        {1000, 0.0f, 100, 10, L"00:00:10"},
        {3600 * 100, 0.0f, 100, 3600, L"01:00:00"},
        {int64_t{86400} * 2 * 1000 + 3600 * 1000, 0.0f, 1000, 2 * 86400 + 3600, L"2 day(s) 1 hour(s)"},
        {1000, 0.999f, 100, 0, L""}, // less than a second: nothing to show
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RemainingSeconds(c.wanted, c.progress, c.rate), c.seconds) << c.wanted << " " << c.rate;
        EXPECT_EQ(RemainingTimeText(c.wanted, c.progress, c.rate), c.text) << c.wanted << " " << c.rate;
    }
    // As a floating-point value the largest int64_t rounds up to 2^63, which no longer fits the
    // type, so the result has to be clamped before it is converted back.
    EXPECT_EQ(RemainingSeconds(std::numeric_limits<int64_t>::max(), 0.0f, 1), std::numeric_limits<int64_t>::max());
}

TEST(JobTextsTest, AddedOn)
{
    using namespace boost::posix_time;
    // An unset time has no date fields to format, so it yields empty text.
    EXPECT_EQ(AddedOnText(ptime(not_a_date_time)), L"");
    EXPECT_EQ(AddedOnText(time_from_string("2010-09-12 14:30:05")), L"2010-09-12 14:30:05");
    EXPECT_EQ(AddedOnText(time_from_string("2001-01-02 03:04:05")), L"2001-01-02 03:04:05");
}

TEST(JobTextsTest, SwarmCounts)
{
    EXPECT_EQ(SeedsText(3, 10, 4), L"Seeds: <span style=10>3</span> (<span style=10>10</span>)");
    // A total of -1 means unknown, and the last argument, 4, takes its place.
    EXPECT_EQ(SeedsText(3, -1, 4), L"Seeds: <span style=10>3</span> (<span style=10>4</span>)");
    // The bracketed figure is a sum: 10 + 20 = 30 from the reported totals, or 4 + 7 = 11 from the
    // fallbacks when both are -1. The two spaces before the bracket are part of the expected text.
    EXPECT_EQ(PeersText(2, 10, 4, 20, 7), L"Peers: <span style=10>2</span>  (<span style=10>30</span>)");
    EXPECT_EQ(PeersText(2, -1, 4, -1, 7), L"Peers: <span style=10>2</span>  (<span style=10>11</span>)");
}

TEST(JobTextsTest, Progress)
{
    ProgressFacts downloading;
    downloading.totalDone = 512 * 1024;
    downloading.totalWanted = 1024 * 1024;
    downloading.progress = 0.5f;
    downloading.remainingTime = L"00:00:10";
    EXPECT_EQ(ProgressText(downloading), L"<span style=10>512 kB</span> of <span style=10>1 MB</span> "
                                         L"(<span style=10>50.0%</span>) - 00:00:10");
    // An empty remaining time selects the "unknown" wording rather than leaving a dangling dash.
    downloading.remainingTime.clear();
    EXPECT_EQ(ProgressText(downloading), L"<span style=10>512 kB</span> of <span style=10>1 MB</span> "
                                         L"(<span style=10>50.0%</span>) - Remaining download time is unknown");

    // A finished job switches to another layout, built from the bytes done, the upload total and
    // the ratio, without percentage or remaining time.
    ProgressFacts finished;
    finished.finished = true;
    finished.totalDone = 1024 * 1024;
    finished.allTimeUpload = 256 * 1024;
    finished.shareRatio = 0.25f;
    EXPECT_EQ(ProgressText(finished), L"<span style=10>1 MB</span>, Uploaded <span style=10>256 kB</span> "
                                      L"(Ratio <span style=10>0.250</span>)")
        << "the ratio keeps the three decimals of its text";
}

TEST(JobTextsTest, SeedingPolicy)
{
    const float nan = std::nanf("");
    struct Case {
        int64_t option;
        float share;
        float ratio;
        int64_t seeding;
        int64_t time;
        bool ends;
    };
    // Option 1 compares only the ratio and option 2 only the seeding time, both inclusively: 18000
    // of 18000 ends, 17999 does not. Options 0 and 3 do not end seeding, whatever the other
    // values. NaN must not end it either, which holds for share >= ratio but would break if
    // written as !(share < ratio).
    const Case cases[] = {
        {0, 9.0f, 1.0f, 99999, 1, false},
        {3, 9.0f, 1.0f, 99999, 1, false},
        {1, 1.0f, 1.0f, 0, 0, true},
        {1, 0.99f, 1.0f, 99999, 0, false},
        {1, nan, 1.0f, 0, 0, false},
        {1, std::numeric_limits<float>::infinity(), 1.0f, 0, 0, true},
        {2, 0.0f, 1.0f, 18000, 18000, true},
        {2, 9.0f, 1.0f, 17999, 18000, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SeedingPolicyEnds(c.option, c.share, c.ratio, c.seeding, c.time), c.ends)
            << "option " << c.option << " share " << c.share << " seeding " << c.seeding;
}

TEST(JobTextsTest, TrackerTimes)
{
    struct Case {
        uint64_t now, lastReply;
        bool counts;
        uint64_t lastScrape;
        int64_t nextAnnounce;
        int64_t interval, scrapeAge;
    };
    // Clock values are in milliseconds, results in seconds. The interval is the time since the
    // reply plus the time to go: (100000 - 40000) / 1000 + 1740 = 1800. It stays 0 without a
    // reply, and an age of -1 means unknown. The clock values are unsigned, so in the last row
    // 1000 - 5000 would wrap to a huge number unless the order is checked first.
    const Case cases[] = {
        {100000, 0, false, 0, 60, 0, -1},            // no reply yet
        {100000, 0, true, 0, 60, 0, -1},             // counts without a reply time: unknown age
        {100000, 40000, false, 0, 1740, 1800, -1},   // 60 s after the reply, 1740 s to go
        {100000, 40000, true, 0, 1740, 1800, 60},    // the reply brought counts
        {100000, 40000, false, 90000, 1740, 1800, 10}, // a scrape after the reply
        {100000, 95000, true, 20000, 0, 5, 5},       // the newer of reply and scrape
        {100000, 40000, false, 0, -5, 60, -1},       // overdue announce counts as now
        {1000, 5000, true, 0, 30, 30, 0},            // clock before the reply: no negative age
    };
    for (const Case& c : cases) {
        const TrackerTimes times = TrackerTimesAt(c.now, c.lastReply, c.counts, c.lastScrape, c.nextAnnounce);
        EXPECT_EQ(times.announceIntervalSeconds, c.interval) << c.lastReply << " " << c.nextAnnounce;
        EXPECT_EQ(times.secondsSinceScrape, c.scrapeAge) << c.lastReply << " " << c.lastScrape;
    }
}

TEST(JobTextsTest, LogFileStaysInTheRootOfDriveC)
{
    const struct {
        const wchar_t* name;
        const wchar_t* path;
    } cases[] = {
        {L"Holiday photos", L"c:\\log_Holiday photos.log"},
        {L"..\\..\\x", L"c:\\log_.._.._x.log"},
        {L"a/b:c*d?e\"f<g>h|i", L"c:\\log_a_b_c_d_e_f_g_h_i.log"},
        {L"tab\there\x01", L"c:\\log_tab_here_.log"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(JobLogFilePath(c.name), c.path);
}

} // namespace
