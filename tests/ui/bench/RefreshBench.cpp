// Measures the main window's one-second refresh with 1,000 fake jobs: the
// first refresh (rows created), then steady refreshes with one changed value
// per row, each followed by the whole-host repaint it causes. Prints the
// times; not a pass/fail test.
#include <windows.h>

#include <commctrl.h>
#include <cstdio>

#include "platform/AppModule.h"
#include "ui/DlgTorrents.h"
#include "../FakeJobSource.h"

namespace {

double Now()
{
    LARGE_INTEGER counter, frequency;
    ::QueryPerformanceCounter(&counter);
    ::QueryPerformanceFrequency(&frequency);
    return 1000.0 * static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

} // namespace

int wmain()
{
    INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_WIN95_CLASSES | ICC_BAR_CLASSES};
    ::InitCommonControlsEx(&icc);
    platform::AppModule().Init(::GetModuleHandleW(nullptr));
    constexpr int kJobs = 1000;
    FakeJobSource source;
    for (int i = 1; i <= kJobs; ++i)
        source.Add(static_cast<unsigned>(i), L"torrent number " + std::to_wstring(i)).savePath = L"C:\\downloads";
    CDlgTorrents dialog(source);
    dialog.SetFreeSpaceFunction([](const std::wstring&) { return 1ull << 40; });
    if (!dialog.Create(nullptr))
        return 1;
    ::SetWindowPos(dialog.m_hWnd, nullptr, 0, 0, 760, 900, SWP_NOZORDER);
    dialog.ShowWindow(SW_SHOW);

    double start = Now();
    dialog.Refresh();
    ::UpdateWindow(dialog.GetHost().m_hWnd);
    std::printf("first refresh, %d rows created and painted: %.1f ms\n", kJobs, Now() - start);

    constexpr int kRounds = 20;
    double refresh = 0, paint = 0, worst = 0;
    for (int round = 0; round < kRounds; ++round) {
        for (auto& [id, job] : source.jobs) {
            job.progress = (round % 10) / 10.0;
            job.downloadRateText = std::to_wstring(round) + L" kB/s";
        }
        start = Now();
        dialog.Refresh();
        const double middle = Now();
        ::UpdateWindow(dialog.GetHost().m_hWnd);
        const double end = Now();
        refresh += middle - start;
        paint += end - middle;
        worst = std::max(worst, end - start);
    }
    std::printf("steady refresh of %d rows: %.1f ms sync + %.1f ms repaint on average, worst %.1f ms (%d rounds)\n",
                kJobs, refresh / kRounds, paint / kRounds, worst, kRounds);
    dialog.DestroyWindow();
    return 0;
}
