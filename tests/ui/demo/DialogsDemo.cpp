// Opens the dialogs of the user interface for looking at them (and taking
// screenshots under Xvfb); not shipped, not a test.
//   dialogs_demo.exe file.torrent [width height | max] [seconds]
//   dialogs_demo.exe progress [seconds]
//   dialogs_demo.exe url address [seconds]
//   dialogs_demo.exe about [seconds]
//   dialogs_demo.exe splash real|frame [seconds]
//   dialogs_demo.exe options|firewall|association [seconds]
// The files dialog is resized (or maximised) once it shows and cancelled
// after `seconds` (default 20). The progress dialog counts a fake download
// up for `seconds` (default 10). The add-from-web dialog shows the address,
// presses OK after `seconds` (default 4) and, `seconds` later, answers an
// open message box (then cancels the dialog) or cancels the download.
// The About dialog closes after `seconds` (default 20). The splash window
// shows a 400 x 300 page of a made-up torrent through the platform's
// browser control ("real": nothing shows where it cannot render) or through
// a view that renders nothing but completes the page ("frame": the window's
// frame, button and size), for `seconds` (default 20).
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
#include "core/InfoHash.h"
#include "core/InternetShortcut.h"
#include "core/RegistrySettings.h"
#include "ui/DlgAbout.h"
#include "ui/DlgFiles.h"
#include "ui/DlgSplash.h"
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

void CloseAfter(int seconds, const wchar_t* caption)
{
    std::thread([seconds, caption = std::wstring(caption)] {
        ::Sleep(static_cast<DWORD>(seconds) * 1000);
        if (HWND window = ::FindWindowW(nullptr, caption.c_str()))
            ::PostMessageW(window, WM_COMMAND, IDCANCEL, 0);
    }).detach();
}

int ShowAbout(int seconds)
{
    CloseAfter(seconds, L"About Corvane");
    CDlgAbout dialog;
    dialog.DoModal(nullptr);
    return 0;
}

// Renders nothing; completes the page it is sent to with a 400 x 300 record.
class FrameOnlyView final : public IHtmlView {
public:
    HRESULT Create(HWND, const RECT&, IHtmlViewEvents* events) override
    {
        m_events = events;
        return S_OK;
    }
    HRESULT Navigate(const wchar_t* url) override
    {
        m_url = url;
        return S_OK;
    }
    HRESULT GetFirstElementHtml(std::wstring& html) override
    {
        html = L"<!--d6:heighti300e5:widthi400ee-->";
        return S_OK;
    }
    void SetRect(const RECT&) override {}
    void Focus() override {}
    void Destroy() override { m_events = nullptr; }
    void Complete()
    {
        if (m_events) {
            m_events->OnTitleChange(L"Splash page");
            m_events->OnDocumentComplete(nullptr, m_url.c_str());
        }
    }

private:
    IHtmlViewEvents* m_events = nullptr;
    std::wstring m_url;
};

int ShowSplash(bool real, int seconds)
{
    const lt::sha1_hash hash("demo-splash-page-00.");
    const std::wstring folder = GetSettings()->GetDataFolder() + TorrentHashText(hash) + L"\\";
    ::CreateDirectoryW(GetSettings()->GetDataFolder().c_str(), nullptr);
    ::CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring page = folder + L"before.html";
    if (FILE* out = _wfopen(page.c_str(), L"wb")) {
        std::fputs("<!--d6:heighti300e5:widthi400ee--><html><body>Thanks for downloading.</body></html>", out);
        std::fclose(out);
    }
    WriteInternetShortcut({page, L""}, CDlgSplash::ShortcutPath(hash));
    FrameOnlyView* frame = nullptr;
    if (!real) {
        CDHTMLControlImpl::SetViewFactory([&frame] {
            auto view = std::make_unique<FrameOnlyView>();
            frame = view.get();
            return view;
        });
    }
    CDlgSplash splash(hash, true);
    std::wprintf(L"splash window %ls\n", ::IsWindow(splash.GetWindow()) ? L"created" : L"not created");
    if (frame)
        frame->Complete();
    const ULONGLONG end = ::GetTickCount64() + static_cast<ULONGLONG>(seconds) * 1000;
    MSG msg;
    while (::GetTickCount64() < end) {
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
        ::Sleep(20);
    }
    std::wprintf(L"splash window %ls at the end\n", ::IsWindow(splash.GetWindow()) ? L"open" : L"gone");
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
    if (std::wcscmp(argv[1], L"about") == 0)
        return ShowAbout(argc > 2 ? _wtoi(argv[2]) : 20);
    if (std::wcscmp(argv[1], L"splash") == 0 && argc > 2)
        return ShowSplash(std::wcscmp(argv[2], L"real") == 0, argc > 3 ? _wtoi(argv[3]) : 20);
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
