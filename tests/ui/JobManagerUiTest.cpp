// The windows' side of the job manager's questions: the do-not-show-again
// question as the engine sees it (owner, default button, the check box
// cleared at first and read back), and the open question brought forward;
// the main window and the report windows that hide and come back with it.
#include <gtest/gtest.h>

#include <string>
#include <windows.h>

#include <libtorrent/session.hpp>

#include "core/RegistrySettings.h"
#include "engine/JobManager.h"
#include "resources/resource.h"
#include "ui/DlgTorrents.h"
#include "ui/JobManagerUi.h"
#include "ui/MainWindowEntry.h"
#include "BoxDriver.h"
#include "FakeJobSource.h"
#include "PumpWindowMessages.h"

namespace {

TEST(JobManagerUiTest, DoNotShowAgainQuestionStartsClearedAndReportsTheTick)
{
    const HWND owner = ::CreateWindowExW(0, L"STATIC", L"owner", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr,
                                         nullptr, nullptr, nullptr);
    for (const bool tick : {false, true}) {
        SCOPED_TRACE(tick ? "ticked" : "left cleared");
        CJobManagerUi ui;
        EXPECT_FALSE(ui.ActivateOpenQuestion()) << "no question open";
        BoxView seen;
        bool activated = false;
        bool ticked = !tick;
        int answer = 0;
        {
            BoxDriver driver(::GetCurrentThreadId(), IDYES, [&](BoxView& view) {
                seen = view;
                if (tick)
                    ::SendMessageW(::GetDlgItem(view.child, 1066), BM_CLICK, 0, 0);
            });
            // A timer of the thread runs inside the box's modal loop, as the
            // job manager's tray click would.
            static CJobManagerUi* s_ui;
            static bool* s_activated;
            s_ui = &ui;
            s_activated = &activated;
            const UINT_PTR timer = ::SetTimer(nullptr, 0, 50, [](HWND, UINT, UINT_PTR, DWORD) {
                *s_activated = *s_activated || s_ui->ActivateOpenQuestion();
            });
            answer = ui.AskWithDoNotShowAgain(owner, L"Do you really want to exit?",
                                              MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, ticked);
            ::KillTimer(nullptr, timer);
        }
        EXPECT_EQ(answer, IDYES);
        EXPECT_EQ(ticked, tick);
        EXPECT_EQ(seen.checkState, BST_UNCHECKED);
        EXPECT_EQ(seen.checkText, L"&Do not show this message again");
        EXPECT_EQ(seen.defaultButton, IDNO);
        EXPECT_EQ(seen.owner, owner);
        EXPECT_TRUE(activated) << "the open question is found while it is shown";
        EXPECT_FALSE(ui.ActivateOpenQuestion()) << "and not after it closed";
    }
    ::DestroyWindow(owner);
}

TEST(JobManagerUiTest, TheJobManagerFollowsTheMainWindowAndItsToggleClosesAHiddenOne)
{
    GetSettings()->SetBool(L"View", L"ShowExitNotice", false);
    CJobManagerUi ui;
    IJobManagerUi* previous = SetJobManagerUi(&ui);
    auto* manager = new CJobManager([] { return std::unique_ptr<lt::session>(); });
    ASSERT_TRUE(manager->IsWindow());
    FakeJobSource source;
    CDlgTorrents* window = ShowMainWindow(manager->m_hWnd, &source);
    ASSERT_NE(window, nullptr);

    // Moved by the user: the rectangle is saved and the hidden window covers
    // the work area of the main window's monitor again.
    ::SetWindowPos(manager->m_hWnd, nullptr, 3, 4, 50, 60, SWP_NOZORDER | SWP_NOACTIVATE);
    ::SendMessageW(window->m_hWnd, WM_EXITSIZEMOVE, 0, 0);
    MONITORINFO info{sizeof(info)};
    ASSERT_TRUE(::GetMonitorInfoW(::MonitorFromWindow(window->m_hWnd, MONITOR_DEFAULTTONEAREST), &info));
    RECT fitted{};
    ::GetWindowRect(manager->m_hWnd, &fitted);
    EXPECT_TRUE(::EqualRect(&fitted, &info.rcWork))
        << fitted.left << "," << fitted.top << " " << fitted.right << "," << fitted.bottom;

    // Hidden, it still exists: the toggle closes it rather than show it again.
    window->ShowWindow(SW_HIDE);
    manager->PostCommand(ID_OPEN_MAIN_WINDOW);
    Pump();
    EXPECT_EQ(GetMainWindow(), nullptr);

    manager->Shutdown();
    DeleteJobManager();
    SetJobManagerUi(previous);
}

// Every road that closes the main window hides the open report windows,
// which come back when it is shown again.
TEST(JobManagerUiTest, TheReportWindowsHideWithTheMainWindowOnEveryRoadAndComeBackWithIt)
{
    GetSettings()->SetBool(L"View", L"ShowExitNotice", false);
    CJobManagerUi ui;
    FakeJobSource reports;
    reports.Add(1, L"Holiday photos");
    ui.SetReportSource(&reports);
    IJobManagerUi* previous = SetJobManagerUi(&ui);
    auto* manager = new CJobManager([] { return std::unique_ptr<lt::session>(); });
    ASSERT_TRUE(manager->IsWindow());
    lt::sha1_hash hash;
    hash[0] = 1;
    const unsigned id = manager->InsertJob(lt::torrent_handle(), hash, TorrentState(), TJobStatusEntry()).id;

    struct Road {
        const char* name;
        void (*close)(CJobManager& manager, HWND main);
    };
    const Road roads[] = {
        {"close box", [](CJobManager&, HWND main) { ::SendMessageW(main, WM_SYSCOMMAND, SC_CLOSE, 0); }},
        {"Escape", [](CJobManager&, HWND main) { ::SendMessageW(main, WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0); }},
        {"tray toggle", [](CJobManager& manager, HWND) { manager.PostCommand(ID_OPEN_MAIN_WINDOW); }},
        {"close request", [](CJobManager& manager, HWND) { manager.PostCloseMainWindow(); }},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        const HWND main = manager->CreateMainWindow();
        ASSERT_NE(main, nullptr);
        const HWND report = ui.ShowReport(id);
        ASSERT_NE(report, nullptr);
        Pump();
        ASSERT_TRUE(::IsWindowVisible(report));

        road.close(*manager, main);
        Pump();
        EXPECT_FALSE(::IsWindow(main)) << "the main window is closed";
        EXPECT_TRUE(::IsWindow(report)) << "the report window stays";
        EXPECT_FALSE(::IsWindowVisible(report)) << "hidden with the main window";

        manager->CreateMainWindow();
        Pump();
        EXPECT_TRUE(::IsWindowVisible(report)) << "back with the main window";
        ui.CloseReport(id);
    }

    manager->Shutdown();
    DeleteJobManager();
    SetJobManagerUi(previous);
}

} // namespace
