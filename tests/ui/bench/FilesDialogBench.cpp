// Times the files dialog of a torrent with many files under Wine (not a
// pass/fail test): from DoModal to a usable dialog (every row listed, OK
// enabled), then each list command over all rows, and OK (the priorities).
//   files_dialog_bench.exe [files]     (default 20000)
// Prints "files dialog N files: X s" first, "files dialog ok N files: X ms"
// (OK's time), then one line per command.
#include <windows.h>

#include <commctrl.h>
#include <cstdio>
#include <cwchar>
#include <string>
#include <thread>
#include <vector>

#include "core/RegistrySettings.h"
#include "platform/AppModule.h"
#include "resources/resource.h"
#include "ui/DlgFiles.h"
#include "../TestTorrents.h"
#include "../../BenchClock.h"

namespace {

// Files in folders of a hundred, in the torrent's order the reverse of the
// list's, so that every row is sorted into place.
std::vector<TestFile> ManyFiles(int count)
{
    std::vector<TestFile> files;
    files.reserve(static_cast<size_t>(count));
    for (int i = count - 1; i >= 0; --i) {
        char name[64];
        std::snprintf(name, sizeof(name), "Folder %03d/file %05d.bin", i / 100, i);
        files.push_back({name, 1000 + i});
    }
    return files;
}

HWND WaitForDialog(DWORD thread)
{
    for (int i = 0; i < 3000; ++i) {
        HWND found = nullptr;
        ::EnumThreadWindows(
            thread,
            [](HWND window, LPARAM param) {
                wchar_t text[64] = L"";
                ::GetWindowTextW(window, text, 64);
                if (::IsWindowVisible(window) && std::wcsncmp(text, L"Add download", 12) == 0) {
                    *reinterpret_cast<HWND*>(param) = window;
                    return FALSE;
                }
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&found));
        if (found)
            return found;
        ::Sleep(1);
    }
    return nullptr;
}

// One command, sent from the driver thread: handled before this returns.
double TimeCommand(HWND dialog, int id)
{
    const double start = BenchSeconds();
    ::SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(::GetDlgItem(dialog, id)));
    return (BenchSeconds() - start) * 1000.0;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_WIN95_CLASSES | ICC_BAR_CLASSES};
    ::InitCommonControlsEx(&icc);
    platform::AppModule().Init(::GetModuleHandleW(nullptr));
    const int count = argc > 1 ? std::max(1, _wtoi(argv[1])) : 20000;
    wchar_t temp[MAX_PATH] = L"";
    ::GetTempPathW(MAX_PATH, temp);
    GetSettings()->SetString(L"View", L"RecentFolder", temp);

    CDlgFiles dialog(MakeTestTorrent("many files", ManyFiles(count)));
    const DWORD ui = ::GetCurrentThreadId();
    double opened = 0, usable = -1;
    std::vector<std::pair<const char*, double>> commands;
    std::thread driver([&] {
        HWND window = WaitForDialog(ui);
        if (!window) {
            ::PostThreadMessageW(ui, WM_QUIT, 0, 0);
            return;
        }
        HWND ok = ::GetDlgItem(window, IDOK);
        for (int i = 0; i < 600000 && !::IsWindowEnabled(ok); ++i)
            ::Sleep(1);
        if (::IsWindowEnabled(ok))
            usable = BenchSeconds() - opened;
        commands.emplace_back("check selected (none)", TimeCommand(window, ID_CHECK_SELECTED));
        commands.emplace_back("invert choices", TimeCommand(window, IDC_FILES_INVERT));
        commands.emplace_back("invert choices again", TimeCommand(window, IDC_FILES_INVERT));
        commands.emplace_back("select all", TimeCommand(window, ID_SELECT_ALL));
        commands.emplace_back("uncheck selected", TimeCommand(window, ID_UNCHECK_SELECTED));
        commands.emplace_back("check selected", TimeCommand(window, ID_CHECK_SELECTED));
        commands.emplace_back("invert selection", TimeCommand(window, ID_INVERT_SELECTION));
        commands.emplace_back("invert selection again", TimeCommand(window, ID_INVERT_SELECTION));
        commands.emplace_back("invert selection to none", TimeCommand(window, ID_INVERT_SELECTION));
        commands.emplace_back("ok (priorities)", TimeCommand(window, IDOK));
    });
    opened = BenchSeconds();
    const INT_PTR answer = dialog.DoModal(nullptr);
    driver.join();
    if (usable < 0) {
        std::printf("files dialog %d files: not usable (dialog answer %d)\n", count, static_cast<int>(answer));
        return 1;
    }
    std::printf("files dialog %d files: %.2f s\n", count, usable);
    std::printf("files dialog ok %d files: %.1f ms\n", count, commands.back().second);
    for (const auto& [name, ms] : commands)
        std::printf("  %s: %.1f ms\n", name, ms);
    size_t wanted = 0;
    for (const lt::download_priority_t priority : dialog.GetFilePriorities())
        wanted += priority != lt::dont_download;
    std::printf("  answer %s, %zu of %zu files wanted\n", answer == IDOK ? "OK" : "not OK", wanted,
                dialog.GetFilePriorities().size());
    return 0;
}
