// The windows a row's commands open: the add-peer dialog and its address
// rules, the per-torrent report window (one per job, lines shown once by
// number), and the log viewer following a growing file.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <cstdio>
#include <string>

#include "resources/resource.h"
#include "ui/DlgAddPeer.h"
#include "ui/DlgReport.h"
#include "ui/JobManagerUi.h"
#include "ui/LogViewDlg.h"
#include "ui/PeerAddress.h"
#include "DialogDriver.h"
#include "FakeJobSource.h"
#include "PumpWindowMessages.h"

namespace {

TEST(PeerAddressTest, OnlyACompleteAddressAndASixteenBitPortAreTaken)
{
    struct Case {
        const wchar_t* address;
        const wchar_t* port;
        PeerAddressError error;
        uint32_t packed;
        uint16_t portValue;
    };
    const Case cases[] = {
        {L"192.168.0.10", L"6881", PeerAddressError::none, 0xC0A8000A, 6881},
        {L"127.0.0.1", L"0", PeerAddressError::none, 0x7F000001, 0}, // port 0 fails inside the job
        {L"1.2.3.4", L"65535", PeerAddressError::none, 0x01020304, 65535},
        {L"010.0.0.255", L"00080", PeerAddressError::none, 0x0A0000FF, 80},
        {L"1.2.3.4", L"65536", PeerAddressError::badPort}, // never cut to 16 bits (0)
        {L"1.2.3.4", L"4294967297", PeerAddressError::badPort},
        {L"1.2.3.4", L"", PeerAddressError::badPort},
        {L"1.2.3.4", L"68 81", PeerAddressError::badPort},
        {L"1.2.3.4", L"-1", PeerAddressError::badPort},
        {L"", L"6881", PeerAddressError::blankAddress},
        {L"...", L"6881", PeerAddressError::blankAddress},
        {L"192.168..10", L"6881", PeerAddressError::badAddress}, // never 0.0.0.0 or a zero field
        {L"192.168.0", L"6881", PeerAddressError::badAddress},
        {L"1.2.3.4.5", L"6881", PeerAddressError::badAddress},
        {L"1.2.3.256", L"6881", PeerAddressError::badAddress},
        {L"1.2.3.4 ", L"6881", PeerAddressError::badAddress},
        {L"1.2.3.x", L"6881", PeerAddressError::badAddress},
        {L".", L"6881", PeerAddressError::badAddress},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.address, c.address + std::wcslen(c.address)) + " : " +
                     std::string(c.port, c.port + std::wcslen(c.port)));
        // Starts from 7 so that a refused address shows whether the parser wrote to its output:
        // the 7 must still be there after an error.
        TPeerAddress peer{7, 7};
        EXPECT_EQ(ParsePeerAddress(c.address, c.port, peer), c.error);
        if (c.error == PeerAddressError::none) {
            EXPECT_EQ(peer.address, c.packed);
            EXPECT_EQ(peer.port, c.portValue);
            EXPECT_EQ(PeerAddressText(peer.address), c.address[0] == L'0' ? L"10.0.0.255" : c.address);
        } else {
            EXPECT_EQ(peer.address, 7u) << "untouched";
        }
    }
}

// One run of the dialog: the address (0 blank; with a field of it blanked),
// the port, OK; Cancel when OK left it open. The dialog's answer.
INT_PTR RunAddPeer(CDlgAddPeer& dialog, DWORD address, bool oneFieldBlank, const wchar_t* port,
                   std::wstring* caption = nullptr)
{
    INT_PTR answer = 0;
    {
        // DoModal below does not return until the dialog ends, so the driver has to be in place
        // first; it gets the dialog's window by its caption and plays the user. The caption and
        // labels are read before anything is filled in, so they show the dialog's starting state.
        DialogDriver driver(L"Add peer", [&](HWND w) {
            if (caption)
                *caption = WindowText(w) + L"|" + WindowText(::GetDlgItem(w, IDC_PEER_LABEL)) + L"|" +
                           WindowText(::GetDlgItem(w, IDC_PEER_PORT));
            HWND ip = ::GetDlgItem(w, IDC_PEER_ADDRESS);
            if (address)
                ::SendMessageW(ip, IPM_SETADDRESS, 0, address);
            // An address control keeps one child edit per field. Emptying the first child after
            // the whole address was set leaves three of four fields filled, a state that
            // IPM_SETADDRESS alone cannot produce.
            if (oneFieldBlank)
                ::SetWindowTextW(::GetWindow(ip, GW_CHILD), L"");
            ::SetDlgItemTextW(w, IDC_PEER_PORT, port);
            Command(w, IDOK);
            // An accepted OK destroys the window, which may take a moment: up to 100 waits of 10
            // ms, about a second. A window still there after that counts as a refusal and is
            // cancelled, or DoModal would never return.
            for (int i = 0; i < 100 && ::IsWindow(w); ++i)
                ::Sleep(10);
            if (::IsWindow(w))
                Command(w, IDCANCEL); // refused: left open
        });
        answer = dialog.DoModal(nullptr);
    }
    DrainQuit();
    return answer;
}

