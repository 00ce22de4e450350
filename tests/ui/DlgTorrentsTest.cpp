/*
 * Drives the main torrent window over a fake job source: tests change jobs, refresh, then read the
 * rows, the recorded calls or the invalid area. A shared fixture creates the window and pumps its
 * messages; widget clicks go through the host window, and what they post runs only at the next
 * pump. Row versions and a list version tell the window what to read again, and a slice limits how
 * many rows one refresh handles. Other tests cover modal menus, drag and drop, the status bar, the
 * tooltip and plain helpers for window placement, disk space and the language menu.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <commctrl.h>
#include <cstring>
#include <dlgs.h>
#include <ole2.h>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "core/RegistrySettings.h"
#include "platform/ExceptionLog.h"
#include "resources/resource.h"
#include "toolkit/MarkupParser.h"
#include "ui/DlgTorrents.h"
#include "core/LanguageMenu.h"
#include "ui/MainWindowPlacement.h"
#include "ui/StatusBarTexts.h"
#include "ui/TorrentListViewItem.h"
#include "DialogDriver.h"
#include "FakeJobSource.h"
#include "../platform/FakeDataObject.h"
#include "PumpWindowMessages.h"

namespace {

// Returns at most 255 characters, and an empty text if the control cannot be read.
std::wstring FilterText(HWND dialog)
{
    wchar_t text[256] = L"";
    ::GetDlgItemTextW(dialog, IDC_MAIN_FILTER, text, 256);
    return text;
}

// The main window over a fake source, shown without activation.
class MainWindowFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        GetSettings()->SetBool(L"Options", L"EnableDHT", false);
        GetSettings()->SetBool(L"View", L"ShowExitNotice", false);
        dialog = std::make_unique<CDlgTorrents>(source);
        // The function reads the member at each call, so a test can fill the disk while the window
        // is open.
        dialog->SetFreeSpaceFunction([this](const std::wstring&) { return freeBytes; });
        ASSERT_NE(dialog->Create(nullptr), nullptr);
        ::SetWindowPos(dialog->m_hWnd, nullptr, 0, 0, 760, 560, SWP_NOZORDER | SWP_NOACTIVATE);
        ::ShowWindow(dialog->m_hWnd, SW_SHOWNOACTIVATE);
        Pump();
    }
    // Closing the window may leave messages behind; they are handled here and do not reach the
    // next test.
    void TearDown() override
    {
        dialog.reset();
        Pump();
    }
    CTorrentListView& View() { return dialog->GetListView(); }
    CTorrentListView::TItem* Row(int i) { return View().GetItem(i); }
    // The job ids from the top row down, hidden rows included.
    std::vector<unsigned> RowIds()
    {
        std::vector<unsigned> ids;
        for (int i = 0; i < View().GetItemCount(); ++i)
            ids.push_back(Row(i)->GetJobId());
        return ids;
    }
    // A click at the centre of a widget, through the host window; what it
    // posts waits for the next Pump.
    void Press(qbxUiWindow& widget)
    {
        RECT r;
        // The widget's rectangle is in the client coordinates of the host window, which is where
        // the mouse messages are sent.
        widget.GetRectInHoster(&r);
        const LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        HWND host = dialog->GetHost().m_hWnd;
        ::SendMessageW(host, WM_MOUSEMOVE, 0, at);
        ::SendMessageW(host, WM_LBUTTONDOWN, MK_LBUTTON, at);
        ::SendMessageW(host, WM_LBUTTONUP, 0, at);
    }
    // Press followed by the handling of what it posted. Tests that need a gap between the two call
    // Press alone.
    void Click(qbxUiWindow& widget)
    {
        Press(widget);
        Pump();
    }
    // The recorded commands without the tooltip's reads.
    std::vector<std::string> Commands() const
    {
        // Filters by the prefix "tech ": mouse messages can also make the tooltip read a row's
        // text, which is no command.
        std::vector<std::string> commands;
        for (const std::string& call : source.calls) {
            if (call.rfind("tech ", 0) != 0)
                commands.push_back(call);
        }
        return commands;
    }
    // Empties the source and the list, then shows jobs 1 and 2.
    void StartWithTwoJobs()
    {
        source.jobs.clear();
        source.order.clear();
        source.limits.clear();
        // Refreshing while the source is empty deletes the old rows, so each case begins with
        // newly built ones. The calls are cleared last, after both refreshes.
        Refresh();
        source.Add(1, L"first").state.seeding_option = 1;
        source.Add(2, L"second");
        Refresh();
        source.calls.clear();
    }
    // What the refresh inside a modal loop does when job 1 went and job 3
    // came: row 1 is deleted and a new row (often at its address) is built.
    void ReplaceJobOneByThree()
    {
        // Two refreshes are needed: the first deletes the row and the second builds one for the
        // new job. Neither pumps, so a command posted earlier is still in the queue afterwards.
        source.Erase(1);
        dialog->RefreshNow();
        source.Add(3, L"third");
        dialog->RefreshNow();
    }
    // The pump also runs follow-up work that the refresh posted, such as further slices of new
    // rows.
    void Refresh()
    {
        dialog->RefreshNow();
        Pump();
    }
    // `count` seeding jobs (no disk check every refresh) at row version 1,
    // their rows made by one refresh.
    void ShowSeedingJobs(unsigned count)
    {
        for (unsigned id = 1; id <= count; ++id) {
            TTorrentRowFacts& job = source.Add(id, L"torrent " + std::to_wstring(id));
            job.savePath = L"C:\\downloads";
            job.finished = true;
            source.versions[id] = 1;
        }
        // The slice is set to the full count, so no row is left for a later refresh. Tests set a
        // smaller one afterwards.
        source.listVersion = rowVersion = 1;
        dialog->SetRowSlice({static_cast<int>(count), 0.0});
        Refresh();
    }
    // Every job's upload rate, and so its row's version, changed.
    void ChangeEveryRate(const std::wstring& rate)
    {
        // The number only rises and is given to the rows and the list alike. If the list's version
        // stayed, the window would not look at the rows at all.
        ++rowVersion;
        for (auto& [id, job] : source.jobs) {
            job.uploadRateText = rate;
            source.versions[id] = rowVersion;
        }
        source.listVersion = rowVersion;
    }
    // The jobs whose rows show the rate.
    std::vector<unsigned> RowsShowing(const std::wstring& rate)
    {
        std::vector<unsigned> ids;
        for (int i = 0; i < View().GetItemCount(); ++i) {
            if (Row(i)->RatesLabel().GetText().find(rate) != std::wstring::npos)
                ids.push_back(Row(i)->GetJobId());
        }
        return ids;
    }
    // Continues over several changes within one test, so no version is ever used twice.
    uint64_t rowVersion = 1;

    // Declared before the window, which works on it by reference; members are destroyed in reverse
    // order.
    FakeJobSource source;
    // One tebibyte, far above the low-space limit, so downloads are not paused unless a test
    // lowers it.
    uint64_t freeBytes = 1ull << 40;
    std::unique_ptr<CDlgTorrents> dialog;
};

// Adds, removes and reorders jobs in the source and checks after each refresh what became of rows,
// filter and selection.
TEST_F(MainWindowFixture, SyncItemsAddsRemovesAndKeepsPositionsOnReorder)
{
    source.Add(1, L"one");
    source.Add(2, L"two");
    source.Add(3, L"three");
    ::SetDlgItemTextW(dialog->m_hWnd, IDC_MAIN_FILTER, L"zzz");
    Pump();
    Refresh();
    EXPECT_EQ(RowIds(), (std::vector<unsigned>{1, 2, 3}));
    EXPECT_EQ(FilterText(dialog->m_hWnd), L""); // a new row empties the filter
    EXPECT_EQ(View().GetFilter(), L"");
    EXPECT_EQ(Row(1)->GetFilterText(), L"two");

    View().SelectItem(1);
    source.Erase(2);
    Refresh();
    EXPECT_EQ(RowIds(), (std::vector<unsigned>{1, 3}));
    // The selected row went with its job, and the selection does not pass to a neighbour.
    EXPECT_EQ(View().GetSelectedIndex(), -1);

    source.order = {3, 1}; // existing rows keep their places
    Refresh();
    EXPECT_EQ(RowIds(), (std::vector<unsigned>{1, 3}));

    source.Add(4, L"four");
    source.order = {4, 3, 1};
    Refresh();
    // Job 4 is first in the source's order and gets index 0. Jobs 1 and 3 keep the order they had
    // on the screen, although the source now lists them as 3, 1.
    EXPECT_EQ(RowIds(), (std::vector<unsigned>{4, 1, 3})); // placed by its order position
    EXPECT_EQ(View().GetSelectedIndex(), 0);               // inserted while nothing was selected
}

TEST_F(MainWindowFixture, RowTextsFollowTheJobAndUnchangedValuesStay)
{
    TTorrentRowFacts& job = source.Add(7, L"name");
    job.state.seeding_option = 2;
    // Stored in seconds and shown in hours: 172800 becomes "48".
    job.state.time = 48 * 3600;
    job.state.ratio = 2.5f;
    job.state.remove_when_done = false;
    job.paused = true;
    Refresh();
    // The same row object is filled again by the second refresh, so the pointer stays usable after
    // it.
    CTorrentListView::TItem* row = Row(0);
    EXPECT_EQ(row->GetSeedingOption(), 2);
    EXPECT_EQ(row->HoursField().GetText(), L"48");
    EXPECT_EQ(row->RatioButton().GetText(), L"2.5");
    EXPECT_FALSE(row->IsRemoveAfterSharing());
    EXPECT_FALSE(row->IsRunning());
    EXPECT_EQ(row->TitleLabel().GetText(), L"name <span style=11>downloading</span>");
    EXPECT_EQ(row->RatesLabel().GetText(),
              L"Download: <span style=10>12 kB/s</span>, Upload: <span style=10>3 kB/s</span>");
    job.state.seeding_option = 9; // any other value shows as 0
    Refresh();
    EXPECT_EQ(row->GetSeedingOption(), 0);
}

TEST_F(MainWindowFixture, ACollapsedRowMakesNoExpandedWidgetsAndShowsItsLatestFactsWhenClickedOpen)
{
    source.Add(1, L"first");
    TTorrentRowFacts& second = source.Add(2, L"second");
    Refresh();
    // The first row is selected without a click, so the second row is the collapsed one.
    ASSERT_EQ(View().GetSelectedIndex(), 0);
    CTorrentListView::TItem* row = Row(1);
    EXPECT_FALSE(row->HasExpandedPart()) << "refreshed while collapsed";
    second.state.seeding_option = 2;
    // 108000 seconds, shown as "30" hours once the row is open.
    second.state.time = 30 * 3600;
    second.state.ratio = 1.25f;
    second.state.remove_when_done = false;
    second.totalDone = 5 << 20;
    second.peersText = L"Peers: 3 (7)";
    Refresh();
    EXPECT_FALSE(row->HasExpandedPart());

    // A click on the title selects the row, and the selection makes the expanded part. The facts
    // changed while it was collapsed must appear in it without another refresh.
    Click(row->TitleLabel());
    ASSERT_EQ(View().GetSelectedIndex(), 1);
    ASSERT_TRUE(row->HasExpandedPart());
    // The expected texts come from the window's own formatter. What is tested is that each line
    // reached its label, not the wording.
    const CTorrentListView::TDetailTexts details = CDlgTorrents::DetailTexts(second);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(row->DetailLabel(i).GetText(), details[static_cast<size_t>(i)]) << i;
        EXPECT_TRUE(row->DetailLabel(i).IsVisible()) << i;
    }
    EXPECT_TRUE(row->OptionRadio(2).IsChecked());
    EXPECT_EQ(row->HoursField().GetText(), L"30");
    EXPECT_EQ(row->RatioButton().GetText(), L"1.25");
    EXPECT_FALSE(row->RemoveAfterSharingBox().IsChecked());
    EXPECT_TRUE(row->HoursField().IsEnabled());
    // Its widgets act as those of a row expanded from the start.
    Click(row->OptionRadio(0));
    // The click went to the second row's radio, so job 2 changes. The first row keeps its expanded
    // widgets although it is no longer selected.
    EXPECT_EQ(source.jobs[2].state.seeding_option, 0);
    EXPECT_TRUE(Row(0)->HasExpandedPart());
}

// Replaces each text by a mark, changes one fact and looks which marks are gone. Text that is not
// made again keeps the mark, so needless formatting shows up as well as a missing update.
TEST_F(MainWindowFixture, ARefreshMakesAgainOnlyTheTextsWhoseValuesChanged)
{
    source.Add(1, L"first").remainingText = L"1 h";
    source.versions[1] = 1;
    Refresh();
    CTorrentListView::TItem* row = Row(0);
    ASSERT_TRUE(row->HasExpandedPart()) << "the first row is selected";
    // The detail lines are numbered 0 to 7, so 8 and 9 are free for the title and the rates line.
    constexpr int kTitle = 8, kRates = 9;
    auto textOf = [&](int which) {
        if (which == kTitle)
            return row->TitleLabel().GetText();
        if (which == kRates)
            return row->RatesLabel().GetText();
        return row->DetailLabel(which).GetText();
    };
    // Lines 3 and 7 are the source's own texts, compared as they are.
    const std::vector<int> made = {0, 1, 2, 4, 5, 6, kTitle, kRates};
    struct Case {
        const char* change;
        std::function<void(TTorrentRowFacts&)> apply;
        std::vector<int> madeAgain;
    } cases[] = {
        {"nothing shown", [](TTorrentRowFacts& f) { f.savePath = L"D:\\elsewhere"; }, {}},
        {"state", [](TTorrentRowFacts& f) { f.stateText = L"paused"; }, {kTitle}},
        {"name", [](TTorrentRowFacts& f) { f.name = L"renamed"; }, {kTitle}},
        {"upload rate", [](TTorrentRowFacts& f) { f.uploadRateText = L"9 kB/s"; }, {6, kRates}},
        {"download rate", [](TTorrentRowFacts& f) { f.downloadRateText = L"8 kB/s"; }, {4, kRates}},
        {"done", [](TTorrentRowFacts& f) { f.totalDone = 5 << 20; }, {0}},
        {"remaining", [](TTorrentRowFacts& f) { f.remainingText = L"2 h"; }, {1}},
        {"uploaded", [](TTorrentRowFacts& f) { f.allTimeUpload = 7 << 20; }, {2}},
        {"ratio", [](TTorrentRowFacts& f) { f.shareRatio = 1.5; }, {5}},
    };
    uint64_t version = 1;
    for (const Case& c : cases) {
        // Marks in place of the texts: a text made again replaces its mark.
        row->TitleLabel().SetText(L"#");
        row->RatesLabel().SetText(L"#");
        for (const int line : made) {
            if (line < 8)
                row->SetDetailText(line, L"#");
        }
        c.apply(source.jobs[1]);
        // The row is read only when its version changes, so each case raises it, even the one
        // where no text changes.
        source.versions[1] = ++version;
        Refresh();
        for (const int which : made) {
            const bool again = std::find(c.madeAgain.begin(), c.madeAgain.end(), which) != c.madeAgain.end();
            EXPECT_EQ(textOf(which) != L"#", again) << c.change << ", text " << which;
        }
    }
    // Another language makes every text again.
    dialog->Localize();
    // The job's version is the same as in the last case. It is Localize that makes the row format
    // again.
    Refresh();
    for (const int which : made)
        EXPECT_NE(textOf(which), L"#") << "after Localize, text " << which;
    // The changes of the cases add up, so the name set in the third one is still there.
    EXPECT_NE(textOf(kTitle).find(L"renamed"), std::wstring::npos);
}

// The limit lies between the two first cases: 99 MiB is low, 100 MiB is not. In the cases that
// must not ask, the free space is 1 byte, so a check made by mistake would also report low. A path
// without a full drive root, such as C:downloads, is not checked.
TEST(LowDiskSpaceTest, OnlyRunningUnfinishedTorrentsOnAnExistingRootAreChecked)
{
    struct Case {
        bool paused, finished;
        const wchar_t* path;
        uint64_t free;
        bool asked, low;
    } cases[] = {
        {false, false, L"C:\\downloads", 99ull << 20, true, true},
        {false, false, L"C:\\downloads", 100ull << 20, true, false},
        {true, false, L"C:\\downloads", 1, false, false},
        {false, true, L"C:\\downloads", 1, false, false},
        {false, false, L"downloads", 1, false, false},
        {false, false, L"C:downloads", 1, false, false},
        {false, false, L"Q:\\no such drive", 1, false, false},
    };
    for (const Case& c : cases) {
        bool asked = false;
        const TLowDiskSpace result = CheckLowDiskSpace(c.paused, c.finished, c.path, [&](const std::wstring& root) {
            asked = true;
            // The query gets the root with its backslash, while the name kept for the message is
            // without it.
            EXPECT_EQ(root, L"C:\\");
            return c.free;
        });
        EXPECT_EQ(asked, c.asked) << "case " << (&c - cases);
        EXPECT_EQ(result.low, c.low) << "case " << (&c - cases);
        if (c.asked) {
            EXPECT_EQ(result.rootName, L"C:");
        }
    }
}

// Two jobs lie on the same disk, and only the unfinished one is paused. The balloon names the
// drive, the torrent and the free megabytes.
TEST_F(MainWindowFixture, ARunningDownloadOnAFullDiskIsPausedWithABalloon)
{
    source.Add(1, L"big.iso").savePath = L"C:\\downloads";
    source.Add(2, L"done.iso").savePath = L"C:\\downloads";
    source.jobs[2].finished = true;
    freeBytes = 99ull << 20;
    Refresh();
    EXPECT_EQ(source.calls, (std::vector<std::string>{"pause 1"}));
    ASSERT_EQ(source.balloons.size(), 1u);
    EXPECT_NE(source.balloons[0].find(L"disk C:"), std::wstring::npos);
    EXPECT_NE(source.balloons[0].find(L"\"big.iso\""), std::wstring::npos);
    EXPECT_NE(source.balloons[0].find(L"99"), std::wstring::npos);
    // The row shows the pause already after the refresh that caused it.
    EXPECT_FALSE(Row(0)->IsRunning());
}

// The logger is a plain function, which cannot capture a test's variable, so the lines go to a
// global.
std::vector<std::wstring> g_loggedLines;
void KeepLoggedLine(const wchar_t* text) { g_loggedLines.push_back(text); }

// The first row's query throws at both refreshes. Its texts must still be updated, the second
// row's disk must still be checked, and the failure must be logged one time.
TEST_F(MainWindowFixture, AFailingFreeSpaceQuerySkipsOnlyThatChecksAndIsLoggedOnce)
{
    source.Add(1, L"on the failing disk").savePath = L"C:\\downloads";
    source.Add(2, L"second").savePath = L"Z:\\tmp";
    dialog->SetFreeSpaceFunction([](const std::wstring& root) -> uint64_t {
        if (root == L"C:\\")
            throw std::runtime_error("the device is not ready");
        return 99ull << 20;
    });
    g_loggedLines.clear();
    // The earlier logger is put back right after the refreshes and before the first ASSERT, which
    // could leave the test early.
    const platform::ExceptionLogger previous = platform::SetExceptionLogger(KeepLoggedLine);
    Refresh();
    source.jobs[1].name = L"first, renamed";
    source.jobs[2].name = L"second, renamed";
    Refresh();
    platform::SetExceptionLogger(previous);
    ASSERT_EQ(View().GetItemCount(), 2);
    EXPECT_EQ(Row(0)->TitleLabel().GetText(), L"first, renamed <span style=11>downloading</span>");
    EXPECT_EQ(Row(1)->TitleLabel().GetText(), L"second, renamed <span style=11>downloading</span>");
    EXPECT_EQ(source.calls, (std::vector<std::string>{"pause 2"})) << "the next row's disk is still checked";
    // Counts only lines that name the save path, so other messages do not disturb the result.
    EXPECT_EQ(std::count_if(g_loggedLines.begin(), g_loggedLines.end(),
                            [](const std::wstring& line) { return line.find(L"C:\\downloads") != std::wstring::npos; }),
              1);
}

// Uses counters of the fake source and the labels' layout state to show that the work of a refresh
// follows the number of changed rows and of rows on the screen, not the length of the list.
TEST_F(MainWindowFixture, ARefreshReadsChangedRowsAndLaysOutOnlyRowsOnScreen)
{
    constexpr unsigned kJobs = 120;
    for (unsigned id = 1; id <= kJobs; ++id) {
        source.Add(id, L"torrent " + std::to_wstring(id)).savePath = L"C:\\downloads";
        source.versions[id] = 1;
    }
    Refresh(); // RefreshNow paints too
    // Row 100 belongs to job 101 and lies far below the visible part of a window 560 pixels high.
    CTorrentListView::TItem* distant = Row(100);
    EXPECT_FALSE(Row(1)->RatesLabel().NeedsLayout()) << "a row on screen is laid out when painted";
    EXPECT_TRUE(distant->RatesLabel().NeedsLayout()) << "a row far below is not";
    EXPECT_TRUE(distant->TitleLabel().NeedsLayout());

    source.factsReads = 0;
    Refresh();
    // The versions equal those of the first refresh, so no row's facts are asked for.
    EXPECT_EQ(source.factsReads, 0) << "no row changed: none is read or formatted";

    source.jobs[101].uploadRateText = L"9 kB/s";
    source.versions[101] = 2;
    source.jobs[102].uploadRateText = L"8 kB/s"; // the source did not say: not read
    Refresh();
    // Of the two changed jobs only 101 raised its version, so one row is read. The other keeps its
    // old rate on the screen.
    EXPECT_EQ(source.factsReads, 1);
    EXPECT_NE(distant->RatesLabel().GetText().find(L"9 kB/s"), std::wstring::npos);
    EXPECT_EQ(Row(101)->RatesLabel().GetText().find(L"8 kB/s"), std::wstring::npos);
    EXPECT_TRUE(distant->RatesLabel().NeedsLayout()) << "a new text off screen waits";

    // Scrolled into view, it is laid out by the paint.
    View().SelectItem(100);
    distant->ScrollIntoView();
    ::UpdateWindow(dialog->GetHost().m_hWnd);
    // Scrolling and the paint together do the layout; the text itself was set much earlier.
    EXPECT_FALSE(distant->RatesLabel().NeedsLayout());

    // The disk check runs for unchanged rows too.
    freeBytes = 99ull << 20;
    source.calls.clear();
    Refresh();
    // One pause for each of the 120 jobs, in the order of the rows, although no version changed.
    // The check needs the job's state and path, not new texts.
    EXPECT_EQ(source.calls.size(), kJobs);
    EXPECT_EQ(source.calls.front(), "pause 1");
    EXPECT_GE(source.factsReads, 1 + static_cast<int>(kJobs)) << "a paused row is filled again";
}

// The list's version is the outer gate and the row versions the inner one. A change must raise the
// list's version to be seen, and one refresh later the list is again left alone.
TEST_F(MainWindowFixture, AnUnchangedListIsNotWalkedAndEveryChangeOfItShows)
{
    for (unsigned id = 1; id <= 5; ++id) {
        // Finished jobs need no disk check. An unfinished running one would have the rows looked
        // at in every refresh, as the end of the test shows.
        source.Add(id, L"torrent " + std::to_wstring(id)).finished = true;
        source.versions[id] = 1;
    }
    source.listVersion = 1;
    Refresh();
    source.rowVersionReads = 0;
    Refresh();
    EXPECT_EQ(source.rowVersionReads, 0) << "the list's version unchanged: no row is looked at";

    const struct {
        const char* name;
        std::function<void()> change;
        std::function<bool()> shown;
    } cases[] = {
        {"a rate of row 3",
         [&] {
             source.jobs[3].uploadRateText = L"9 kB/s";
             source.versions[3] = 2;
         },
         [&] { return Row(2)->RatesLabel().GetText().find(L"9 kB/s") != std::wstring::npos; }},
        {"a job gone", [&] { source.Erase(2); }, [&] { return View().GetItemCount() == 4; }},
        {"a new job",
         [&] {
             source.Add(6, L"torrent 6").finished = true;
             source.versions[6] = 1;
         },
         [&] { return View().GetItemCount() == 5 && Row(4)->GetJobId() == 6; }},
    };
    for (const auto& c : cases) {
        c.change();
        Refresh();
        // The source has changed, but the list's version has not, so the window still shows the
        // old state.
        EXPECT_FALSE(c.shown()) << c.name << ": the list's version did not change";
        ++source.listVersion;
        Refresh();
        EXPECT_TRUE(c.shown()) << c.name;
        // After the change was shown, the next refresh must find both versions equal and read
        // none.
        source.rowVersionReads = 0;
        Refresh();
        EXPECT_EQ(source.rowVersionReads, 0) << c.name << ": shown, then left alone";
    }

    // A running download's disk is checked every refresh.
    source.Add(7, L"running").savePath = L"C:\\downloads";
    source.versions[7] = 1;
    ++source.listVersion;
    Refresh();
    source.rowVersionReads = 0;
    freeBytes = 99ull << 20;
    Refresh();
    // The list's version is the same, but a running download keeps the rows from being skipped,
    // and the full disk is noticed.
    EXPECT_GT(source.rowVersionReads, 0);
    EXPECT_EQ(source.calls, (std::vector<std::string>{"pause 7"}));
}

TEST_F(MainWindowFixture, ARefreshReadsTheVersionsOfAllItsRowsAtOnce)
{
    constexpr unsigned kJobs = 300;
    // More than the 300 rows, so that making them needs one refresh and no follow-up slices.
    dialog->SetRowSlice({1000, 0.0});
    for (unsigned id = 1; id <= kJobs; ++id) {
        source.Add(id, L"torrent " + std::to_wstring(id)).finished = true;
        source.versions[id] = 1;
    }
    source.listVersion = 1;
    Refresh();
    ASSERT_EQ(View().GetItemCount(), static_cast<int>(kJobs));
    for (unsigned id = 1; id <= kJobs; ++id) {
        source.jobs[id].uploadRateText = L"9 kB/s";
        source.versions[id] = 2;
    }
    ++source.listVersion;
    // The first refresh is not counted. The fake tells one read for many rows apart from reads of
    // a single row.
    source.rowVersionReads = source.rowVersionBatches = source.singleRowVersionReads = 0;
    Refresh();
    EXPECT_EQ(source.rowVersionBatches, 1);
    EXPECT_EQ(source.singleRowVersionReads, 0) << "one read for the refresh, not one per row";
    // The one batch asks for each row's version exactly once.
    EXPECT_EQ(source.rowVersionReads, static_cast<int>(kJobs));
    EXPECT_NE(Row(0)->RatesLabel().GetText().find(L"9 kB/s"), std::wstring::npos);
}

// New rows are made in slices, and the source changes between them. The rows still to come must
// follow the source as it is then, and the handler must be told when the list is complete, not
// after each slice.
TEST_F(MainWindowFixture, ManyNewRowsComeInSlicesInTheirOrderAndAreReportedOnceAllAreThere)
{
    int told = 0;
    dialog->SetEveryJobShownHandler([&] { ++told; });
    // A slice of 40 rows with no time added, so the count after the first slice is exact.
    dialog->SetRowSlice({40, 0.0});
    for (unsigned id = 1; id <= 100; ++id)
        source.Add(id, L"torrent " + std::to_wstring(id));
    // Called without a pump, which leaves the next slices waiting in the queue and the window with
    // the first 40 rows.
    dialog->RefreshNow();
    EXPECT_EQ(View().GetItemCount(), 40) << "one slice";
    EXPECT_FALSE(dialog->ShowsEveryJob());
    EXPECT_EQ(told, 0);
    // Before the next slices: a job at the top, one of those still to come gone.
    source.Add(101, L"torrent 101");
    // Add put job 101 at the end of the order; it is moved to the front, ahead of rows that
    // already exist. Job 70 has no row yet when it is erased.
    source.order.pop_back();
    source.order.insert(source.order.begin(), 101);
    source.Erase(70);
    // Runs the remaining slices to the end.
    Pump();
    EXPECT_EQ(RowIds(), source.order);
    EXPECT_TRUE(dialog->ShowsEveryJob());
    EXPECT_EQ(told, 1);
    for (int i = 0; i < View().GetItemCount(); ++i) {
        ASSERT_EQ(Row(i)->GetIndex(), i);
        EXPECT_EQ(Row(i)->GetFilterText(), L"torrent " + std::to_wstring(Row(i)->GetJobId()));
    }
    // Stacked in order once laid out.
    for (int i = 1; i < View().GetItemCount(); ++i)
        EXPECT_GT(Row(i)->GetRect().top, Row(i - 1)->GetRect().top) << i;

    // Jobs the window has not seen yet: not every job is shown, and asking
    // brings their rows without waiting for the next second.
    for (unsigned id = 102; id <= 150; ++id)
        source.Add(id, L"torrent " + std::to_wstring(id));
    // The answer is false as soon as the source holds jobs without rows. The question itself
    // starts the work, so the pump that follows is enough without a refresh.
    EXPECT_FALSE(dialog->ShowsEveryJob());
    Pump();
    EXPECT_EQ(RowIds(), source.order);
    EXPECT_TRUE(dialog->ShowsEveryJob());
    // Told once for each time the list became complete.
    EXPECT_EQ(told, 2);
}

// Opens a window whose creation is spread over several messages, and dispatches them one at a time
// to see the states between. The window stays hidden until the first rows are there, so it does
// not appear empty.
TEST_F(MainWindowFixture, AnOpeningInStepsTakesAMessageForEachAndEndsWithEveryRowShownAndRight)
{
    // The fixture's own window is closed first, because the jobs must be in the source before the
    // new one opens.
    dialog.reset();
    Pump();
    for (unsigned id = 1; id <= 100; ++id) {
        TTorrentRowFacts& job = source.Add(id, L"torrent " + std::to_wstring(id));
        // Even ids are paused and odd ones run, so a row filled with another job's facts is
        // noticed at the end.
        job.paused = id % 2 == 0;
        source.versions[id] = 1;
    }
    source.listVersion = 1;
    source.session = {true, 6881, false, 0, 0, 0, -1, 0};
    dialog = std::make_unique<CDlgTorrents>(source);
    dialog->SetFreeSpaceFunction([this](const std::wstring&) { return freeBytes; });
    // However long a slice may take, the first rows are a slice's count.
    dialog->SetRowSlice({40, 250.0});
    int shows = 0;
    int rowsAtShow = -1;
    bool statusBarAtShow = false;
    // The function given here has to show the window; it also notes what existed at that moment.
    ASSERT_NE(dialog->CreateInSteps(nullptr,
                                    [&] {
                                        ++shows;
                                        rowsAtShow = View().GetItemCount();
                                        statusBarAtShow = dialog->GetStatusBar() != nullptr;
                                        ::SetWindowPos(dialog->m_hWnd, nullptr, 0, 0, 760, 560,
                                                       SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
                                    }),
              nullptr);
    EXPECT_FALSE(::IsWindowVisible(dialog->m_hWnd));
    EXPECT_EQ(dialog->GetStatusBar(), nullptr) << "the status bar comes with the next message";
    EXPECT_EQ(dialog->GetTooltip(), nullptr);
    EXPECT_EQ(View().GetItemCount(), 0);
    // One message at a time: the status bar alone, then the first rows and the show.
    bool barAloneSeen = false;
    // The number of messages is limited, so a window that keeps posting to itself cannot hang the
    // test.
    MSG msg;
    for (int i = 0; i < 10000 && ::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
        // True only between the step that makes the status bar and the step that shows the window.
        if (dialog->GetStatusBar() && !::IsWindowVisible(dialog->m_hWnd)) {
            barAloneSeen = true;
            EXPECT_NE(dialog->GetTooltip(), nullptr);
            EXPECT_EQ(View().GetItemCount(), 0);
        }
    }
    Pump();
    EXPECT_TRUE(barAloneSeen);
    EXPECT_EQ(shows, 1);
    EXPECT_TRUE(statusBarAtShow);
    // The window shows with the first slice of 40; the other 60 rows follow behind it.
    EXPECT_EQ(rowsAtShow, 40);
    ASSERT_TRUE(::IsWindowVisible(dialog->m_hWnd));
    wchar_t text[256] = L"";
    ::SendMessageW(dialog->GetStatusBar(), SB_GETTEXTW, 1, reinterpret_cast<LPARAM>(text));
    EXPECT_STREQ(text, L"Listening on port 6881");
    // Every row, in order, with its own facts, laid out one below the other.
    EXPECT_EQ(RowIds(), source.order);
    EXPECT_TRUE(dialog->ShowsEveryJob());
    for (int i = 0; i < View().GetItemCount(); ++i) {
        const unsigned id = Row(i)->GetJobId();
        EXPECT_EQ(Row(i)->GetFilterText(), L"torrent " + std::to_wstring(id));
        // A version other than 0 tells that the row was filled from the source and not only built.
        EXPECT_NE(Row(i)->GetFactsVersion(), 0u) << id;
        EXPECT_EQ(Row(i)->IsRunning(), !source.jobs[id].paused) << id;
        if (i > 0) {
            EXPECT_GT(Row(i)->GetRect().top, Row(i - 1)->GetRect().top) << i;
        }
    }
}

// Five jobs come and two go in one refresh. Each row must end with the right number, and the
// selection must stay with job 5, not with position 4.
TEST_F(MainWindowFixture, RowsInsertedAndRemovedAmongOthersInOneRefreshAreNumberedAndKeepTheSelection)
{
    for (unsigned id = 1; id <= 20; ++id)
        source.Add(id, L"torrent " + std::to_wstring(id));
    Refresh();
    View().SelectItem(4);
    ASSERT_EQ(Row(4)->GetJobId(), 5u);
    // New jobs at the top, between and at the end; two gone, one of them above the selection.
    for (const auto& [id, at] : std::vector<std::pair<unsigned, size_t>>{{101, 0}, {102, 3}, {103, 9}, {104, 12}}) {
        source.Add(id, L"torrent " + std::to_wstring(id));
        // Add appends to the order, so the id is taken from the end and put at the wanted place.
        source.order.pop_back();
        source.order.insert(source.order.begin() + static_cast<std::ptrdiff_t>(at), id);
    }
    source.Add(105, L"torrent 105");
    // Job 5 began at index 4. Jobs 101 and 102 arrive above it and job 2 leaves, so it ends at 5,
    // and the list has 20 + 5 - 2 = 23 rows.
    source.Erase(2);
    source.Erase(15);
    Refresh();
    ASSERT_EQ(RowIds(), source.order);
    for (int i = 0; i < View().GetItemCount(); ++i) {
        EXPECT_EQ(Row(i)->GetIndex(), i);
        EXPECT_EQ(Row(i)->IsSelected(), Row(i)->GetJobId() == 5u) << "row of job " << Row(i)->GetJobId();
    }
    // A row selects itself by its number.
    Row(7)->Select();
    // A wrong number in the row would select another one here.
    EXPECT_EQ(View().GetSelectedIndex(), 7);
    EXPECT_TRUE(Row(7)->IsSelected());
}

// With more changed rows than one refresh handles, those on the screen come first and the others
// follow a slice at a time. The test then covers two cases where waiting is not allowed: a waiting
// row that comes into view, and downloads that have to be paused.
TEST_F(MainWindowFixture, ChangedRowsOffTheScreenBeyondASliceFollowAtTheNextRefreshes)
{
    constexpr unsigned kJobs = 60;
    constexpr int kSlice = 10;
    ShowSeedingJobs(kJobs);
    dialog->SetRowSlice({kSlice, 0.0});
    // The pair is the first row and one past the last, so with first at 0 the second number is
    // also the count of rows on the screen.
    const auto [first, last] = View().GetRowsOnScreen();
    ASSERT_EQ(first, 0);
    ASSERT_GT(last, 1);
    ASSERT_LT(last, 20);
    auto changeEvery = [this](const std::wstring& rate) { ChangeEveryRate(rate); };
    auto showing = [this](const std::wstring& rate) { return RowsShowing(rate); };
    auto firstIds = [](unsigned count) {
        std::vector<unsigned> ids;
        for (unsigned id = 1; id <= count; ++id)
            ids.push_back(id);
        return ids;
    };

    // Every row changed at once: the rows on the screen and a slice more,
    // then a slice at each refresh (the list unchanged), then none.
    changeEvery(L"71 kB/s");
    const unsigned onScreen = static_cast<unsigned>(last);
    // With 8 rows on the screen the refreshes show 18, 28, 38, 48, 58 and then all 60. The loop's
    // limit of one slice beyond the total lets the last, partly filled slice run.
    for (unsigned shown = onScreen + kSlice; shown < kJobs + kSlice; shown += kSlice) {
        source.factsReads = 0;
        Refresh();
        EXPECT_EQ(showing(L"71 kB/s"), firstIds(std::min(shown, kJobs))) << shown;
        // The facts read in one refresh stay bounded by the screen and one slice, however many
        // rows changed.
        EXPECT_LE(source.factsReads, static_cast<int>(onScreen) + kSlice);
    }
    source.factsReads = 0;
    source.rowVersionReads = 0;
    Refresh();
    EXPECT_EQ(source.factsReads, 0);
    EXPECT_EQ(source.rowVersionReads, 0) << "caught up: the list is not walked";

    // A waiting row the filter brings onto the screen shows its facts at once.
    changeEvery(L"72 kB/s");
    Refresh();
    // Makes sure that some rows are still waiting, or the filter would prove nothing.
    ASSERT_TRUE(showing(L"72 kB/s").size() < kJobs);
    // Matches job 45 alone, whose row 44 was beyond both the screen and the first slice.
    dialog->FilterNow(L"torrent 45");
    EXPECT_NE(Row(44)->RatesLabel().GetText().find(L"72 kB/s"), std::wstring::npos);
    dialog->FilterNow(L"");

    // Resumed beyond the slice onto a full disk: paused at this refresh.
    for (auto& [id, job] : source.jobs)
        job.paused = true;
    changeEvery(L"73 kB/s");
    // Ten refreshes of ten rows are more than the 60 rows need, so the next part starts with
    // nothing waiting.
    for (int i = 0; i < 10; ++i)
        Refresh();
    ASSERT_EQ(showing(L"73 kB/s").size(), kJobs);
    source.calls.clear();
    freeBytes = 99ull << 20;
    for (auto& [id, job] : source.jobs)
        job.paused = job.finished = false;
    changeEvery(L"74 kB/s");
    Refresh();
    // The check of the disk goes over the whole list at once. Only the filling of texts is cut
    // into slices, so 60 pauses come in one refresh.
    EXPECT_EQ(source.calls.size(), kJobs) << "every row paused, " << showing(L"74 kB/s").size() << " filled";
}

// The first part counts the version reads while the list catches up, the second measures from when
// a slice's time runs.
TEST_F(MainWindowFixture, RowsLeftBehindAreCaughtUpAloneAndTheirSliceStartsAfterTheVersionRead)
{
    constexpr unsigned kJobs = 200;
    constexpr int kSlice = 10;
    ShowSeedingJobs(kJobs);
    ASSERT_EQ(View().GetItemCount(), static_cast<int>(kJobs));
    const auto [first, last] = View().GetRowsOnScreen();
    ASSERT_EQ(first, 0);
    // The first row is 0, so the end of the visible range is their count.
    const int onScreen = last;
    ASSERT_LT(onScreen, 20);
    auto showing = [this](const std::wstring& rate) { return static_cast<int>(RowsShowing(rate).size()); };

    // Every row changed: after the walk, each refresh looks only at the rows
    // still waiting, until none is left.
    dialog->SetRowSlice({kSlice, 0.0});
    ChangeEveryRate(L"81 kB/s");
    Refresh();
    // With 8 rows on the screen and a slice of 10, 182 of the 200 rows wait after the first
    // refresh, then 172, 162 and so on.
    int behind = static_cast<int>(kJobs) - onScreen - kSlice;
    ASSERT_EQ(showing(L"81 kB/s"), static_cast<int>(kJobs) - behind);
    // The second condition ends the loop if the count should not fall.
    for (int refreshes = 0; behind > 0 && refreshes < 100; ++refreshes) {
        source.rowVersionReads = 0;
        Refresh();
        // A walk over the whole list would read 200 versions here each time.
        EXPECT_EQ(source.rowVersionReads, behind) << "the versions of the rows behind only";
        behind = std::max(0, behind - kSlice);
        EXPECT_EQ(showing(L"81 kB/s"), static_cast<int>(kJobs) - behind);
    }
    source.rowVersionReads = 0;
    Refresh();
    EXPECT_EQ(source.rowVersionReads, 0) << "caught up";

    // A version read slower than the slice's time leaves the slice its time.
    dialog->SetRowSlice({1, 250.0});
    // The read now takes 300 ms, longer than the slice's 250. If the time ran from the start of
    // the refresh, it would be over before the first row and most rows would be left waiting.
    source.duringRowVersions = [] { ::Sleep(300); };
    ChangeEveryRate(L"82 kB/s");
    Refresh();
    // Taken out at once, so later refreshes are not slowed.
    source.duringRowVersions = nullptr;
    EXPECT_EQ(showing(L"82 kB/s"), static_cast<int>(kJobs)) << "the slice counts from the read";
}

// Filters are applied one after the other to the same rows, so each must also bring back rows the
// one before had hidden.
TEST_F(MainWindowFixture, AFilterOverManyRowsShowsExactlyTheMatchingOnesStackedInOrder)
{
    for (unsigned id = 1; id <= 300; ++id)
        source.Add(id, L"torrent " + std::to_wstring(id));
    dialog->SetRowSlice({300, 0.0});
    Refresh();
    const struct {
        const wchar_t* filter;
        std::vector<unsigned> shown; // empty: every row
    } cases[] = {
        {L"7", {}},
        {L"29", {}},
        {L"torrent 300", {300}},
        {L"nothing", {}},
        {L"", {}},
    };
    for (const auto& c : cases) {
        std::vector<unsigned> expected = c.shown;
        // An empty list in the table means that the matches are computed below, except for the
        // filter that matches nothing. The filter 29 matches 13 names: 29, 129, 229 and 290 to
        // 299.
        if (expected.empty() && std::wstring(c.filter) != L"nothing") {
            for (unsigned id = 1; id <= 300; ++id) {
                if ((L"torrent " + std::to_wstring(id)).find(c.filter) != std::wstring::npos)
                    expected.push_back(id);
            }
        }
        dialog->FilterNow(c.filter);
        std::vector<unsigned> shown;
        // Begins at -1 so that the first visible row is expected at 0. Each further row starts one
        // pixel below the end of the row above it.
        int top = -1;
        for (int i = 0; i < View().GetItemCount(); ++i) {
            // Rows that do not match stay in the list and are only hidden, so their place must not
            // count in the stack.
            if (!Row(i)->IsVisible())
                continue;
            shown.push_back(Row(i)->GetJobId());
            EXPECT_EQ(Row(i)->GetRect().top, top + 1) << "filter " << testing::PrintToString(std::wstring(c.filter));
            top = Row(i)->GetRect().top + Row(i)->GetHeight();
        }
        EXPECT_EQ(shown, expected) << testing::PrintToString(std::wstring(c.filter));
    }
}

// Compares the host's update rectangle with that of the one widget that should have changed. A
// larger rectangle means needless painting, a smaller one a stale picture.
TEST_F(MainWindowFixture, ARefreshInvalidatesOnlyWhatChanged)
{
    for (unsigned id = 1; id <= 5; ++id) {
        source.Add(id, L"torrent " + std::to_wstring(id));
        source.versions[id] = 1;
    }
    Refresh();
    HWND host = dialog->GetHost().m_hWnd;
    RECT update;
    // Each case changes something (or nothing), then refreshes without the
    // repaint and finds the host's invalid part.
    const struct {
        const char* name;
        std::function<void()> change;
        std::function<qbxUiWindow*()> changed; // null: nothing invalid; returns null: the whole host
    } cases[] = {
        {"nothing changed", [] {}, nullptr},
        {"a rate of row 3",
         [&] {
             source.jobs[3].uploadRateText = L"9 kB/s";
             source.versions[3] = 2;
         },
         [&]() -> qbxUiWindow* { return &Row(2)->RatesLabel(); }},
        {"the progress of row 2",
         [&] {
             source.jobs[2].progress = 0.5f;
             source.versions[2] = 2;
         },
         [&]() -> qbxUiWindow* { return &Row(1)->ProgressBar(); }},
        {"a new job", [&] { source.Add(6, L"torrent 6"); }, [] { return static_cast<qbxUiWindow*>(nullptr); }},
    };
    for (const auto& c : cases) {
        ::ValidateRect(host, nullptr);
        c.change();
        // Refresh is called here and not RefreshNow, which would paint and leave no invalid area
        // to look at.
        dialog->Refresh();
        if (!c.changed) {
            EXPECT_FALSE(::GetUpdateRect(host, &update, FALSE)) << c.name;
            continue;
        }
        ASSERT_TRUE(::GetUpdateRect(host, &update, FALSE)) << c.name;
        RECT expected, client;
        ::GetClientRect(host, &client);
        // A widget limits the expected area to itself. Null, as for a new job that moves the
        // layout, means the whole client area.
        if (qbxUiWindow* widget = c.changed()) {
            widget->GetRectInHoster(&expected);
            if (widget->IsKindOf("qbxUiLabelWindow")) // with the lines its accents reach
                expected = qbxUiLabelWindow::InkExtent(expected);
        } else
            expected = client;
        ::IntersectRect(&expected, &expected, &client);
        EXPECT_TRUE(::EqualRect(&update, &expected))
            << c.name << ": " << update.left << "," << update.top << "," << update.right << "," << update.bottom;
        ::UpdateWindow(host);
    }
}

TEST_F(MainWindowFixture, TheDeleteKeyOfTheFocusedListRemovesTheSelectedRowsTorrent)
{
    source.Add(1, L"one");
    source.Add(2, L"two");
    Refresh();
    HWND host = dialog->GetHost().m_hWnd;
    // Focus is put into the filter box first, so the click has to move it.
    HWND filter = ::GetDlgItem(dialog->m_hWnd, IDC_MAIN_FILTER);
    ::SetFocus(filter);
    Click(Row(1)->TitleLabel());
    ASSERT_EQ(View().GetSelectedIndex(), 1);
    EXPECT_EQ(::GetFocus(), host) << "a click gives the list the keyboard";

    source.calls.clear();
    // Passed through IsDialogMessageW as in a dialog's message loop, which could otherwise take
    // the key before the list sees it.
    MSG msg{host, WM_KEYDOWN, VK_DELETE, 0};
    ::TranslateMessage(&msg);
    if (!::IsDialogMessageW(dialog->m_hWnd, &msg))
        ::DispatchMessageW(&msg);
    Pump();
    EXPECT_EQ(source.calls, (std::vector<std::string>{"remove 2"}));

    // In the filter box the key edits the text.
    ::SetFocus(filter);
    source.calls.clear();
    // The same key message, now addressed to the edit control. The selection is unchanged, so only
    // the target window decides.
    msg.hwnd = filter;
    if (!::IsDialogMessageW(dialog->m_hWnd, &msg))
        ::DispatchMessageW(&msg);
    Pump();
    EXPECT_TRUE(source.calls.empty());
}

// A name comes from the torrent, so tags in it must not be taken for markup. Each < of the name is
// replaced by the similar character U+2039, after which the parser finds no tag to open.
TEST_F(MainWindowFixture, ATorrentNameHoldingMarkupIsShownAsText)
{
    source.Add(1, L"<b>big</b> <span style=11>x</span><a id=1065>y</a>");
    Refresh();
    // Parses the label's finished text, as the markup is read for display, so the check covers the
    // name and the state word together.
    const std::vector<MarkupRun> runs = MarkupParser::Parse(Row(0)->TitleLabel().GetText(), 0, LOGFONTW{});
    // The whole name is one plain run; only the state word is styled.
    ASSERT_FALSE(runs.empty());
    EXPECT_EQ(runs[0].style.kind, MarkupStyle::None);
    EXPECT_EQ(runs[0].text, L"\u2039b>big\u2039/b> \u2039span style=11>x\u2039/span>\u2039a id=1065>y\u2039/a> ");
    std::vector<std::wstring> styled;
    for (const MarkupRun& run : runs)
        if (run.style.kind != MarkupStyle::None)
            styled.push_back(run.text);
    // Were the name read as markup, the bold and span parts in it would add entries here.
    EXPECT_EQ(styled, std::vector<std::wstring>{L"downloading"});
}

// The same link text is put into three labels of one row. It becomes active in the rates and
// detail lines, and in the title it does not.
TEST_F(MainWindowFixture, RowLinksOfOurTextsActAndNeverTheTitles)
{
    source.Add(1, L"first");
    Refresh();
    CTorrentListView::TItem* row = Row(0);
    // A translation may put a row command into a row text; a torrent's name
    // (the title) is outside input and stays text.
    struct Case {
        const char* what;
        CTorrentListView::TLabel& label;
        std::vector<std::string> calls;
    } cases[] = {
        {"rates line", row->RatesLabel(), {"folder 1"}},
        {"detail line", row->DetailLabel(0), {"folder 1"}},
        {"title", row->TitleLabel(), {}},
    };
    for (const Case& c : cases) {
        c.label.SetText(L"<a id=1065>open the folder of this torrent</a>");
        RECT r;
        c.label.GetRectInHoster(&r);
        // Four pixels from the left edge is inside the link's first letters, whatever the width of
        // the text.
        const LPARAM at = MAKELPARAM(r.left + 4, (r.top + r.bottom) / 2);
        HWND host = dialog->GetHost().m_hWnd;
        source.calls.clear();
        ::SendMessageW(host, WM_MOUSEMOVE, 0, at);
        // After the mouse move a live link is reported as hot. For the title there must be none,
        // even before the click.
        EXPECT_EQ(c.label.GetHotLink() != 0, !c.calls.empty()) << c.what;
        ::SendMessageW(host, WM_LBUTTONDOWN, MK_LBUTTON, at);
        ::SendMessageW(host, WM_LBUTTONUP, 0, at);
        Pump();
        // The filtered list is used because the mouse move may also have made the tooltip read the
        // row.
        EXPECT_EQ(Commands(), c.calls) << c.what;
    }
}

// Adds one for each window of the tooltip class. The class name is compared without regard to
// case, and TRUE keeps the enumeration going.
BOOL CALLBACK CountTooltip(HWND window, LPARAM count)
{
    wchar_t name[64] = L"";
    ::GetClassNameW(window, name, 64);
    if (_wcsicmp(name, TOOLTIPS_CLASSW) == 0)
        ++*reinterpret_cast<int*>(count);
    return TRUE;
}

// EnumThreadWindows visits the thread's top-level windows, and tooltips are such windows. Those of
// other threads are not counted.
int TooltipWindowsOfThisThread()
{
    int count = 0;
    ::EnumThreadWindows(::GetCurrentThreadId(), CountTooltip, reinterpret_cast<LPARAM>(&count));
    return count;
}

// Opens and closes the window several times with rows coming and going, and compares handle
// counts. Anything a row or the window forgets to free adds up over the rounds.
TEST(MainWindowResourcesTest, RemovedRowsAndClosedWindowsLeaveNoWindowsIconsOrObjects)
{
    GetSettings()->SetBool(L"View", L"ShowExitNotice", false);
    FakeJobSource source;
    const HANDLE process = ::GetCurrentProcess();
    // One opening of the main window with rows added and removed a few
    // times; the tooltip windows are counted while it is open.
    auto open = [&](std::vector<int>& tooltips) {
        auto dialog = std::make_unique<CDlgTorrents>(source);
        dialog->SetFreeSpaceFunction([](const std::wstring&) { return 1ull << 40; });
        EXPECT_NE(dialog->Create(nullptr), nullptr);
        // The count of the window without rows is the first entry; the counts after each round are
        // compared with it.
        tooltips.push_back(TooltipWindowsOfThisThread());
        for (int round = 0; round < 3; ++round) {
            for (unsigned id = 1; id <= 10; ++id)
                source.Add(id, L"row " + std::to_wstring(id));
            dialog->RefreshNow();
            for (unsigned id = 1; id <= 10; ++id)
                source.Erase(id);
            dialog->RefreshNow();
            tooltips.push_back(TooltipWindowsOfThisThread());
        }
        // The handle is read while the window exists and returned after it closed, so the caller
        // can test whether the icon was destroyed.
        const HICON icon = reinterpret_cast<HICON>(::SendMessageW(dialog->m_hWnd, WM_GETICON, ICON_BIG, 0));
        dialog.reset();
        Pump();
        return icon;
    };
    std::vector<int> tooltips;
    open(tooltips); // the caches (strips, fonts) fill once
    // The baseline is taken after one complete opening. Objects that are cached for the life of
    // the process would otherwise look like a leak.
    const DWORD user = ::GetGuiResources(process, GR_USEROBJECTS);
    const DWORD gdi = ::GetGuiResources(process, GR_GDIOBJECTS);
    const int windows = TooltipWindowsOfThisThread();
    for (int opening = 0; opening < 5; ++opening) {
        tooltips.clear();
        const HICON icon = open(tooltips);
        ASSERT_NE(icon, nullptr);
        ICONINFO info{};
        // GetIconInfo fails for a destroyed icon. A success would mean that the handle is still in
        // use.
        EXPECT_FALSE(::GetIconInfo(icon, &info)) << "the window's icon went with it, opening " << opening;
        for (size_t i = 1; i < tooltips.size(); ++i)
            EXPECT_EQ(tooltips[i], tooltips[0]) << "removed rows took their tooltips, round " << i;
    }
    EXPECT_EQ(TooltipWindowsOfThisThread(), windows);
    // Counted where the system keeps them (Wine reports 0 for both).
    EXPECT_EQ(::GetGuiResources(process, GR_USEROBJECTS), user);
    EXPECT_EQ(::GetGuiResources(process, GR_GDIOBJECTS), gdi);
}

// The source says whether the program is exiting. Such a close gives no notice and keeps the
// setting, so the notice still comes at the first ordinary close and then turns itself off.
TEST(MainWindowExitNoticeTest, ToldOnceWhenTheWindowClosesNeverAtExit)
{
    GetSettings()->SetBool(L"View", L"ShowExitNotice", true);
    FakeJobSource source;
    auto openAndClose = [&source](bool exiting) {
        source.exiting = exiting;
        auto dialog = std::make_unique<CDlgTorrents>(source);
        // In a lambda a failed ASSERT leaves only the lambda, not the test.
        ASSERT_NE(dialog->Create(nullptr), nullptr);
        dialog.reset();
        Pump();
    };
    // File > Exit closes the window while the tray icon is still there.
    openAndClose(true);
    EXPECT_TRUE(source.balloons.empty());
    bool notice = false;
    EXPECT_EQ(GetSettings()->GetBool(L"View", L"ShowExitNotice", &notice), S_OK);
    EXPECT_TRUE(notice) << "kept for the first close";
    openAndClose(false);
    openAndClose(false);
    // Two ordinary closes produce one balloon, because the first one stored the setting as false.
    ASSERT_EQ(source.balloons.size(), 1u);
    EXPECT_NE(source.balloons[0].find(L"continues working"), std::wstring::npos);
    EXPECT_EQ(GetSettings()->GetBool(L"View", L"ShowExitNotice", &notice), S_OK);
    EXPECT_FALSE(notice);
}

// The cases run in order on the same rows and build on each other: the pause button resumes on the
// second click, and the box acts because option 1 was chosen just before. After label 0 has set
// option 0, the after-sharing label has no effect.
TEST_F(MainWindowFixture, ClicksOnRowWidgetsActOnTheirJob)
{
    source.Add(1, L"first");
    source.Add(2, L"second");
    Refresh();
    ASSERT_EQ(View().GetSelectedIndex(), 0);
    struct Case {
        const char* what;
        // A function, so that the widget is looked up when its case runs and not when the table is
        // built.
        std::function<qbxUiWindow&()> widget;
        std::vector<std::string> calls;
    } cases[] = {
        {"pause", [&]() -> qbxUiWindow& { return Row(0)->PauseResumeButton(); }, {"pause 1"}},
        {"resume", [&]() -> qbxUiWindow& { return Row(0)->PauseResumeButton(); }, {"resume 1"}},
        {"folder", [&]() -> qbxUiWindow& { return Row(0)->OpenFolderButton(); }, {"folder 1"}},
        {"radio 1", [&]() -> qbxUiWindow& { return Row(0)->OptionRadio(1); }, {"state 1"}},
        {"box", [&]() -> qbxUiWindow& { return Row(0)->RemoveAfterSharingBox(); }, {"state 1"}},
        {"label 2", [&]() -> qbxUiWindow& { return Row(0)->OptionLabel(2); }, {"state 1"}},
        {"label 0", [&]() -> qbxUiWindow& { return Row(0)->OptionLabel(0); }, {"state 1"}},
        {"after-sharing label, option 0", [&]() -> qbxUiWindow& { return Row(0)->RemoveAfterSharingLabel(); }, {}},
        {"pause of an unselected row", [&]() -> qbxUiWindow& { return Row(1)->PauseResumeButton(); }, {"pause 2"}},
    };
    for (const Case& c : cases) {
        source.calls.clear();
        Click(c.widget());
        EXPECT_EQ(source.calls, c.calls) << c.what;
        // Buttons act without selecting: even the pause button of the other row leaves the
        // selection at 0.
        EXPECT_EQ(View().GetSelectedIndex(), 0) << c.what;
    }
    EXPECT_EQ(source.jobs[1].state.seeding_option, 0);
    EXPECT_TRUE(source.jobs[1].state.remove_when_done); // the box turned it on under option 1
    Click(Row(1)->TitleLabel());
    EXPECT_EQ(View().GetSelectedIndex(), 1);
}

// A torrent added a moment ago: its job and state exist, the engine has no
// status of it yet.
TEST_F(MainWindowFixture, RowCommandsActOnAJobWithoutAStatusYet)
{
    source.Add(1, L"just added");
    // The fake now has the job and its state but reports no status for it. Commands have to work
    // from the state alone.
    source.withoutStatus.insert(1);
    Refresh();
    ASSERT_EQ(View().GetItemCount(), 1);
    CTorrentListView::TItem* row = Row(0);

    Click(row->OptionRadio(2));
    EXPECT_EQ(source.jobs[1].state.seeding_option, 2);
    EXPECT_EQ(row->GetSeedingOption(), 2) << "the row shows the job's state";
    Click(row->RemoveAfterSharingBox());
    EXPECT_TRUE(source.jobs[1].state.remove_when_done);
    row->HoursField().SetText(L"5");
    // The text is set by code, so the notice that typing would give is called by hand. Five hours
    // are stored as 18000 seconds.
    row->HoursField().OnTextChanged();
    Pump();
    EXPECT_EQ(source.jobs[1].state.time, 18000);
    dialog->ApplyChosenRatio(1, L"3");
    EXPECT_FLOAT_EQ(source.jobs[1].state.ratio, 3.0f);
    // One stored state for each of the four changes: the radio, the box, the hours and the ratio.
    EXPECT_EQ(std::count(source.calls.begin(), source.calls.end(), "state 1"), 4);
}

// Goes through the ways to reach a row other than its buttons: typed hours, a chosen ratio, a key
// with the row's widget id, and commands on the context row.
TEST_F(MainWindowFixture, HoursRatioDeleteKeyAndContextRowCommands)
{
    source.Add(1, L"first").state.seeding_option = 2;
    source.Add(2, L"second");
    Refresh();
    CTorrentListView::TItem* row = Row(0);

    row->HoursField().SetText(L"48");
    row->HoursField().OnTextChanged();
    Pump();
    // 48 hours are 48 * 3600 = 172800 seconds.
    EXPECT_EQ(source.jobs[1].state.time, 172800);
    EXPECT_EQ(row->HoursField().GetText(), L"48");

    // A pasted negative or oversized number is refused and nothing stored.
    for (const wchar_t* bad : {L"-1", L"99999999999", L"4x"}) {
        source.calls.clear();
        row->HoursField().SetText(bad);
        row->HoursField().OnTextChanged();
        Pump();
        EXPECT_TRUE(source.calls.empty());
        // The field goes back to the stored value, so the refused text does not stay on the
        // screen.
        EXPECT_EQ(row->HoursField().GetText(), L"48");
    }

    // The row is named by its job id and not by a pointer, since the row may be gone by the time a
    // choice is made.
    dialog->ApplyChosenRatio(row->GetJobId(), L"1.5");
    EXPECT_FLOAT_EQ(source.jobs[1].state.ratio, 1.5f);
    EXPECT_EQ(row->RatioButton().GetText(), L"1.5");

    source.calls.clear();
    ::SendMessageW(dialog->m_hWnd, WM_VKEYTOITEM, VK_DELETE, row->GetWidgetId());
    ::SendMessageW(dialog->m_hWnd, WM_VKEYTOITEM, VK_SPACE, row->GetWidgetId());
    dialog->SetContextJobId(Row(1)->GetJobId());
    ::SendMessageW(dialog->m_hWnd, WM_COMMAND, ID_ROW_REMOVE_WITH_FILES, 0);
    ::SendMessageW(dialog->m_hWnd, WM_COMMAND, ID_ROW_REMOVE_WITH_FILES, 0); // the context row was taken
    // The space key and the second command leave no call. Delete names its row by the widget id,
    // the other command by the context job.
    EXPECT_EQ(source.calls, (std::vector<std::string>{"remove 1", "remove 2 files"}));
    EXPECT_EQ(dialog->GetContextJobId(), -1);
}

// Runs g_duringModal once from a thread timer, that is inside the next modal
// loop (menu or box) the test opens; g_fallback ends a menu left open.
std::function<void()> g_duringModal;
// Tells the test that the callback ran, so a modal loop that never opened is not taken for a pass.
bool g_modalRan = false;

// A timer without a window is dispatched by any message loop of the thread, including those inside
// menus and message boxes. Killing it first makes it fire once.
void CALLBACK RunDuringModal(HWND, UINT, UINT_PTR timer, DWORD)
{
    ::KillTimer(nullptr, timer);
    if (g_modalRan)
        return;
    // Set before the work starts, because that work may itself dispatch messages and must not be
    // entered a second time.
    g_modalRan = true;
    if (g_duringModal)
        g_duringModal();
}

// Closes a menu that nobody answered, so a failed choice ends the test and does not leave it
// waiting in the menu's loop.
void CALLBACK EndMenuFallback(HWND, UINT, UINT_PTR timer, DWORD)
{
    ::KillTimer(nullptr, timer);
    ::EndMenu();
}

// Arms the timer; the modal loop must open within the same call.
void ArmDuringModal(std::function<void()> during)
{
    // Both globals are set before the timer starts, so the callback never finds the work of an
    // earlier use.
    g_modalRan = false;
    g_duringModal = std::move(during);
    ::SetTimer(nullptr, 0, 50, RunDuringModal);
}

// A click posts its command, and before it is handled the row is deleted and another built,
// perhaps at the same address. The command must be dropped, which an identity taken from the
// address alone could not ensure.
TEST_F(MainWindowFixture, ACommandPostedByARemovedRowIsIgnoredByTheRowBuiltAfterIt)
{
    struct Case {
        const char* what;
        std::function<qbxUiWindow&()> widget;
    } cases[] = {
        {"pause button", [&]() -> qbxUiWindow& { return Row(0)->PauseResumeButton(); }},
        {"folder button", [&]() -> qbxUiWindow& { return Row(0)->OpenFolderButton(); }},
        {"option radio", [&]() -> qbxUiWindow& { return Row(0)->OptionRadio(0); }},
        {"after-sharing box", [&]() -> qbxUiWindow& { return Row(0)->RemoveAfterSharingBox(); }},
        {"option label", [&]() -> qbxUiWindow& { return Row(0)->OptionLabel(2); }},
    };
    int sameAddress = 0;
    for (const Case& c : cases) {
        StartWithTwoJobs();
        // Kept for comparing addresses only. After the replacement it may point to freed memory
        // and is not read through.
        const void* oldRow = Row(0);
        // Press does not pump, so the command is still queued when the rows change.
        Press(c.widget()); // posted, not yet handled
        ReplaceJobOneByThree();
        ASSERT_EQ(RowIds(), (std::vector<unsigned>{2, 3})) << c.what;
        sameAddress += View().GetItem(1) == oldRow ? 1 : 0;
        source.calls.clear();
        Pump();
        // The pump delivered the old command, and neither job 3 nor job 2 received it.
        EXPECT_EQ(Commands(), std::vector<std::string>{}) << c.what;
    }
    // The allocator handed the freed row's block to the next one at least once.
    RecordProperty("rows rebuilt at the old address", sameAddress);
}

// Ten commands are tried with each of two ways to open the menu. While the menu is open job 1 is
// replaced by job 3, so a command bound to a row position or an address would hit the wrong job.
TEST_F(MainWindowFixture, ARowMenuWhoseJobGoesWhileItIsOpenActsOnNoOtherJob)
{
    const UINT commands[] = {ID_ROW_PAUSE,          ID_ROW_RESUME,        ID_ROW_OPEN_FOLDER,
                             ID_ROW_REMOVE,         ID_ROW_REMOVE_WITH_FILES, ID_ROW_SHARE_ALWAYS,
                             ID_ROW_SHARE_FOR_HOURS, ID_ROW_REMOVE_AFTER_SHARING, ID_DOWNLOAD_LIMIT_125,
                             ID_UPLOAD_LIMIT_25};
    struct Opener {
        const char* what;
        std::function<void()> open;
    } openers[] = {
        {"context menu",
         [&] {
             // WM_CONTEXTMENU carries screen coordinates, so the row's centre is converted from
             // the host's client area.
             RECT r;
             Row(0)->GetRectInHoster(&r);
             POINT at{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
             ::ClientToScreen(dialog->GetHost().m_hWnd, &at);
             ::SendMessageW(dialog->m_hWnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(dialog->GetHost().m_hWnd),
                            MAKELPARAM(at.x, at.y));
         }},
        {"remove button's menu",
         [&] { ::SendMessageW(dialog->m_hWnd, WM_COMMAND, ID_ROW_REMOVE_MENU, Row(0)->GetWidgetId()); }},
    };
    for (const Opener& opener : openers) {
        for (const UINT command : commands) {
            const std::string what = std::string(opener.what) + ", command " + std::to_string(command);
            StartWithTwoJobs();
            // Choosing an item posts its command once the menu's loop ends.
            ArmDuringModal([&] {
                // Runs inside the menu's loop. Ending the menu and then posting the command gives
                // the same order as a user's choice.
                ReplaceJobOneByThree();
                ::EndMenu();
                ::PostMessageW(dialog->m_hWnd, WM_COMMAND, command, 0);
            });
            opener.open();
            Pump();
            ASSERT_TRUE(g_modalRan) << what;
            EXPECT_EQ(Commands(), std::vector<std::string>{}) << what;
            // Limits are kept in a map and are checked there as well: neither remaining job may
            // have got an entry.
            EXPECT_EQ(source.limits.count(2) + source.limits.count(3), 0u) << what;
            EXPECT_EQ(RowIds(), (std::vector<unsigned>{2, 3})) << what;
            // The context job is cleared even though its command found nothing to act on.
            EXPECT_EQ(dialog->GetContextJobId(), -1) << what;
        }
    }
}

// The same menu choice is made twice, once with the job still there and once with it replaced.
// Only the first may store a state.
TEST_F(MainWindowFixture, TheRatioMenuAppliesItsChoiceOnlyToAJobStillThere)
{
    struct Case {
        bool jobGoes;
        std::vector<std::string> commands;
    } cases[] = {{false, {"state 1"}}, {true, {}}};
    for (const Case& c : cases) {
        StartWithTwoJobs();
        ArmDuringModal([&] {
            if (c.jobGoes)
                ReplaceJobOneByThree();
            // The first ratio of the menu, by keyboard.
            HWND menu = ::FindWindowW(L"#32768", nullptr);
            ::PostMessageW(menu, WM_KEYDOWN, VK_DOWN, 0);
            ::PostMessageW(menu, WM_KEYDOWN, VK_RETURN, 0);
        });
        // Three seconds is well beyond the 50 ms timer, so the fallback acts only if the keys did
        // not close the menu.
        const UINT_PTR fallback = ::SetTimer(nullptr, 0, 3000, EndMenuFallback);
        ::SendMessageW(dialog->m_hWnd, WM_COMMAND, ID_ROW_RATIO, Row(0)->RatioButton().GetWidgetId());
        ::KillTimer(nullptr, fallback);
        Pump();
        ASSERT_TRUE(g_modalRan) << c.jobGoes;
        EXPECT_EQ(Commands(), c.commands) << c.jobGoes;
    }
}

// The confirmation is a real modal box, and the window may refresh behind it. The answer is yes in
// both cases, yet the job it was asked about is gone, so nothing may be removed.
TEST_F(MainWindowFixture, ARemoveWhoseJobGoesWhileItsBoxIsOpenActsOnNoOtherJob)
{
    struct Case {
        const char* what;
        std::function<void()> remove;
    } cases[] = {
        {"delete key", [&] { ::SendMessageW(dialog->m_hWnd, WM_VKEYTOITEM, VK_DELETE, Row(0)->GetWidgetId()); }},
        {"context job",
         [&] {
             dialog->SetContextJobId(1);
             ::SendMessageW(dialog->m_hWnd, WM_COMMAND, ID_ROW_REMOVE_WITH_FILES, 0);
         }},
    };
    for (const Case& c : cases) {
        StartWithTwoJobs();
        // The source asks its question through this function. Opening a message box here runs the
        // same kind of nested loop as in use.
        source.duringConfirmation = [&](unsigned) {
            ArmDuringModal([&] {
                ReplaceJobOneByThree();
                // Found by the dialog class and its title, then answered with OK.
                if (HWND box = ::FindWindowW(L"#32770", L"Remove?"))
                    ::PostMessageW(box, WM_COMMAND, IDOK, 0);
            });
            ::MessageBoxW(dialog->m_hWnd, L"Remove this torrent?", L"Remove?", MB_OKCANCEL);
        };
        c.remove();
        Pump();
        // Removed before the checks, since a failed ASSERT would leave the test with the function
        // still in place.
        source.duringConfirmation = nullptr;
        ASSERT_TRUE(g_modalRan) << c.what;
        EXPECT_EQ(Commands(), std::vector<std::string>{}) << c.what;
        EXPECT_EQ(RowIds(), (std::vector<unsigned>{2, 3})) << c.what;
    }
}

// The status bar draws its own size grip, so there must be one bar with the id and no separate
// grip control beside it.
TEST_F(MainWindowFixture, OnlyOneSizeGripAndTheStatusBarParts)
{
    int withStatusId = 0;
    int gripBars = 0;
    // Goes over the direct children only, in their stacking order.
    for (HWND child = ::GetWindow(dialog->m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
        if (::GetDlgCtrlID(child) == IDC_MAIN_STATUS_BAR)
            ++withStatusId;
        wchar_t cls[64] = L"";
        ::GetClassNameW(child, cls, 64);
        if (_wcsicmp(cls, L"ScrollBar") == 0 && (::GetWindowLongW(child, GWL_STYLE) & SBS_SIZEGRIP))
            ++gripBars;
    }
    EXPECT_EQ(withStatusId, 1);
    EXPECT_EQ(gripBars, 0);
    ASSERT_NE(dialog->GetStatusBar(), nullptr);
    EXPECT_TRUE(::GetWindowLongW(dialog->GetStatusBar(), GWL_STYLE) & SBARS_SIZEGRIP);

    // In order: listening, port, paused, download and upload rate, the two limits with -1 for
    // none, and the last value, which appears as the DHT count in the text test.
    source.session = {true, 6881, false, 20992, 3072, 102400, -1, 0};
    dialog->UpdateStatusBar();
    int edges[8] = {};
    // SB_GETPARTS returns the number of parts, three here.
    EXPECT_EQ(::SendMessageW(dialog->GetStatusBar(), SB_GETPARTS, 8, reinterpret_cast<LPARAM>(edges)), 3);
    RECT window;
    ::GetWindowRect(dialog->m_hWnd, &window);
    // The two right parts together take 185 pixels, so the first one ends that far from the
    // window's full width.
    EXPECT_EQ(edges[0], (window.right - window.left) - 185);
    wchar_t text[256] = L"";
    ::SendMessageW(dialog->GetStatusBar(), SB_GETTEXTW, 1, reinterpret_cast<LPARAM>(text));
    EXPECT_STREQ(text, L"Listening on port 6881");
}

// Setting a text invalidates the bar, so an update with unchanged facts must skip it. Otherwise
// the bar would repaint at each refresh.
TEST_F(MainWindowFixture, TheStatusBarIsSetAndRepaintedOnlyWhenItsTextsOrPartsChange)
{
    HWND bar = dialog->GetStatusBar();
    ASSERT_NE(bar, nullptr);
    auto text = [bar](int part) {
        wchar_t buffer[256] = L"";
        ::SendMessageW(bar, SB_GETTEXTW, part, reinterpret_cast<LPARAM>(buffer));
        return std::wstring(buffer);
    };
    // Sets the state that the first step, which changes nothing, is compared with.
    source.session = {true, 6881, false, 20992, 3072, 102400, -1, 0};
    dialog->UpdateStatusBar();
    RECT update;
    // Each step changes the session or the window (or nothing), updates,
    // and finds whether the bar must repaint and what part 1 shows.
    const struct {
        const char* name;
        std::function<void()> change;
        bool repaint;
        const wchar_t* port;
    } steps[] = {
        {"nothing changed", [] {}, false, L"Listening on port 6881"},
        {"another port", [&] { source.session.listenPort = 6882; }, true, L"Listening on port 6882"},
        {"the same again", [] {}, false, L"Listening on port 6882"},
        {"a wider window",
         [&] {
             RECT r;
             ::GetWindowRect(dialog->m_hWnd, &r);
             ::SetWindowPos(dialog->m_hWnd, nullptr, 0, 0, r.right - r.left + 40, r.bottom - r.top,
                            SWP_NOMOVE | SWP_NOZORDER);
         },
         true, L"Listening on port 6882"},
    };
    for (const auto& step : steps) {
        // Messages of the previous step are handled first, so their painting is not counted in
        // this one.
        Pump();
        ::ValidateRect(bar, nullptr);
        step.change();
        ::ValidateRect(bar, nullptr); // what the change itself repainted
        dialog->UpdateStatusBar();
        // Only the explicit update can have made the bar invalid at this point, because it was
        // validated right after the change.
        EXPECT_EQ(::GetUpdateRect(bar, &update, FALSE) != FALSE, step.repaint) << step.name;
        EXPECT_EQ(text(1), step.port) << step.name;
    }
    int edges[8] = {};
    ASSERT_EQ(::SendMessageW(bar, SB_GETPARTS, 8, reinterpret_cast<LPARAM>(edges)), 3);
    RECT window;
    ::GetWindowRect(dialog->m_hWnd, &window);
    EXPECT_EQ(edges[0], (window.right - window.left) - 185) << "the parts follow the wider window";
}

// Checks the two pure functions behind the status bar without a window.
TEST(StatusBarTextsTest, PartEdgesAndTexts)
{
    // At 800 pixels the first part ends at 800 - 185 = 615 and the port part is 153 wide. The DHT
    // part adds 70, which moves the first two edges to 545 and 698.
    EXPECT_EQ(StatusBarPartEdges(800, false), (std::vector<int>{615, 768, 800}));
    EXPECT_EQ(StatusBarPartEdges(800, true), (std::vector<int>{545, 698, 768, 800}));
    TSessionStatusFacts facts{true, 6881, false, 20992, 3072, 102400, -1, 17};
    TStatusBarTexts texts = BuildStatusBarTexts(facts, true);
    // Rates are bytes per second divided by 1024: 20992 is 20.5, 3072 is 3, and the limit 102400
    // is 100. The upload limit of -1 adds no text.
    EXPECT_EQ(texts.rates, L"download 20.5 kB/s (limit 100 kB/s), upload 3 kB/s");
    EXPECT_EQ(texts.port, L"Listening on port 6881");
    EXPECT_EQ(texts.dht, L"DHT: 17");
    facts.downloadLimit = -1;
    facts.listening = false;
    texts = BuildStatusBarTexts(facts, false);
    EXPECT_EQ(texts.rates, L"download 20.5 kB/s, upload 3 kB/s");
    EXPECT_EQ(texts.port, L"Listening on port 6881 failed");
    EXPECT_EQ(texts.dht, L"");
    facts.paused = true;
    // While paused, the first part gives a notice in place of the rates.
    EXPECT_EQ(BuildStatusBarTexts(facts, false).rates, L"Corvane is paused");
}

TEST_F(MainWindowFixture, ArrowKeysMoveTheSelectionOnlyFromThisWindowAndItsChildren)
{
    source.Add(1, L"one");
    source.Add(2, L"two");
    Refresh();
    // A window of the same thread that does not belong to the main window. Its keys pass through
    // the same filter and must be left alone.
    HWND other = ::CreateWindowExW(0, L"EDIT", L"", WS_POPUP, 0, 0, 50, 20, nullptr, nullptr, nullptr, nullptr);
    MSG msg{other, WM_KEYDOWN, VK_DOWN, 0};
    EXPECT_FALSE(dialog->PreTranslateMessage(&msg));
    EXPECT_EQ(View().GetSelectedIndex(), 0);
    msg.hwnd = ::GetDlgItem(dialog->m_hWnd, IDC_MAIN_FILTER);
    dialog->PreTranslateMessage(&msg);
    // The filter box is a child, so the arrow key typed there moves the selection from 0 to 1.
    EXPECT_EQ(View().GetSelectedIndex(), 1);
    msg.hwnd = dialog->m_hWnd;
    dialog->PreTranslateMessage(&msg);
    EXPECT_EQ(View().GetSelectedIndex(), 0); // wrapped around
    ::DestroyWindow(other);
}

// Two windows over one source each keep their own job under the mouse, so moving over one must not
// change the other.
TEST_F(MainWindowFixture, TheTooltipJobIdBelongsToEachWindow)
{
    GetSettings()->SetBool(L"Options", L"DisplayTechInfo", true);
    source.Add(1, L"one");
    source.Add(2, L"two");
    Refresh();
    CDlgTorrents second(source);
    ASSERT_NE(second.Create(nullptr), nullptr);
    second.RefreshNow();

    // Sends the move to the main window itself, so the point is converted from the host's
    // coordinates to those of the window.
    auto moveOver = [](CDlgTorrents& window, CTorrentListView::TItem* row, int dy) {
        RECT r;
        row->GetRectInHoster(&r);
        POINT p{r.left + 200, r.top + 10 + dy};
        ::MapWindowPoints(window.GetHost().m_hWnd, window.m_hWnd, &p, 1);
        ::SendMessageW(window.m_hWnd, WM_MOUSEMOVE, 0, MAKELPARAM(p.x, p.y));
    };
    EXPECT_EQ(dialog->GetTooltipJobId(), -1);
    moveOver(*dialog, Row(1), 0);
    EXPECT_EQ(dialog->GetTooltipJobId(), 2);
    EXPECT_EQ(second.GetTooltipJobId(), -1);
    EXPECT_EQ(dialog->GetTechText(), L"Info hash: 2");
    // 20 pixels further down is still the same row. The text is asked for once, which the count
    // below checks.
    moveOver(*dialog, Row(1), 20); // same row: not rebuilt
    EXPECT_EQ(std::count(source.calls.begin(), source.calls.end(), "tech 2"), 1);
    moveOver(second, second.GetListView().GetItem(0), 0);
    EXPECT_EQ(second.GetTooltipJobId(), 1);
    EXPECT_EQ(dialog->GetTooltipJobId(), 2);
    // Stored beyond the window, and therefore switched off again for other tests.
    GetSettings()->SetBool(L"Options", L"DisplayTechInfo", false);
}

TEST_F(MainWindowFixture, TheTooltipShowsOverARowAmongTheButtonTooltips)
{
    // Every row's buttons put their own tooltips on the host as well.
    GetSettings()->SetBool(L"Options", L"DisplayTechInfo", true);
    source.Add(1, L"one");
    source.Add(2, L"two");
    Refresh();
    HWND tip = dialog->GetTooltip();
    ASSERT_NE(tip, nullptr);
    HWND host = dialog->GetHost().m_hWnd;
    RECT r;
    Row(1)->GetRectInHoster(&r);
    POINT at{r.left + 200, r.top + 10};
    // The cursor is placed in screen coordinates, while the mouse messages need the host's client
    // coordinates, so both points are kept.
    POINT screen = at;
    ::ClientToScreen(host, &screen);
    ::SetActiveWindow(dialog->m_hWnd); // without TTS_ALWAYSTIP the tip needs an active owner
    ::SetCursorPos(screen.x, screen.y);
    ::SendMessageW(host, WM_MOUSEMOVE, 0, MAKELPARAM(at.x, at.y));
    ::SendMessageW(host, WM_MOUSEMOVE, 0, MAKELPARAM(at.x + 1, at.y));
    // The tooltip appears only after a delay, and each Pump lets its timer run. The number of
    // rounds limits the wait if it never comes.
    for (int round = 0; round < 400 && !::IsWindowVisible(tip); ++round)
        Pump();
    EXPECT_TRUE(::IsWindowVisible(tip));
    wchar_t text[256] = L"";
    TOOLINFOW info{};
    info.cbSize = sizeof(info);
    info.hwnd = dialog->m_hWnd;
    // The tool is identified by the pair of window and id, here the main window and the host's
    // handle. Asking with another pair would not give this text.
    info.uId = reinterpret_cast<UINT_PTR>(host);
    info.lpszText = text;
    ::SendMessageW(tip, TTM_GETTEXTW, 256, reinterpret_cast<LPARAM>(&info));
    EXPECT_STREQ(text, L"Info hash: 2");
    GetSettings()->SetBool(L"Options", L"DisplayTechInfo", false);
}

// Checks the placement functions with plain rectangles. Clamping keeps the size and moves the
// window inside, and cuts it only when it is larger than the work area.
TEST(MainWindowPlacementTest, ClampBottomRightAndDocking)
{
    const RECT work{0, 0, 1280, 984};
    struct ClampCase {
        RECT in, out;
    } clamps[] = {
        {{100, 100, 500, 400}, {100, 100, 500, 400}},
        {{-50, 10, 350, 310}, {0, 10, 400, 310}},
        {{1000, 900, 1400, 1200}, {880, 684, 1280, 984}},
        {{-10, -10, 2000, 1500}, {0, 0, 1280, 984}},
    };
    for (const ClampCase& c : clamps) {
        const RECT r = ClampRectToWorkArea(c.in, work);
        EXPECT_TRUE(::EqualRect(&r, &c.out)) << "clamp " << (&c - clamps) << ": " << r.left << "," << r.top << ","
                                             << r.right << "," << r.bottom;
    }
    // The size 400 by 300 is kept: 1280 - 400 = 880 and 984 - 300 = 684.
    const RECT first = PlaceBottomRight({10, 10, 410, 310}, work);
    const RECT expected{880, 684, 1280, 984};
    EXPECT_TRUE(::EqualRect(&first, &expected));

    // A top other than 0 shows that distances are measured from the work area and not from the
    // screen.
    const RECT shifted{0, 40, 1280, 1024}; // a work area that starts at y 40
    // An edge being dragged snaps when it is near the border: left 10 goes to 0, while 16 stays.
    // The top at 52 is 12 from 40 and snaps, and 1270 and 1015 go to 1280 and 1024.
    struct SizeCase {
        RECT in;
        int edge;
        RECT out;
    } sizes[] = {
        {{-10, 100, 500, 400}, WMSZ_LEFT, {0, 100, 500, 400}},
        {{10, 100, 500, 400}, WMSZ_LEFT, {0, 100, 500, 400}},
        {{16, 100, 500, 400}, WMSZ_LEFT, {16, 100, 500, 400}},
        {{100, 52, 500, 400}, WMSZ_TOPRIGHT, {100, 40, 500, 400}},
        {{100, 52, 1270, 1015}, WMSZ_BOTTOMRIGHT, {100, 52, 1280, 1024}},
        {{10, 100, 500, 400}, WMSZ_RIGHT, {10, 100, 500, 400}}, // the left edge is not dragged
    };
    for (const SizeCase& c : sizes) {
        const RECT r = SnapSizingRect(c.in, c.edge, shifted);
        EXPECT_TRUE(::EqualRect(&r, &c.out)) << "sizing " << (&c - sizes);
    }
    // For a window of 400 by 400 the far edges count too: 610 + 400 = 1010 is 14 from 1024, so the
    // top becomes 624, but 600 leaves a gap of 24 and stays. A distance of 15 outside the area, as
    // in the last case, still snaps.
    struct MoveCase {
        POINT in, out;
    } moves[] = {{{12, 50}, {0, 40}}, {{100, 100}, {100, 100}}, {{870, 610}, {880, 624}}, {{870, 600}, {880, 600}}, {{-15, 25}, {0, 40}}};
    for (const MoveCase& c : moves) {
        const POINT p = SnapWindowPosition(c.in, 400, 400, shifted);
        EXPECT_EQ(p.x, c.out.x) << "move " << (&c - moves);
        EXPECT_EQ(p.y, c.out.y) << "move " << (&c - moves);
    }
}

// The map is sorted by code, so de gets id 2050 and fr 2051, and the menu lists them from the last
// to the first. A separator and the default language follow.
TEST(LanguageMenuTest, PacksInDescendingCodeOrderAndTheCurrentOneChecked)
{
    CLanguageManager::LanguageMap languages;
    languages[L"de"].info.name = L"Deutsch";
    languages[L"fr"].info.name = L"Fran\u00e7ais";
    // An empty code and one without a pack both leave the default language checked.
    struct Case {
        std::wstring current;
        UINT checked;
    } cases[] = {{L"fr", 2051}, {L"de", 2050}, {L"", ID_DEFAULT_LANGUAGE}, {L"xx", ID_DEFAULT_LANGUAGE}};
    for (const Case& c : cases) {
        HMENU popup = ::CreatePopupMenu();
        std::map<UINT, std::wstring> ids;
        FillLanguageMenu(popup, ids, languages, c.current);
        ASSERT_EQ(::GetMenuItemCount(popup), 4);
        EXPECT_EQ(::GetMenuItemID(popup, 0), 2051u);
        EXPECT_EQ(::GetMenuItemID(popup, 1), 2050u);
        EXPECT_EQ(::GetMenuState(popup, 2, MF_BYPOSITION) & MF_SEPARATOR, static_cast<UINT>(MF_SEPARATOR));
        EXPECT_EQ(::GetMenuItemID(popup, 3), static_cast<UINT>(ID_DEFAULT_LANGUAGE));
        EXPECT_EQ(ids, (std::map<UINT, std::wstring>{{2050, L"de"}, {2051, L"fr"}}));
        int checkedCount = 0;
        for (int i = 0; i < 4; ++i)
            checkedCount += (::GetMenuState(popup, i, MF_BYPOSITION) & MF_CHECKED) ? 1 : 0;
        // Counted over all items, so a second check mark is noticed even if the right item has one
        // too.
        EXPECT_EQ(checkedCount, 1);
        EXPECT_TRUE(::GetMenuState(popup, c.checked, MF_BYCOMMAND) & MF_CHECKED);
        ::DestroyMenu(popup);
    }
    HMENU empty = ::CreatePopupMenu();
    std::map<UINT, std::wstring> none;
    FillLanguageMenu(empty, none, {}, L"");
    EXPECT_EQ(::GetMenuItemCount(empty), 1); // no separator without packs
    ::DestroyMenu(empty);
}

// A popup attached to a menu belongs to that menu and is destroyed with its item. The owner object
// must therefore not destroy it again, because the system may already have given the same handle
// to another menu.
TEST(LanguageMenuTest, AnAttachedPopupIsFreedOnlyByItsParent)
{
    CLanguageManager::LanguageMap languages;
    languages[L"de"].info.name = L"Deutsch";
    HMENU tools = ::CreatePopupMenu();
    ::AppendMenuW(tools, MF_STRING, ID_TOOLS_LANGUAGE, L"&Language");
    ::AppendMenuW(tools, MF_STRING, ID_TOOLS_OPTIONS, L"&Options...");
    HMENU other = nullptr;
    {
        CLanguageMenu menu;
        ASSERT_TRUE(menu.Rebuild(tools, 0, L"&Language", languages, L"de"));
        HMENU first = menu.GetPopup();
        // Building again replaces the item at position 0; the first popup goes with it, as the
        // next check shows.
        ASSERT_TRUE(menu.Rebuild(tools, 0, L"&Language", languages, L"de"));
        EXPECT_FALSE(::IsMenu(first)); // the replaced item took its popup along
        // A new menu may get the freed handle back; it must survive the owner.
        other = ::CreatePopupMenu();
        std::wstring code;
        EXPECT_TRUE(menu.FindCode(2050, code));
        EXPECT_EQ(code, L"de");
        // Only ids that the menu gave out itself are found, so other commands of the Tools menu
        // are not taken for languages.
        EXPECT_FALSE(menu.FindCode(ID_TOOLS_OPTIONS, code));
        EXPECT_EQ(::GetSubMenu(tools, 0), menu.GetPopup());
    }
    // The object is gone here, and neither the unrelated menu nor the attached popup went with it.
    EXPECT_TRUE(::IsMenu(other));
    EXPECT_TRUE(::IsMenu(::GetSubMenu(tools, 0)));
    // One pack, the separator and the default language.
    EXPECT_EQ(::GetMenuItemCount(::GetSubMenu(tools, 0)), 3);
    ::DestroyMenu(other);
    ::DestroyMenu(tools);
}

// The main window with OLE on the test thread, as the program runs it.
class OleMainWindowFixture : public MainWindowFixture {
protected:
    void SetUp() override
    {
        // OLE must be ready on the thread before the window is created, because registering a drop
        // target fails without it.
        ASSERT_TRUE(SUCCEEDED(::OleInitialize(nullptr)));
        MainWindowFixture::SetUp();
    }
    // The reverse order of SetUp: the window has to revoke its drop target while OLE is still
    // initialized.
    void TearDown() override
    {
        MainWindowFixture::TearDown();
        ::OleUninitialize();
    }
    IDropTarget* Target() { return dialog->GetDropTarget(); }
};

// A second drop target, to probe whether a window is registered.
class ProbeTarget : public platform::CDropTargetImpl<ProbeTarget> {
public:
    HWND m_hWnd = nullptr;
    bool HasDroppableText(IDataObject*) { return false; }
    HRESULT OnDrop(IDataObject*, DWORD*) { return S_OK; }
};

// E_PENDING marks that the probe has not run, so a missing WM_DESTROY is not mistaken for a
// success.
HRESULT g_registerAtHostDestroy = E_PENDING;

// A window can have one registered drop target. Registering another during WM_DESTROY succeeds
// only if the first was revoked before, which makes the order visible. The probe then revokes its
// own and removes itself.
LRESULT CALLBACK ProbeRegistrationAtDestroy(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                            DWORD_PTR)
{
    if (message == WM_DESTROY) {
        static ProbeTarget probe;
        g_registerAtHostDestroy = ::RegisterDragDrop(window, probe.GetDropTarget());
        if (SUCCEEDED(g_registerAtHostDestroy))
            ::RevokeDragDrop(window);
        ::RemoveWindowSubclass(window, ProbeRegistrationAtDestroy, 1);
    }
    return ::DefSubclassProc(window, message, wParam, lParam);
}

TEST_F(OleMainWindowFixture, TheHostIsADropTargetUntilTheWindowIsDestroyed)
{
    HWND host = dialog->GetHost().m_hWnd;
    ProbeTarget probe;
    // The refusal proves that the window registered its own target when it was created.
    EXPECT_EQ(::RegisterDragDrop(host, probe.GetDropTarget()), DRAGDROP_E_ALREADYREGISTERED);
    ASSERT_TRUE(::SetWindowSubclass(host, ProbeRegistrationAtDestroy, 1, 0));
    g_registerAtHostDestroy = E_PENDING;
    ::DestroyWindow(dialog->m_hWnd);
    // The main window revoked it before its children went.
    EXPECT_EQ(g_registerAtHostDestroy, S_OK);
}

// Goes through enter, over and leave without a drop, and checks the effect shown to the user and
// that the data object is given back.
TEST_F(OleMainWindowFixture, FilesAndLinksAreCopiedPlainTextIsRefused)
{
    const struct {
        const char* name;
        std::vector<std::wstring> files;
        std::string url;
        DWORD effect;
    } cases[] = {
        {"a torrent file", {L"C:\\a.torrent"}, "", DROPEFFECT_COPY},
        {"a link", {}, "http://example.org/a.torrent", DROPEFFECT_COPY},
        {"plain text only", {}, "", DROPEFFECT_NONE},
    };
    const POINTL point{100, 100};
    for (const auto& c : cases) {
        FakeDataObject data;
        // Each case also carries plain text, so a file or link must be found beside it. The length
        // includes the closing null.
        data.Set(CF_TEXT, std::string("some words", 11));
        if (!c.files.empty())
            data.SetFiles(c.files);
        if (!c.url.empty())
            data.SetUrl(c.url);
        DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;
        EXPECT_EQ(Target()->DragEnter(&data, MK_LBUTTON, point, &effect), S_OK) << c.name;
        EXPECT_EQ(effect, c.effect) << c.name;
        // The effect is both the offer and the answer, so it must be offered again before the next
        // call.
        effect = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;
        EXPECT_EQ(Target()->DragOver(MK_LBUTTON, point, &effect), S_OK) << c.name;
        EXPECT_EQ(effect, c.effect) << c.name;
        EXPECT_EQ(Target()->DragLeave(), S_OK) << c.name;
        // The target may hold the object between enter and leave, but after leave only the test's
        // own reference remains.
        EXPECT_EQ(data.refs, 1) << c.name;
        // Each storage medium handed out has to be released again.
        EXPECT_EQ(data.mediaBack, data.mediaOut) << c.name;
    }
    EXPECT_TRUE(source.placedFiles.empty());
    EXPECT_TRUE(source.addedUrls.empty());
}

// One drag can hold files and a link together, and both are taken. The text file is placed as
// well: the drop does not judge files by their names.
TEST_F(OleMainWindowFixture, ADropPlacesEveryFileAndHandsEveryLinkOn)
{
    const POINTL point{100, 100};
    FakeDataObject data;
    data.SetFiles({L"C:\\a.torrent", L"Z:\\tmp\\not a torrent.txt"});
    data.SetUrl("http://example.org/b.torrent");
    DWORD effect = DROPEFFECT_COPY;
    ASSERT_EQ(Target()->DragEnter(&data, MK_LBUTTON, point, &effect), S_OK);
    effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    EXPECT_EQ(Target()->Drop(&data, 0, point, &effect), S_OK);
    // Move was offered too, but the answer is copy, so the drag source does not delete its files.
    EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_COPY));
    // Nothing is placed while the drag source waits in Drop.
    EXPECT_TRUE(source.placedFiles.empty());
    EXPECT_TRUE(source.addedUrls.empty());
    // The drop only notes what came and posts the work, which runs here.
    Pump();
    EXPECT_EQ(source.placedFiles, (std::vector<std::wstring>{L"C:\\a.torrent", L"Z:\\tmp\\not a torrent.txt"}));
    EXPECT_EQ(source.addedUrls, (std::vector<std::wstring>{L"http://example.org/b.torrent"}));
    EXPECT_EQ(data.refs, 1);
    EXPECT_EQ(data.mediaBack, data.mediaOut);

    FakeDataObject plain; // dropped anyway: nothing to place
    plain.Set(CF_TEXT, std::string("words", 6));
    // Called without a preceding enter and with nothing but text. The counts below stay at 2 and
    // 1.
    EXPECT_EQ(Target()->Drop(&plain, 0, point, &effect), S_OK);
    Pump();
    EXPECT_EQ(source.placedFiles.size(), 2u);
    EXPECT_EQ(source.addedUrls.size(), 1u);
}

TEST_F(MainWindowFixture, DroppedFilesReachTheSourceThroughTheHostAndAreReleased)
{
    // The path is longer than MAX_PATH, which is 260, so a fixed buffer of that size would cut it.
    const std::wstring longPath = L"C:\\" + std::wstring(300, L'd') + L"\\x.torrent";
    HGLOBAL drop = MakeDropBlock({L"C:\\one.torrent", longPath});
    // Sent to the host, which covers most of the window and is where files land; the message has
    // to get from there to the source.
    EXPECT_EQ(::SendMessageW(dialog->GetHost().m_hWnd, WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0), 0);
    EXPECT_EQ(source.placedFiles, (std::vector<std::wstring>{L"C:\\one.torrent", longPath}));
    // GlobalSize gives 0 for a handle that was freed.
    EXPECT_EQ(::GlobalSize(drop), 0u); // DragFinish

    // A block whose list runs past its end: nothing placed, still released.
    HGLOBAL good = MakeDropBlock({L"C:\\two.torrent"});
    // Two characters less take away the nulls that end the path and the list, so a reader that
    // trusts the terminators would run past the block.
    const SIZE_T cut = ::GlobalSize(good) - 2 * sizeof(wchar_t);
    HGLOBAL bad = ::GlobalAlloc(GMEM_MOVEABLE, cut);
    std::memcpy(::GlobalLock(bad), ::GlobalLock(good), cut);
    ::GlobalUnlock(bad);
    ::GlobalUnlock(good);
    ::GlobalFree(good);
    ::SendMessageW(dialog->m_hWnd, WM_DROPFILES, reinterpret_cast<WPARAM>(bad), 0);
    // Still the two files of the first drop.
    EXPECT_EQ(source.placedFiles.size(), 2u);
    EXPECT_EQ(::GlobalSize(bad), 0u);
}

// This fixture does not initialize OLE. The drag image helper is then missing, and the drop must
// work without it.
TEST_F(MainWindowFixture, WithoutComTheDropTargetWorksWithoutADragImage)
{
    EXPECT_EQ(dialog->GetDropHelper(), nullptr);
    FakeDataObject data;
    data.SetFiles({L"C:\\a.torrent"});
    DWORD effect = DROPEFFECT_COPY;
    const POINTL point{10, 10};
    // Called directly on the target, so no registration with the system is needed.
    EXPECT_EQ(dialog->GetDropTarget()->DragEnter(&data, 0, point, &effect), S_OK);
    EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_COPY));
    EXPECT_EQ(dialog->GetDropTarget()->Drop(&data, 0, point, &effect), S_OK);
    Pump();
    EXPECT_EQ(source.placedFiles, (std::vector<std::wstring>{L"C:\\a.torrent"}));
}

// Sends the File and Help commands one after the other. Those that open a dialog need a driver
// created beforehand, because the command does not return until the dialog is closed.
TEST_F(MainWindowFixture, MenuBarCommands)
{
    auto command = [&](UINT id) { ::SendMessageW(dialog->m_hWnd, WM_COMMAND, MAKEWPARAM(id, 0), 0); };
    command(ID_FILE_EXIT);
    command(ID_DEFAULT_LANGUAGE);
    command(ID_FILE_CREATE_TORRENT);
    EXPECT_EQ(source.managerCommands,
              (std::vector<UINT>{ID_FILE_EXIT, ID_DEFAULT_LANGUAGE, ID_FILE_CREATE_TORRENT}));

    command(ID_FILE_ADD_FROM_WEB); // no address: the dialog reads the clipboard
    // The empty text is passed on as it is; here no address was known when the command ran.
    EXPECT_EQ(source.addedUrls, (std::vector<std::wstring>{L""}));

    std::wstring shown;
    {
        // Answers the box with OK and collects its texts on the way, since nothing of it can be
        // read after it closed.
        BoxDriver box(::GetCurrentThreadId(), IDOK, [&](BoxView& view) {
            for (const std::wstring& text : view.statics)
                shown += text;
        });
        command(ID_HELP_STATISTICS);
    }
    EXPECT_NE(shown.find(source.statisticsText), std::wstring::npos) << shown;

    // "Add download": the chosen file goes to the data folder; a cancel places nothing.
    {
        DialogDriver driver(L"Open", [](HWND w) { ::PostMessageW(w, WM_COMMAND, IDCANCEL, 0); });
        command(ID_FILE_ADD_DOWNLOAD);
    }
    DrainQuit();
    EXPECT_TRUE(source.placedFiles.empty());
    wchar_t folder[MAX_PATH];
    ::GetTempPathW(MAX_PATH, folder);
    const std::wstring path = std::wstring(folder) + L"chosen.torrent";
    ::CloseHandle(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    {
        DialogDriver driver(L"Open", [&](HWND w) {
            // The file name field has a different control id depending on the style of the dialog,
            // so the second one is tried when the first is missing.
            HWND name = ::GetDlgItem(w, cmb13);
            if (!name)
                name = ::GetDlgItem(w, edt1);
            ::SetWindowTextW(name, path.c_str());
            ::PostMessageW(w, WM_COMMAND, IDOK, 0);
        });
        command(ID_FILE_ADD_DOWNLOAD);
    }
    DrainQuit();
    ::DeleteFileW(path.c_str());
    ASSERT_EQ(source.placedFiles.size(), 1u);
    // Compared without regard to case, because the dialog may return the path in another spelling
    // of its letters.
    EXPECT_EQ(::lstrcmpiW(source.placedFiles[0].c_str(), path.c_str()), 0) << source.placedFiles[0];
}

// The filter box lies over the banner, and both are children of the window. After a resize the
// banner repaints alone, and the test looks at screen pixels to see which of them is on top.
TEST_F(MainWindowFixture, TheFilterBoxStaysAboveTheBannerAfterAResize)
{
    ::SetWindowPos(dialog->m_hWnd, nullptr, 0, 0, 1000, 600, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
    ::RedrawWindow(dialog->m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    Pump();
    HWND filter = dialog->GetDlgItem(IDC_MAIN_FILTER);
    HWND banner = dialog->GetDlgItem(IDC_MAIN_BANNER);
    // The banner repaints on its own (it grew): it must not paint over the box.
    ::InvalidateRect(banner, nullptr, TRUE);
    ::UpdateWindow(banner);
    Pump();
    RECT box{}, strip{};
    ::GetWindowRect(filter, &box);
    ::GetWindowRect(banner, &strip);
    // The overlap is the condition of the test: without it the banner could not cover the box.
    ASSERT_GT(strip.right, box.right); // the banner spans the moved filter box
    HDC screen = ::GetDC(nullptr);
    // One point is 4 pixels inside the left edge of the box and the other 6 pixels outside it,
    // both at half height.
    const COLORREF inside = ::GetPixel(screen, box.left + 4, (box.top + box.bottom) / 2);
    const COLORREF besideIt = ::GetPixel(screen, box.left - 6, (box.top + box.bottom) / 2);
    ::ReleaseDC(nullptr, screen);
    EXPECT_EQ(inside, ::GetSysColor(COLOR_WINDOW)) << std::hex << inside;
    // A different colour beside the box shows that the point inside really belongs to the box and
    // not to a banner of the same colour.
    EXPECT_NE(besideIt, inside) << std::hex << besideIt;
}

// Has the window prepare the row menu for a context job and reads the grayed and checked items,
// then chooses limits through commands.
TEST_F(MainWindowFixture, RowMenuStatesAndPerTorrentLimits)
{
    source.Add(1, L"one");
    source.Add(2, L"two").finished = true;
    Refresh();
    HMENU menus = ::LoadMenuW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDR_POPUP_MENUS));
    ASSERT_NE(menus, nullptr);
    HMENU rowMenu = ::GetSubMenu(menus, CDlgTorrents::kRowMenuPopup);
    HMENU removeMenu = ::GetSubMenu(menus, CDlgTorrents::kRemoveMenuPopup);
    EXPECT_EQ(::GetMenuItemID(removeMenu, 0), static_cast<UINT>(ID_ROW_REMOVE));
    EXPECT_EQ(::GetMenuItemID(removeMenu, 1), static_cast<UINT>(ID_ROW_REMOVE_WITH_FILES));
    auto grayed = [&](UINT item, bool byPosition = false) {
        return (::GetMenuState(rowMenu, item, byPosition ? MF_BYPOSITION : MF_BYCOMMAND) & MF_GRAYED) != 0;
    };
    // The limits are in two submenus, 4 for download and 5 for upload. The ids decide which one to
    // search, which needs the download ids to lie above the upload ids.
    auto checked = [&](UINT id) { return (::GetMenuState(::GetSubMenu(rowMenu, id >= ID_DOWNLOAD_LIMIT_UNLIMITED ? 4 : 5), id, MF_BYCOMMAND) & MF_CHECKED) != 0; };

    struct Case {
        unsigned job;
        bool paused;
        int upload, download;
        UINT uploadItem, downloadItem;
        bool downloadLimitGrayed;
    };
    // Limits are bytes per second: 51200 is 50 * 1024 and selects the item for 50, 25600 the one
    // for 25, and -1 the unlimited one.
    const Case cases[] = {
        {1, false, -1, 51200, ID_UPLOAD_LIMIT_UNLIMITED, ID_DOWNLOAD_LIMIT_50, false},
        {1, true, 25600, -1, ID_UPLOAD_LIMIT_25, ID_DOWNLOAD_LIMIT_UNLIMITED, false},
        {2, false, -1, -1, ID_UPLOAD_LIMIT_UNLIMITED, ID_DOWNLOAD_LIMIT_UNLIMITED, true}, // finished
    };
    for (const Case& c : cases) {
        ::DestroyMenu(menus);
        // Loaded anew for each case, so no check mark or gray state is left over from the one
        // before.
        menus = ::LoadMenuW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDR_POPUP_MENUS));
        rowMenu = ::GetSubMenu(menus, CDlgTorrents::kRowMenuPopup);
        source.jobs[c.job].paused = c.paused;
        // Upload first, then download, as the checks below read them.
        source.limits[c.job] = {c.upload, c.download};
        dialog->SetContextJobId(c.job);
        ::SendMessageW(dialog->m_hWnd, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(rowMenu), 0);
        EXPECT_EQ(grayed(ID_ROW_PAUSE), c.paused) << c.job;
        EXPECT_EQ(grayed(ID_ROW_RESUME), !c.paused) << c.job;
        EXPECT_TRUE(grayed(ID_ROW_ADD_PEER));
        // Position 4 is the download limit's submenu. It has no command id, so it is asked for by
        // position, and a finished torrent has it grayed.
        EXPECT_EQ(grayed(4, true), c.downloadLimitGrayed) << c.job;
        EXPECT_TRUE(checked(c.uploadItem)) << c.job;
        EXPECT_TRUE(checked(c.downloadItem)) << c.job;
    }
    ::DestroyMenu(menus);

    // A limit chosen from the menu goes to the context row's torrent, once.
    dialog->SetContextJobId(Row(0)->GetJobId());
    ::SendMessageW(dialog->m_hWnd, WM_COMMAND, MAKEWPARAM(ID_DOWNLOAD_LIMIT_125, 0), 0);
    // 125 * 1024 = 128000 bytes per second, stored for job 1, whose row is the first.
    EXPECT_EQ(source.limits[1].second, 125 * 1024);
    EXPECT_EQ(dialog->GetContextJobId(), -1);
    ::SendMessageW(dialog->m_hWnd, WM_COMMAND, MAKEWPARAM(ID_UPLOAD_LIMIT_UNLIMITED, 0), 0);
    // Still the value of the second case. Had the command found a job, it would now be -1.
    EXPECT_EQ(source.limits[1].first, 25600); // no row any more: nothing changes
}

} // namespace
