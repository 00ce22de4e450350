// A test tool run beside CRV.exe under Wine: finds its windows, reads and
// answers its message boxes, sends it messages. Prints UTF-8 on stdout.
//   crvprobe wait-window CLASS TIMEOUT_MS        exit 0 when a window of CLASS exists
//   crvprobe wait-gone CLASS TIMEOUT_MS          exit 0 when none is left
//   crvprobe send CLASS MESSAGE [WPARAM LPARAM [BOUND_MS]]
//                                                prints the reply (30 s bound unless given)
//   crvprobe post CLASS MESSAGE [WPARAM LPARAM]
//   crvprobe send-times CLASS MESSAGE SECONDS INTERVAL_MS
//                                                sends MESSAGE every INTERVAL_MS for SECONDS (5 s bound each);
//                                                prints "sent N unanswered U slowest MS"; exit 0 when all answered
//   crvprobe msgbox CAPTION TIMEOUT_MS [BUTTON]  prints the text of the box, then presses BUTTON (default IDOK)
//   crvprobe dialog PREFIX TIMEOUT_MS            prints the caption of a dialog whose caption starts with PREFIX
//   crvprobe dialog-click PREFIX ID TIMEOUT_MS   clicks control ID once it is enabled
//   crvprobe dialog-close PREFIX ID TIMEOUT_MS   sends WM_CLOSE once control ID is enabled
//   crvprobe dialog-set PREFIX ID TEXT           sets the text of control ID
//   crvprobe dialog-get PREFIX ID                prints the text of control ID
//   crvprobe wait-caption CAPTION TIMEOUT_MS     exit 0 when a visible window with that caption exists
//   crvprobe set-text CAPTION ID TEXT            the text of a control of that window
//   crvprobe get-text CAPTION ID                 prints it
//   crvprobe check CAPTION ID 0|1                a check box of that window
//   crvprobe click CAPTION ID                    posts WM_COMMAND ID (BN_CLICKED, the control's handle)
//   crvprobe key CAPTION ID VK                   posts a key press (down and up) to control ID
//   crvprobe type CAPTION ID TEXT                posts TEXT to control ID, a WM_CHAR per character
//   crvprobe menu-key VK                         posts a key press to the open popup menu
//   crvprobe scroll CAPTION PIXELS               drags the thumb of that window's scrolled child there
//   crvprobe close CAPTION                       posts WM_CLOSE to that window
//   crvprobe close-time CAPTION CLASS            posts WM_CLOSE to that window and prints "hidden MS
//                                                answered MS gone MS": until it no longer shows, until a
//                                                ping to CLASS is answered after that, until it no
//                                                longer exists (each bounded by 120 s)
//   crvprobe memory CLASS                        prints the private bytes of the process of a window of CLASS
//   crvprobe row-command CAPTION COMMAND         opens the first row's context menu of the main window
//                                                with that caption, dismisses it and posts COMMAND from it
//   crvprobe dialog-ip PREFIX ID A.B.C.D         sets the IPv4 address control ID of the dialog
//   crvprobe rclick-menu CAPTION ID FROM_RIGHT   right-clicks control ID of that window FROM_RIGHT pixels
//                                                left of its right edge; prints "menu" when a popup menu
//                                                came (it is dismissed) and "none" otherwise
//   crvprobe row-click CAPTION X Y               clicks the list of that main window at X,Y of its client
//                                                area as a mouse does (move, press, release)
//   crvprobe balloon TIMEOUT_MS                  prints the text of the next notification-area balloon shown
//   crvprobe box-check CAPTION ID 0|1 TIMEOUT_MS sets check box ID inside the message box of CAPTION (also
//                                                one of a dialog embedded in it)
//   crvprobe hang SECONDS                        plays a hung first instance: holds the single-instance mutex
//                                                and a window of the job manager's class, prints "ready", and
//                                                then takes no message for SECONDS
//   crvprobe crash CLASS                         prints the handle of the window of CLASS, then faults a new
//                                                thread of its process (a thread started at address 0)
//   crvprobe busy CLASS SECONDS                  a window of CLASS that reads no message for SECONDS, then
//                                                serves them: a ping gets its process id, the end of the
//                                                session ends it with exit 0
//
// Every send waits for the window's thread to take the message, however long
// that thread has not read its queue: Wine drops a message sent with
// SMTO_ABORTIFHUNG, without queueing it, to a thread that has read none for
// 5 s. A send that gets no reply within its bound fails the command.
#include <windows.h>
#include <commctrl.h>