TEST(DlgAddPeerTest, ConfirmsOnlyACompleteAddressAndAPortThatFits)
{
    struct Case {
        const char* what;
        DWORD address;
        bool oneFieldBlank;
        const wchar_t* port;
        // IDCANCEL stands for a refused OK, since the driver cancels only a dialog that OK left
        // open.
        INT_PTR answer;
    };
    const Case cases[] = {
        {"blank address", 0, false, L"6881", IDCANCEL},
        {"port above 65535", 0xC0A8000A, false, L"70000", IDCANCEL},
        {"three of four fields", 0xC0A8000A, true, L"6881", IDCANCEL},
        {"complete", 0xC0A8000A, false, L"6881", IDOK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CDlgAddPeer dialog;
        std::wstring shown;
        EXPECT_EQ(RunAddPeer(dialog, c.address, c.oneFieldBlank, c.port, &shown), c.answer);
        // The last part is the port field before the driver types in it: it starts at 0, not
        // empty.
        EXPECT_EQ(shown, L"Add peer|Peer's address (IP:port):|0");
        if (c.answer == IDOK) {
            EXPECT_EQ(dialog.GetPeer().address, 0xC0A8000Au);
            EXPECT_EQ(dialog.GetPeer().port, 6881);
        }
    }
}

class ReportWindowTest : public ::testing::Test {
protected:
    // Both jobs exist before the source is handed over, so a test can open either window at once.
    // Job 1 is the one whose lines the tests change.
    void SetUp() override
    {
        source.Add(1, L"Holiday photos");
        source.Add(2, L"second");
        ui.SetReportSource(&source);
    }
    // Closes both windows whether or not the test opened them, which is harmless for a job without
    // one. The pump then runs what is still queued, so that no message is left for the next test.
    void TearDown() override
    {
        ui.CloseReport(1);
        ui.CloseReport(2);
        Pump();
    }
    std::wstring Shown(unsigned id)
    {
        CDlgReport* report = ui.FindReport(id);
        return report && report->IsWindow() ? WindowText(report->GetDlgItem(IDC_REPORT_TEXT)) : L"<none>";
    }

    // Declared before the manager that is given its address: members are destroyed in reverse
    // order, so the source outlives its user.
    FakeJobSource source;
    CJobManagerUi ui;
};

TEST_F(ReportWindowTest, TheCaptionNamesATorrentAddedAMomentAgo)
{
    // No status of the job yet: its name comes from the job itself.
    source.withoutStatus.insert(2);
    const HWND window = ui.ShowReport(2);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(WindowText(window), L"Log : second");
}

TEST_F(ReportWindowTest, ShowsTheLinesSoFarThenEachNewLineOnce)
{
    // These lines are logged before the window exists, so it has to fetch them itself when it
    // opens, without an update message.
    source.reportLines[1] = {L"[10:00:00] one", L"[10:00:01] two", L"[10:00:02] three", L"[10:00:03] four",
                             L"[10:00:04] five"};
    const HWND window = ui.ShowReport(1);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(::IsWindowVisible(window));
    EXPECT_EQ(::GetWindow(window, GW_OWNER), nullptr);
    EXPECT_TRUE(::GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_APPWINDOW) << "its own taskbar button";
    EXPECT_EQ(WindowText(window), L"Log : Holiday photos");
    EXPECT_EQ(WindowText(::GetDlgItem(window, IDCANCEL)), L"Close");
    const std::wstring five = L"[10:00:00] one\r\n[10:00:01] two\r\n[10:00:02] three\r\n[10:00:03] four\r\n"
                              L"[10:00:04] five\r\n";
    EXPECT_EQ(Shown(1), five);

    // Two lines logged in quick succession, two updates: each line once.
    source.reportLines[1].push_back(L"[10:00:05] six");
    ::PostMessageW(window, WM_REPORT_UPDATE, 0, 0);
    // Posting only queues the message, so both lines are in the source before the first update is
    // handled. That update can already show line seven, and the second must then add nothing.
    source.reportLines[1].push_back(L"[10:00:05] seven");
    ::PostMessageW(window, WM_REPORT_UPDATE, 0, 0);
    Pump();
    EXPECT_EQ(Shown(1), five + L"[10:00:05] six\r\n[10:00:05] seven\r\n");
    // Lines are numbered from 0, so after seven of them (0 to 6) the next one to fetch is 7. This
    // number is what keeps a line from being shown twice.
    EXPECT_EQ(ui.FindReport(1)->GetNextLine(), 7u);
    DWORD start = 0, end = 0;
    ::SendMessageW(::GetDlgItem(window, IDC_REPORT_TEXT), EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                   reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(end, static_cast<DWORD>(Shown(1).size())) << "the caret at the end";
}

TEST_F(ReportWindowTest, OneWindowPerJobReactivatedHiddenAndClosed)
{
    const HWND first = ui.ShowReport(1);
    const HWND second = ui.ShowReport(2);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    ::ShowWindow(first, SW_MINIMIZE);
    EXPECT_EQ(ui.ShowReport(1), first) << "opened again: the same window";
    EXPECT_FALSE(::IsIconic(first));

    // Hidden with the main window, brought back with it.
    ui.PostCloseReport(1);
    Pump();
    // Despite its name, the posted close only hides: the window keeps its handle and can be shown
    // again. It takes effect when the queue is pumped, not in the call.
    EXPECT_TRUE(::IsWindow(first));
    EXPECT_FALSE(::IsWindowVisible(first));
    ui.ActivateReport(1);
    EXPECT_TRUE(::IsWindowVisible(first));

    // The user closes it: the next show makes a new one.
    ::SendMessageW(first, WM_CLOSE, 0, 0);
    EXPECT_FALSE(::IsWindow(first));
    ui.ActivateReport(1); // nothing to bring back
    const HWND again = ui.ShowReport(1);
    // Tests only that the window is alive, not that it differs from the first, because Windows may
    // give a destroyed window's handle value to a new one.
    ASSERT_TRUE(::IsWindow(again));

    ui.CloseReport(2);
    EXPECT_FALSE(::IsWindow(second));
    EXPECT_EQ(ui.FindReport(2), nullptr);
    ui.CloseReport(2); // twice: nothing left to close
}

TEST_F(ReportWindowTest, TheTextGrowsWithTheWindowAndTheButtonStaysBottomRight)
{
    const HWND window = ui.ShowReport(1);
    ASSERT_NE(window, nullptr);
    RECT before{}, button{}, edit{};
    ::GetWindowRect(window, &before);
    // Child rectangles come in screen coordinates and are mapped to the client area, so a move of
    // the window would not count as a move of the control. A RECT is mapped as its two corner
    // points, hence the 2.
    auto clientRect = [&](int id) {
        RECT r{};
        ::GetWindowRect(::GetDlgItem(window, id), &r);
        ::MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&r), 2);
        return r;
    };
    button = clientRect(IDCANCEL);
    edit = clientRect(IDC_REPORT_TEXT);
    ::SetWindowPos(window, nullptr, 0, 0, before.right - before.left + 100, before.bottom - before.top + 50,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // The frame keeps its thickness, so 100 by 50 more on the window is 100 by 50 more inside it.
    // The button must move by that much, and the text must grow by it.
    const RECT movedButton = clientRect(IDCANCEL), grownEdit = clientRect(IDC_REPORT_TEXT);
    EXPECT_EQ(movedButton.left - button.left, 100);
    EXPECT_EQ(movedButton.top - button.top, 50);
    EXPECT_EQ((grownEdit.right - grownEdit.left) - (edit.right - edit.left), 100);
    EXPECT_EQ((grownEdit.bottom - grownEdit.top) - (edit.bottom - edit.top), 50);
    MINMAXINFO limits{};
    ::SendMessageW(window, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
    EXPECT_EQ(limits.ptMinTrackSize.x, before.right - before.left) << "never smaller than at first";
}

TEST(LogViewerTest, FollowsTheFileAndKeepsTheViewWhereTheUserLeftIt)
{
    wchar_t temp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temp);
    // The process id keeps two runs at the same time from writing to one file. A file left over
    // under that name is deleted first, since the test begins without one.
    const std::wstring path = std::wstring(temp) + L"crv-viewer-" + std::to_wstring(::GetCurrentProcessId()) + L".log";
    ::DeleteFileW(path.c_str());
    // Opens and closes the file on each call, so the bytes are written out before the next tick
    // reads them. Binary mode keeps "\r\n" as given. A failed assertion in here leaves only the
    // lambda, not the test.
    auto append = [&](const std::string& bytes) {
        FILE* file = _wfopen(path.c_str(), L"ab");
        ASSERT_NE(file, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    };
    const HWND window = ShowLogViewer(path);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(ShowLogViewer(path), window) << "one viewer per process";
    EXPECT_EQ(WindowText(window), L"log_viewer");
    HWND edit = ::GetDlgItem(window, IDC_LOG_TEXT);
    // Sends the timer message directly, so that one look at the file happens at a known point and
    // is done when the call returns.
    auto tick = [&] { ::SendMessageW(window, WM_TIMER, CLogViewDlg::kTimer, 0); };

    tick(); // no file: stays empty
    EXPECT_EQ(WindowText(edit), L"");
    // The "thr" has no line end yet and must wait until "ee\r\n" completes it. The line end after
    // the last whole line is held back too, so the text ends in "two" without a break.
    append("one\r\ntwo\r\nthr");
    tick();
    EXPECT_EQ(WindowText(edit), L"one\r\ntwo");
    append("ee\r\n");
    tick();
    EXPECT_EQ(WindowText(edit), L"one\r\ntwo\r\nthree");

    // Many lines: at the end, the view follows.
    std::string many;
    for (int i = 0; i < 200; ++i)
        many += "[" + std::to_string(i) + "] a line of the log\r\n";
    append(many);
    for (int i = 0; i < 4; ++i)
        tick();
    const LRESULT lines = ::SendMessageW(edit, EM_GETLINECOUNT, 0, 0);
    // How many lines fit depends on font and window height, so the first visible line need only be
    // within 40 of the end.
    EXPECT_GT(::SendMessageW(edit, EM_GETFIRSTVISIBLELINE, 0, 0), lines - 40) << "at the end";
    // Scrolled up by the user: new text leaves the view alone.
    ::SendMessageW(edit, EM_LINESCROLL, 0, -1000);
    // Scrolling up by 1000 lines stops at the top, which gives a known position to compare with
    // after the next tick.
    ASSERT_EQ(::SendMessageW(edit, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
    append("[200] more\r\n[201] more\r\n");
    tick();
    EXPECT_EQ(::SendMessageW(edit, EM_GETFIRSTVISIBLELINE, 0, 0), 0);

    // Copy: the whole text, the selection as it was.
    ::SendMessageW(edit, EM_SETSEL, 2, 5);
    Command(window, IDC_LOG_COPY);
    std::wstring copied;
    if (::OpenClipboard(window)) {
        if (HANDLE data = ::GetClipboardData(CF_UNICODETEXT)) {
            // The clipboard owns this memory: the text is copied out while it is locked and before
            // the clipboard is closed, and the handle is not freed here.
            copied = static_cast<const wchar_t*>(::GlobalLock(data));
            ::GlobalUnlock(data);
        }
        ::CloseClipboard();
    }
    EXPECT_EQ(copied, WindowText(edit));
    DWORD start = 0, end = 0;
    ::SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    // Copying the whole text may need to select it all for a moment; the user's range 2 to 5 has
    // to be back afterwards.
    EXPECT_EQ(start, 2u);
    EXPECT_EQ(end, 5u);

    // Clear: what was shown does not come back, what follows does.
    Command(window, IDC_LOG_CLEAR);
    // The file still holds all the old lines. An empty text after this tick shows that clearing
    // keeps the reading position and does not start over from the beginning.
    tick();
    EXPECT_EQ(WindowText(edit), L"");
    append("[202] after\r\n");
    tick();
    EXPECT_EQ(WindowText(edit), L"[202] after") << "no empty first line";

    Command(window, IDOK);
    EXPECT_EQ(GetLogViewerWindow(), nullptr);
    const HWND reopened = ShowLogViewer(path);
    EXPECT_TRUE(::IsWindow(reopened)) << "made anew after it was closed";
    Command(reopened, IDCANCEL);
    ::DeleteFileW(path.c_str());
}

} // namespace
