// Opens the dialogs of the user interface for looking at them (and taking
// screenshots under Xvfb); not shipped, not a test.
//   dialogs_demo.exe file.torrent [width height | max] [seconds]
//   dialogs_demo.exe progress [seconds]
//   dialogs_demo.exe url address [seconds]
//   dialogs_demo.exe options|firewall|association [seconds]
// The files dialog is resized (or maximised) once it shows and cancelled
// after `seconds` (default 20). The progress dialog counts a fake download
// up for `seconds` (default 10). The add-from-web dialog shows the address,
// presses OK after `seconds` (default 4) and, `seconds` later, answers an
// open message box (then cancels the dialog) or cancels the download.
#include <windows.h>

#include <commctrl.h>
#include <ole2.h>
#include <cstdio>
#include <cwchar>
#include <memory>
#include <string>
#include <thread>

#include <libtorrent/torrent_info.hpp>

#include "core/FirewallException.h"
#include "core/LanguageManager.h"
#include "core/MessageSink.h"
#include "core/UserAdmin.h"
#include "platform/AppModule.h"
#include "platform/StringConv.h"
#include "ui/DlgFiles.h"
#include "ui/DlgProgressSimple.h"
#include "ui/DlgOptions.h"
#include "ui/DlgUrl.h"
#include "ui/MessageBoxes.h"

namespace {

int ShowProgress(int seconds)
{
    CDlgProgressSimple dialog;
    dialog.SetStatusId(IDS_ADD_DOWNLOAD);
    dialog.SetFormatId(IDS_SIZE_AND_FREE_SPACE);
    dialog.RunModal(nullptr, [seconds](CDlgProgressSimple& progress) {
        const ULONG total = 48u << 20;
        const int steps = seconds * 10;
        for (int i = 0; i <= steps; ++i) {
            if (progress.OnProgress(static_cast<ULONG>(total / steps * i), total, 0, nullptr) == E_ABORT)
                return;
            ::Sleep(100);
        }
    });
    return 0;
}

// Both dialogs are captioned "Add download"; null after ten seconds.
HWND WaitForAddDownloadWindow()
{
    HWND window = nullptr;
    for (int i = 0; i < 500 && !window; ++i) {
        ::Sleep(20);
        window = ::FindWindowW(nullptr, L"Add download");
    }
    return window;
}

int ShowUrl(const wchar_t* address, int seconds)
{
    CDlgUrl dialog;
    dialog.SetAddress(address);
    std::thread helper([seconds] {
        HWND window = WaitForAddDownloadWindow();
        if (!window)
            return;
        ::Sleep(static_cast<DWORD>(seconds) * 1000);
        ::PostMessageW(window, WM_COMMAND, IDOK, 0);
        ::Sleep(static_cast<DWORD>(seconds) * 1000);
        if (HWND box = ::FindWindowW(L"#32770", L"Corvane")) {
            if (::GetDlgItem(box, IDC_PROGRESS_BAR)) {
                ::PostMessageW(box, WM_COMMAND, IDCANCEL, 0);
            } else {
                ::PostMessageW(box, WM_COMMAND, IDOK, 0);
                ::Sleep(500);
                ::PostMessageW(window, WM_COMMAND, IDCANCEL, 0);
            }
        }
    });
    const INT_PTR answer = dialog.DoModal(nullptr);
    helper.join();
    std::wprintf(L"answer %d, file \"%ls\"\n", static_cast<int>(answer), dialog.GetDownloadedFile().c_str());
    return 0;
}

// The options dialog as the registry of this prefix makes it (installed or
// not), the firewall question of a standard user and the association
// question, each closed after `seconds`.
int ShowIntegration(const wchar_t* what, int seconds)
{
    std::thread helper([seconds] {
        ::Sleep(static_cast<DWORD>(seconds) * 1000);
        HWND window = ::FindWindowW(nullptr, L"Corvane options");
        if (!window)
            window = ::FindWindowW(L"#32770", L"Corvane");
        if (window)
            ::PostMessageW(window, WM_COMMAND, IDCANCEL, 0);
        if (window && ::FindWindowW(L"#32770", L"Corvane") == window)
            ::PostMessageW(window, WM_COMMAND, IDNO, 0);
    });
    if (std::wcscmp(what, L"options") == 0) {
        CDlgOptions dialog;
        dialog.DoModal(nullptr, 1);
    } else if (std::wcscmp(what, L"firewall") == 0) {
        SetUserAdminCheck([] { return false; });
        SetShieldQuestionSink(static_cast<ShieldQuestionSink>(&ShowShieldMessageBox));
        AddFirewallExceptionInteractive();
    } else {
        bool checked = true;
        AskAssociationQuestion(nullptr, TranslateString(IDS_ASSOCIATION_QUESTION),
                               MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, checked);
    }
    helper.join();
    return 0;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 2) {
        std::fwprintf(stderr, L"usage: dialogs_demo file.torrent [width height | max] [seconds]\n"
                              L"       dialogs_demo progress [seconds]\n"
                              L"       dialogs_demo url address [seconds]\n");
        return 2;
    }
    ::OleInitialize(nullptr);
    INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES};
    ::InitCommonControlsEx(&icc);
    platform::AppModule().Init(::GetModuleHandleW(nullptr));
    if (std::wcscmp(argv[1], L"progress") == 0)
        return ShowProgress(argc > 2 ? _wtoi(argv[2]) : 10);
    if (std::wcscmp(argv[1], L"url") == 0 && argc > 2)
        return ShowUrl(argv[2], argc > 3 ? _wtoi(argv[3]) : 4);
    for (const wchar_t* what : {L"options", L"firewall", L"association"})
        if (std::wcscmp(argv[1], what) == 0)
            return ShowIntegration(what, argc > 2 ? _wtoi(argv[2]) : 20);

    lt::error_code error;
    auto torrent = std::make_shared<const lt::torrent_info>(platform::WideToUtf8(argv[1]), error);
    if (error) {
        std::fwprintf(stderr, L"cannot read the torrent\n");
        return 1;
    }
    int width = 0, height = 0, seconds = 20;
    bool maximise = false;
    int next = 2;
    if (argc > next && std::wcscmp(argv[next], L"max") == 0) {
        maximise = true;
        ++next;
    } else if (argc > next + 1) {
        width = _wtoi(argv[next]);
        height = _wtoi(argv[next + 1]);
        next += 2;
    }
    if (argc > next)
        seconds = _wtoi(argv[next]);

    CDlgFiles dialog(torrent);
    const DWORD ui = ::GetCurrentThreadId();
    std::thread helper([&] {
        HWND window = WaitForAddDownloadWindow();
        if (!window)
            return;
        ::Sleep(1000);
        if (maximise)
            ::ShowWindowAsync(window, SW_MAXIMIZE);
        else if (width > 0 && height > 0)
            ::SetWindowPos(window, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_ASYNCWINDOWPOS);
        ::Sleep(static_cast<DWORD>(seconds) * 1000);
        ::PostMessageW(window, WM_COMMAND, IDCANCEL, 0);
        (void)ui;
    });
    const INT_PTR answer = dialog.DoModal(nullptr);
    helper.join();
    std::wprintf(L"answer %d\n", static_cast<int>(answer));
    ::OleUninitialize();
    return 0;
}