#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "../WholeText.h"
#include "core/JobManagerMessages.h"
#include "core/SingleInstance.h"
#include "platform/StringConv.h"

namespace {

void Print(const std::wstring& text)
{
    const std::string utf8 = platform::WideToUtf8(text);
    std::fwrite(utf8.data(), 1, utf8.size(), stdout);
    std::fflush(stdout);
}

unsigned long Number(const wchar_t* text)
{
    return std::wcstoul(text, nullptr, 0);
}

constexpr DWORD kSendBoundMs = 30000;

bool Send(HWND window, UINT message, WPARAM wParam, LPARAM lParam, DWORD_PTR* reply, DWORD boundMs = kSendBoundMs)
{
    DWORD_PTR ignored = 0;
    return ::SendMessageTimeoutW(window, message, wParam, lParam, SMTO_NORMAL, boundMs, reply ? reply : &ignored) != 0;
}

// What a failed send prints: whether the window went meanwhile.
int NoReply(HWND window)
{
    const DWORD error = ::GetLastError();
    Print(::IsWindow(window) ? L"no reply (error " + std::to_wstring(error) + L")\n" : L"window gone\n");
    return 1;
}

struct BoxSearch {
    std::wstring caption;
    HWND found = nullptr;
};

BOOL CALLBACK FindBox(HWND window, LPARAM param)
{
    auto* search = reinterpret_cast<BoxSearch*>(param);
    wchar_t className[64] = L"";
    ::GetClassNameW(window, className, 64);
    if (std::wstring(className) != L"#32770" || !::IsWindowVisible(window))
        return TRUE;
    wchar_t caption[256] = L"";
    ::GetWindowTextW(window, caption, 256);
    if (search->caption == caption) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK CollectStatic(HWND window, LPARAM param)
{
    auto* texts = reinterpret_cast<std::vector<std::wstring>*>(param);
    wchar_t className[64] = L"";
    ::GetClassNameW(window, className, 64);
    if (_wcsicmp(className, L"Static") == 0) {
        wchar_t text[4096] = L"";
        ::GetWindowTextW(window, text, 4096);
        if (text[0])
            texts->push_back(text);
    }
    return TRUE;
}

int WaitWindow(const wchar_t* className, DWORD timeout, bool gone)
{
    const DWORD start = ::GetTickCount();
    for (;;) {
        const bool exists = ::FindWindowW(className, nullptr) != nullptr;
        if (exists != gone)
            return 0;
        if (::GetTickCount() - start > timeout)
            return 1;
        ::Sleep(50);
    }
}

int MessageBoxCommand(const wchar_t* caption, DWORD timeout, WORD button)
{
    BoxSearch search;
    search.caption = caption;
    const DWORD start = ::GetTickCount();
    while (!search.found) {
        ::EnumWindows(FindBox, reinterpret_cast<LPARAM>(&search));
        if (search.found)
            break;
        if (::GetTickCount() - start > timeout) {
            Print(L"no message box\n");
            return 1;
        }
        ::Sleep(50);
    }
    ::Sleep(200); // let the box finish its layout
    std::vector<std::wstring> texts;
    ::EnumChildWindows(search.found, CollectStatic, reinterpret_cast<LPARAM>(&texts));
    for (const auto& text : texts)
        Print(text + L"\n");
    ::PostMessageW(search.found, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
    return 0;
}

// How a command finds its window: a visible dialog whose caption starts with
// the text ("dialog" commands), or any visible window with that caption; with
// `enabledId`, only once that control is enabled.
struct WindowQuery {
    std::wstring caption;
    bool dialogPrefix = false;
    int enabledId = 0;
    HWND found = nullptr;
};

BOOL CALLBACK FindQueried(HWND window, LPARAM param)
{
    auto* query = reinterpret_cast<WindowQuery*>(param);
    wchar_t className[64] = L"", caption[256] = L"";
    ::GetClassNameW(window, className, 64);
    ::GetWindowTextW(window, caption, 256);
    const bool matches = query->dialogPrefix
                             ? std::wstring(className) == L"#32770" && std::wstring(caption).rfind(query->caption, 0) == 0
                             : query->caption == caption;
    if (matches && ::IsWindowVisible(window)) {
        query->found = window;
        return FALSE;
    }
    return TRUE;
}

// The window of the query within timeout, or null.
HWND WaitQueried(WindowQuery query, DWORD timeout)
{
    const DWORD start = ::GetTickCount();
    for (;;) {
        query.found = nullptr;
        ::EnumWindows(FindQueried, reinterpret_cast<LPARAM>(&query));
        if (query.found && (query.enabledId == 0 || ::IsWindowEnabled(::GetDlgItem(query.found, query.enabledId))))
            return query.found;
        if (::GetTickCount() - start > timeout)
            return nullptr;
        ::Sleep(50);
    }
}

HWND WaitDialog(const wchar_t* prefix, int enabledId, DWORD timeout)
{
    return WaitQueried({prefix, true, enabledId}, timeout);
}

HWND FindByCaption(const wchar_t* caption, DWORD timeout)
{
    return WaitQueried({caption, false, 0}, timeout);
}

// A key press and release. The press may close the window (Esc or Enter in a
// menu or dialog) before the release is posted: the key then had its effect.
int PostKey(HWND window, WPARAM key)
{
    if (!::PostMessageW(window, WM_KEYDOWN, key, 1))
        return 1;
    return ::PostMessageW(window, WM_KEYUP, key, 0xC0000001) || !::IsWindow(window) ? 0 : 1;
}

// One action on a window found for a command or on its control `id`: its
// caption, a click, WM_CLOSE, a control's text set or printed, a check box
// set, a key press, characters typed. Every send is bounded (5 s).
int WindowAction(const std::wstring& action, HWND window, int id, const wchar_t* value)
{
    if (!window) {
        Print(L"no window\n");
        return 1;
    }
    if (action == L"caption") {
        wchar_t text[1024] = L"";
        ::GetWindowTextW(window, text, 1024);
        Print(std::wstring(text) + L"\n");
        return 0;
    }
    if (action == L"close")
        return ::PostMessageW(window, WM_CLOSE, 0, 0) ? 0 : 1;
    HWND control = ::GetDlgItem(window, id);
    if (action == L"click")
        return ::PostMessageW(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(control)) ? 0 : 1;
    if (!control) {
        Print(L"no control\n");
        return 1;
    }
    DWORD_PTR reply = 0;
    if (action == L"set-text")
        return Send(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(value), &reply) && reply ? 0 : 1;
    if (action == L"key")
        return PostKey(control, Number(value));
    if (action == L"type") {
        // Characters as typed: each a WM_CHAR the control handles in turn.
        for (const wchar_t* c = value; *c; ++c)
            if (!::PostMessageW(control, WM_CHAR, static_cast<WPARAM>(*c), 1))
                return 1;
        return 0;
    }
    if (action == L"check")
        return Send(control, BM_SETCHECK, Number(value) ? BST_CHECKED : BST_UNCHECKED, 0, &reply) ? 0 : NoReply(control);
    DWORD_PTR length = 0;
    if (!Send(control, WM_GETTEXTLENGTH, 0, 0, &length))
        return NoReply(control);
    // A whole log, not its first page, even while it grows.
    bool answered = true;
    const std::wstring text = WholeText(length, [control, &answered](wchar_t* buffer, size_t room) {
        DWORD_PTR got = 0;
        answered = answered && Send(control, WM_GETTEXT, room, reinterpret_cast<LPARAM>(buffer), &got);
        return static_cast<size_t>(got);
    });
    if (!answered)
        return NoReply(control);
    Print(text + L"\n");
    return 0;
}

// The "dialog" family: PREFIX, then ID and TIMEOUT_MS or TEXT as each takes.
// Each but "dialog" waits for control ID to be enabled.
int DialogCommand(const std::wstring& command, int argc, wchar_t** argv)
{
    const bool waits = command == L"dialog" || command == L"dialog-click" || command == L"dialog-close";
    const int id = command == L"dialog" ? 0 : static_cast<int>(Number(argv[3]));
    const DWORD timeout = waits ? Number(argv[command == L"dialog" ? 3 : 4]) : 5000;
    HWND dialog = WaitDialog(argv[2], id, timeout);
    if (!dialog) {
        Print(L"no dialog\n");
        return 1;
    }
    if (command == L"dialog")
        return WindowAction(L"caption", dialog, 0, nullptr);
    if (command == L"dialog-click")
        return WindowAction(L"click", dialog, id, nullptr);
    if (command == L"dialog-close")
        return WindowAction(L"close", dialog, id, nullptr);
    if (command == L"dialog-set" && argc >= 5)
        return WindowAction(L"set-text", dialog, id, argv[4]);
    if (command == L"dialog-get")
        return WindowAction(L"get-text", dialog, id, nullptr);
    return 2;
}

// The closing of a window as a user sees it: gone from the screen, then the
// program answering again, then the window destroyed.
int CloseTimeCommand(const wchar_t* caption, const wchar_t* className)
{
    const HWND window = FindByCaption(caption, 5000);
    if (!window || !::PostMessageW(window, WM_CLOSE, 0, 0)) {
        Print(L"no window\n");
        return 1;
    }
    const ULONGLONG start = ::GetTickCount64();
    const auto elapsed = [start] { return ::GetTickCount64() - start; };
    while (::IsWindow(window) && ::IsWindowVisible(window) && elapsed() < 120000)
        ::Sleep(5);
    const ULONGLONG hidden = elapsed();
    DWORD_PTR reply = 0;
    const HWND manager = ::FindWindowW(className, nullptr);
    const bool answered = manager && Send(manager, WM_JM_PING, 0, 0, &reply, 120000);
    const ULONGLONG answer = elapsed();
    while (::IsWindow(window) && elapsed() < 120000)
        ::Sleep(5);
    const ULONGLONG gone = elapsed();
    Print(L"hidden " + std::to_wstring(hidden) + L" answered " + std::to_wstring(answer) + L" gone " +
          std::to_wstring(gone) + L"\n");
    return answered && !::IsWindow(window) ? 0 : 1;
}

BOOL CALLBACK FindScrolledChild(HWND window, LPARAM param)
{
    // The style, not the scroll range: another process's range cannot be read under Wine.
    if (::GetWindowLongW(window, GWL_STYLE) & WS_VSCROLL) {
        *reinterpret_cast<HWND*>(param) = window;
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK FindMenuWindow(HWND window, LPARAM param)
{
    wchar_t className[16] = L"";
    ::GetClassNameW(window, className, 16);
    if (std::wstring(className) == L"#32768" && ::IsWindowVisible(window)) {
        *reinterpret_cast<HWND*>(param) = window;
        return FALSE;
    }
    return TRUE;
}

// Drags the thumb from the top to a position (pixels of content) and lets it
// go, as a user would.
int ScrollCommand(const wchar_t* caption, int position)
{
    HWND window = FindByCaption(caption, 5000);
    HWND scrolled = nullptr;
    if (window)
        ::EnumChildWindows(window, FindScrolledChild, reinterpret_cast<LPARAM>(&scrolled));
    if (!scrolled) {
        Print(L"nothing to scroll\n");
        return 1;
    }
    // The message carries 16 bits of the position, and the window takes the
    // position with those bits nearest the one it is at: a list taller than
    // that is dragged through in steps of less than half of it.
    for (int at = 0; at != position;) {
        at = position > at ? std::min(position, at + 0x7FFF) : std::max(position, at - 0x7FFF);
        if (!Send(scrolled, WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, at & 0xFFFF), 0, nullptr))
            return NoReply(scrolled);
    }
    return Send(scrolled, WM_VSCROLL, SB_ENDSCROLL, 0, nullptr) ? 0 : NoReply(scrolled);
}

int MemoryCommand(const wchar_t* className)
{
    HWND window = ::FindWindowW(className, nullptr);
    DWORD pid = 0;
    if (window)
        ::GetWindowThreadProcessId(window, &pid);
    HANDLE process = pid ? ::OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid) : nullptr;
    PROCESS_MEMORY_COUNTERS_EX counters{};
    counters.cb = sizeof(counters);
    const bool read = process && ::GetProcessMemoryInfo(process, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                                                        sizeof(counters));
    if (process)
        ::CloseHandle(process);
    if (!read) {
        Print(L"no process\n");
        return 1;
    }
    Print(std::to_wstring(counters.PrivateUsage) + L" " + std::to_wstring(counters.WorkingSetSize) + L"\n");
    return 0;
}

HWND WaitMenu(DWORD timeout, bool gone)
{
    const DWORD start = ::GetTickCount();
    for (;;) {
        HWND menu = nullptr;
        ::EnumWindows(FindMenuWindow, reinterpret_cast<LPARAM>(&menu));
        if ((menu != nullptr) != gone || ::GetTickCount() - start > timeout)
            return menu;
        ::Sleep(50);
    }
}

// The menu's command is sent as the menu itself sends it: WM_COMMAND with
// lParam 0, for the row the menu was opened on.
int RowCommand(const wchar_t* caption, UINT command)
{
    HWND window = FindByCaption(caption, 5000);
    HWND host = window ? ::GetDlgItem(window, 32866) : nullptr;
    if (!host) {
        Print(L"no list\n");
        return 1;
    }
    POINT point{60, 24}; // inside the first row
    ::ClientToScreen(host, &point);
    ::PostMessageW(window, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(host), MAKELPARAM(point.x, point.y));
    HWND menu = WaitMenu(10000, false);
    if (!menu) {
        Print(L"no menu\n");
        return 1;
    }
    ::PostMessageW(menu, WM_KEYDOWN, VK_ESCAPE, 0);
    if (WaitMenu(10000, true)) {
        Print(L"the menu stays\n");
        return 1;
    }
    return ::PostMessageW(window, WM_COMMAND, MAKEWPARAM(command, 0), 0) ? 0 : 1;
}

int RightClickMenu(const wchar_t* caption, int id, int fromRight)
{
    HWND window = FindByCaption(caption, 5000);
    HWND control = window ? ::GetDlgItem(window, id) : nullptr;
    if (!control) {
        Print(L"no control\n");
        return 1;
    }
    RECT client{};
    ::GetClientRect(control, &client);
    const LPARAM at = MAKELPARAM(client.right - fromRight, client.bottom / 2);
    ::PostMessageW(control, WM_RBUTTONDOWN, MK_RBUTTON, at);
    ::PostMessageW(control, WM_RBUTTONUP, 0, at);
    HWND menu = WaitMenu(3000, false);
    if (!menu) {
        Print(L"none\n");
        return 0;
    }
    if (const wchar_t* folder = _wgetenv(L"CRV_PROBE_PAUSE_MS"))
        ::Sleep(Number(folder)); // time for a screenshot of the menu
    ::PostMessageW(menu, WM_KEYDOWN, VK_ESCAPE, 0);
    WaitMenu(10000, true);
    Print(L"menu\n");
    return 0;
}

int RowClick(const wchar_t* caption, int x, int y)
{
    HWND window = FindByCaption(caption, 5000);
    HWND host = window ? ::GetDlgItem(window, 32866) : nullptr;
    if (!host) {
        Print(L"no list\n");
        return 1;
    }
    const LPARAM at = MAKELPARAM(x, y);
    return ::PostMessageW(host, WM_MOUSEMOVE, 0, at) && ::PostMessageW(host, WM_LBUTTONDOWN, MK_LBUTTON, at) &&
                   ::PostMessageW(host, WM_LBUTTONUP, 0, at)
               ? 0
               : 1;
}

BOOL CALLBACK FindBalloon(HWND window, LPARAM param)
{
    wchar_t className[64] = L"";
    ::GetClassNameW(window, className, 64);
    if (_wcsicmp(className, TOOLTIPS_CLASSW) != 0 || !::IsWindowVisible(window) ||
        !(::GetWindowLongW(window, GWL_STYLE) & TTS_BALLOON))
        return TRUE;
    // The shell's own process holds the text: WM_GETTEXT crosses over, a pointer would not.
    wchar_t text[512] = L"";
    DWORD_PTR length = 0;
    if (Send(window, WM_GETTEXT, ARRAYSIZE(text), reinterpret_cast<LPARAM>(text), &length, 2000) &&
        text[0]) {
        *reinterpret_cast<std::wstring*>(param) = text;
        return FALSE;
    }
    return TRUE;
}

int BalloonCommand(DWORD timeout)
{
    const DWORD start = ::GetTickCount();
    for (;;) {
        std::wstring text;
        ::EnumWindows(FindBalloon, reinterpret_cast<LPARAM>(&text));
        if (!text.empty()) {
            Print(text + L"\n");
            return 0;
        }
        if (::GetTickCount() - start > timeout) {
            Print(L"no balloon\n");
            return 1;
        }
        ::Sleep(50);
    }
}

int DialogIp(const wchar_t* prefix, int id, const wchar_t* text)
{
    HWND dialog = WaitDialog(prefix, id, 10000);
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!dialog || std::swscanf(text, L"%u.%u.%u.%u", &a, &b, &c, &d) != 4) {
        Print(L"no dialog\n");
        return 1;
    }
    const HWND control = ::GetDlgItem(dialog, id);
    return Send(control, IPM_SETADDRESS, 0, MAKEIPADDRESS(a, b, c, d), nullptr) ? 0 : NoReply(control);
}

struct ControlSearch {
    int id;
    HWND found = nullptr;
};

BOOL CALLBACK FindControl(HWND window, LPARAM param)
{
    auto* search = reinterpret_cast<ControlSearch*>(param);
    if (::GetDlgCtrlID(window) == search->id) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

int BoxCheck(const wchar_t* caption, int id, bool checked, DWORD timeout)
{
    BoxSearch box;
    box.caption = caption;
    ControlSearch control{id};
    const DWORD start = ::GetTickCount();
    for (;;) {
        box.found = nullptr;
        ::EnumWindows(FindBox, reinterpret_cast<LPARAM>(&box));
        if (box.found) // every level below the box: the embedded dialog's controls too
            ::EnumChildWindows(box.found, FindControl, reinterpret_cast<LPARAM>(&control));
        if (control.found)
            break;
        if (::GetTickCount() - start > timeout) {
            Print(L"no control\n");
            return 1;
        }
        ::Sleep(50);
    }
    return Send(control.found, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0, nullptr) ? 0
                                                                                              : NoReply(control.found);
}

int HangCommand(DWORD seconds)
{
    HANDLE mutex = ::CreateMutexW(nullptr, TRUE, kSingleInstanceMutexName);
    if (!mutex || ::GetLastError() == ERROR_ALREADY_EXISTS) {
        Print(L"mutex taken\n");
        return 1;
    }
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = ::DefWindowProcW;
    windowClass.hInstance = ::GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kJobManagerWindowClass;
    if (!::RegisterClassW(&windowClass) ||
        !::CreateWindowExW(0, kJobManagerWindowClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                           windowClass.hInstance, nullptr)) {
        Print(L"no window\n");
        return 1;
    }
    Print(L"ready\n");
    ::Sleep(seconds * 1000);
    ::CloseHandle(mutex);
    return 0;
}

LRESULT CALLBACK BusyWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_JM_PING)
        return ::GetCurrentProcessId();
    if (message == WM_QUERYENDSESSION)
        return TRUE;
    if (message == WM_ENDSESSION && wParam)
        ::PostQuitMessage(0);
    return ::DefWindowProcW(window, message, wParam, lParam);
}

// A program whose window's thread is busy past Wine's hung limit and then
// serves its messages, as a client's may be at start under load.
int BusyCommand(const wchar_t* className, DWORD seconds)
{
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = BusyWindowProc;
    windowClass.hInstance = ::GetModuleHandleW(nullptr);
    windowClass.lpszClassName = className;
    if (!::RegisterClassW(&windowClass) ||
        !::CreateWindowExW(0, className, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, windowClass.hInstance, nullptr)) {
        Print(L"no window\n");
        return 1;
    }
    Print(L"ready\n");
    ::Sleep(seconds * 1000);
    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0)
        ::DispatchMessageW(&message);
    return 0;
}

