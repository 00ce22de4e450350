// Shows the main window with a fake job source, for looking at it (and
// taking screenshots under Xvfb); not shipped, not a test.
//   main_window_demo.exe [rows] [select N|filter TEXT|drop PATH] [seconds]
// rows: number of fake torrents (default 3); "select N" selects row N;
// "filter TEXT" types TEXT into the filter box; "drop PATH" drops that file
// on the list (WM_DROPFILES) and prints what was placed; "moving" lets rows 1
// and 3 download (their progress and rates change every 700 ms, the others
// stay: what only partial repaints draw). The window closes after `seconds`
// (default 30).
#include <windows.h>

#include <commctrl.h>
#include <ole2.h>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <shlobj.h>
#include <string>

#include "core/CRVMessageLoop.h"
#include "platform/AppModule.h"
#include "resources/resource.h"
#include "ui/DlgTorrents.h"
#include "ui/TorrentListViewItem.h"
#include "../FakeJobSource.h"

int wmain(int argc, wchar_t** argv)
{
    ::OleInitialize(nullptr);
    INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES | ICC_BAR_CLASSES};
    ::InitCommonControlsEx(&icc);
    platform::AppModule().Init(::GetModuleHandleW(nullptr));
    CCRVMessageLoop loop;
    platform::AppModule().AddMessageLoop(&loop);

    int rows = argc > 1 ? _wtoi(argv[1]) : 3;
    int select = -1;
    std::wstring filter;
    std::wstring dropped;
    bool moving = false;
    int seconds = 30;
    for (int i = 2; i < argc; ++i) {
        if (std::wcscmp(argv[i], L"select") == 0 && i + 1 < argc)
            select = _wtoi(argv[++i]);
        else if (std::wcscmp(argv[i], L"filter") == 0 && i + 1 < argc)
            filter = argv[++i];
        else if (std::wcscmp(argv[i], L"drop") == 0 && i + 1 < argc)
            dropped = argv[++i];
        else if (std::wcscmp(argv[i], L"moving") == 0)
            moving = true;
        else
            seconds = _wtoi(argv[i]);
    }

    static const wchar_t* names[] = {L"ubuntu-24.04-desktop-amd64.iso", L"Big Buck Bunny (1080p)",
                                     L"debian-12.5.0-amd64-netinst.iso", L"Sintel - open movie",
                                     L"archlinux-2024.06.01-x86_64.iso", L"LibreOffice_24.2_Win_x86-64.msi"};
    FakeJobSource source;
    source.session = {true, 6881, false, 20992, 3072, 102400, -1, 0};
    for (int i = 0; i < rows; ++i) {
        TTorrentRowFacts& job = source.Add(static_cast<unsigned>(i + 1), names[i % 6]);
        job.progress = 0.15 + 0.2 * (i % 5);
        job.totalWanted = 4700000000LL;
        job.totalDone = static_cast<int64_t>(job.totalWanted * job.progress);
        job.allTimeUpload = 120000000LL * i;
        job.remainingText = L"1 hour(s) 12 min";
        job.peersText = L"Peers: <span style=10>12</span>  (<span style=10>40</span>)";
        job.seedsText = L"Seeds: <span style=10>5</span> (<span style=10>17</span>)";
        job.shareRatio = 0.25 * i;
        job.state.seeding_option = i % 3;
        if (i % 4 == 3) {
            job.paused = true;
            job.stateText = L"paused";
        }
        if (i % 5 == 4) {
            job.finished = true;
            job.progress = 1.0;
            job.stateText = L"seeding";
        }
    }
    CDlgTorrents dialog(source);
    dialog.SetFreeSpaceFunction([](const std::wstring&) { return 1ull << 40; });
    dialog.SetFinalHandler([] { ::PostQuitMessage(0); });
    if (!dialog.Create(nullptr))
        return 1;
    ::SetWindowPos(dialog.m_hWnd, nullptr, 20, 20, 760, 560, SWP_NOZORDER);
    dialog.ShowWindow(SW_SHOW);
    dialog.UpdateStatusBar();
    if (select >= 0)
        dialog.GetListView().SelectItem(select);
    if (!filter.empty())
        ::SetDlgItemTextW(dialog.m_hWnd, IDC_MAIN_FILTER, filter.c_str());
    if (!dropped.empty()) {
        // As the shell makes it: DROPFILES, then the wide path list.
        const size_t bytes = sizeof(DROPFILES) + (dropped.size() + 2) * sizeof(wchar_t);
        HGLOBAL block = ::GlobalAlloc(GHND, bytes);
        auto* header = static_cast<DROPFILES*>(::GlobalLock(block));
        header->pFiles = sizeof(DROPFILES);
        header->fWide = TRUE;
        std::memcpy(header + 1, dropped.c_str(), dropped.size() * sizeof(wchar_t));
        ::GlobalUnlock(block);
        ::SendMessageW(dialog.GetHost().m_hWnd, WM_DROPFILES, reinterpret_cast<WPARAM>(block), 0);
        for (const std::wstring& file : source.placedFiles)
            std::wprintf(L"placed %ls\n", file.c_str());
        std::fflush(stdout);
    }
    static FakeJobSource* s_moving = nullptr;
    if (moving) {
        s_moving = &source;
        ::SetTimer(nullptr, 0, 700, [](HWND, UINT, UINT_PTR, DWORD) {
            for (const unsigned id : {1u, 3u}) {
                auto it = s_moving->jobs.find(id);
                if (it == s_moving->jobs.end())
                    continue;
                TTorrentRowFacts& job = it->second;
                job.progress = job.progress >= 0.99 ? 0.0 : job.progress + 0.01;
                job.totalDone = static_cast<int64_t>(job.totalWanted * job.progress);
                job.downloadRateText = std::to_wstring(100 + static_cast<int>(job.progress * 900)) + L" kB/s";
            }
        });
    }
    ::SetTimer(nullptr, 0, static_cast<UINT>(seconds) * 1000, [](HWND, UINT, UINT_PTR, DWORD) { ::PostQuitMessage(0); });
    loop.Run();
    return 0;
}