int CrashCommand(const wchar_t* className)
{
    HWND window = ::FindWindowW(className, nullptr);
    DWORD processId = 0;
    if (!window || !::GetWindowThreadProcessId(window, &processId)) {
        Print(L"no window\n");
        return 1;
    }
    HANDLE process = ::OpenProcess(PROCESS_CREATE_THREAD | PROCESS_QUERY_INFORMATION | PROCESS_VM_OPERATION |
                                       PROCESS_VM_WRITE | PROCESS_VM_READ,
                                   FALSE, processId);
    if (!process) {
        Print(L"no process\n");
        return 1;
    }
    Print(std::to_wstring(reinterpret_cast<uintptr_t>(window)) + L"\n");
    HANDLE thread = ::CreateRemoteThread(process, nullptr, 0, nullptr, nullptr, 0, nullptr);
    const bool started = thread != nullptr;
    if (thread)
        ::CloseHandle(thread);
    ::CloseHandle(process);
    return started ? 0 : 1;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: crvprobe COMMAND ARGS\n");
        return 2;
    }
    const std::wstring command = argv[1];
    if (command == L"wait-window" && argc >= 4)
        return WaitWindow(argv[2], Number(argv[3]), false);
    if (command == L"wait-gone" && argc >= 4)
        return WaitWindow(argv[2], Number(argv[3]), true);
    if (command == L"msgbox" && argc >= 4)
        return MessageBoxCommand(argv[2], Number(argv[3]), argc >= 5 ? static_cast<WORD>(Number(argv[4])) : IDOK);
    if (command == L"dialog" && argc >= 4)
        return DialogCommand(command, argc, argv);
    if ((command == L"dialog-click" || command == L"dialog-close") && argc >= 5)
        return DialogCommand(command, argc, argv);
    if ((command == L"dialog-set" && argc >= 5) || (command == L"dialog-get" && argc >= 4))
        return DialogCommand(command, argc, argv);
    if (command == L"wait-caption" && argc >= 4)
        return FindByCaption(argv[2], Number(argv[3])) ? 0 : 1;
    if (command == L"menu-key" && argc >= 3) {
        HWND menu = nullptr;
        for (int i = 0; i < 100 && !(menu = ::FindWindowW(L"#32768", nullptr)); ++i)
            ::Sleep(50);
        if (!menu) {
            Print(L"no menu\n");
            return 1;
        }
        return PostKey(menu, Number(argv[2]));
    }
    if ((command == L"set-text" || command == L"check" || command == L"key" || command == L"type") && argc >= 5)
        return WindowAction(command, FindByCaption(argv[2], 5000), static_cast<int>(Number(argv[3])), argv[4]);
    if ((command == L"click" || command == L"get-text") && argc >= 4)
        return WindowAction(command, FindByCaption(argv[2], 5000), static_cast<int>(Number(argv[3])), nullptr);
    if (command == L"scroll" && argc >= 4)
        return ScrollCommand(argv[2], static_cast<int>(Number(argv[3])));
    if (command == L"close")
        return WindowAction(command, FindByCaption(argv[2], 5000), 0, nullptr);
    if (command == L"close-time" && argc >= 4)
        return CloseTimeCommand(argv[2], argv[3]);
    if (command == L"memory")
        return MemoryCommand(argv[2]);
    if (command == L"row-command" && argc >= 4)
        return RowCommand(argv[2], static_cast<UINT>(Number(argv[3])));
    if (command == L"rclick-menu" && argc >= 5)
        return RightClickMenu(argv[2], static_cast<int>(Number(argv[3])), static_cast<int>(Number(argv[4])));
    if (command == L"row-click" && argc >= 5)
        return RowClick(argv[2], static_cast<int>(Number(argv[3])), static_cast<int>(Number(argv[4])));
    if (command == L"balloon")
        return BalloonCommand(Number(argv[2]));
    if (command == L"box-check" && argc >= 6)
        return BoxCheck(argv[2], static_cast<int>(Number(argv[3])), Number(argv[4]) != 0, Number(argv[5]));
    if (command == L"hang")
        return HangCommand(Number(argv[2]));
    if (command == L"crash")
        return CrashCommand(argv[2]);
    if (command == L"busy" && argc >= 4)
        return BusyCommand(argv[2], Number(argv[3]));
    if (command == L"dialog-ip" && argc >= 5)
        return DialogIp(argv[2], static_cast<int>(Number(argv[3])), argv[4]);
    if (command == L"send-times" && argc >= 6) {
        const UINT message = static_cast<UINT>(Number(argv[3]));
        const ULONGLONG end = ::GetTickCount64() + 1000ull * Number(argv[4]);
        const DWORD interval = Number(argv[5]);
        unsigned sent = 0, unanswered = 0;
        ULONGLONG slowest = 0;
        while (::GetTickCount64() < end) {
            HWND window = ::FindWindowW(argv[2], nullptr);
            DWORD_PTR reply = 0;
            const ULONGLONG start = ::GetTickCount64();
            ++sent;
            if (!window || !Send(window, message, 0, 0, &reply, 5000))
                ++unanswered;
            slowest = std::max(slowest, ::GetTickCount64() - start);
            ::Sleep(interval);
        }
        Print(L"sent " + std::to_wstring(sent) + L" unanswered " + std::to_wstring(unanswered) + L" slowest " +
              std::to_wstring(slowest) + L"\n");
        return unanswered ? 1 : 0;
    }
    if ((command == L"send" || command == L"post") && argc >= 4) {
        HWND window = ::FindWindowW(argv[2], nullptr);
        if (!window) {
            Print(L"no window\n");
            return 1;
        }
        const UINT message = static_cast<UINT>(Number(argv[3]));
        const WPARAM wParam = argc >= 5 ? Number(argv[4]) : 0;
        const LPARAM lParam = argc >= 6 ? static_cast<LPARAM>(Number(argv[5])) : 0;
        if (command == L"post")
            return ::PostMessageW(window, message, wParam, lParam) ? 0 : 1;
        DWORD_PTR reply = 0;
        if (!Send(window, message, wParam, lParam, &reply, argc >= 7 ? Number(argv[6]) : kSendBoundMs))
            return NoReply(window);
        Print(std::to_wstring(reply) + L"\n");
        return 0;
    }
    std::fprintf(stderr, "unknown command\n");
    return 2;
}
