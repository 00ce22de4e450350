#pragma once
// Drives the message boxes of the test thread from a helper thread: waits for
// a visible "Corvane" box of that thread, hands it to a callback (read texts,
// tick boxes), then presses a button.
#include <functional>
#include <string>
#include <thread>
#include <vector>
#include <windows.h>

struct BoxView {
    HWND box = nullptr;
    std::vector<std::wstring> statics;   // texts of the box's own static controls
    std::wstring checkText;              // the embedded check box, when any
    std::wstring linkText;
    HWND child = nullptr;                // the embedded dialog
    RECT boxRect{};
    std::vector<RECT> buttonRects;       // screen coordinates
    RECT childRect{};
};

inline std::wstring WindowText(HWND window)
{
    wchar_t text[2048] = L"";
    ::GetWindowTextW(window, text, 2048);
    return text;
}

inline std::wstring ClassOf(HWND window)
{
    wchar_t name[64] = L"";
    ::GetClassNameW(window, name, 64);
    return name;
}

inline BOOL CALLBACK CollectBox(HWND window, LPARAM param)
{
    auto* view = reinterpret_cast<BoxView*>(param);
    const std::wstring name = ClassOf(window);
    if (::GetParent(window) == view->box) {
        if (_wcsicmp(name.c_str(), L"Static") == 0 && !WindowText(window).empty())
            view->statics.push_back(WindowText(window));
        if (_wcsicmp(name.c_str(), L"Button") == 0) {
            RECT rect;
            ::GetWindowRect(window, &rect);
            view->buttonRects.push_back(rect);
        }
        if (name == L"#32770") {
            view->child = window;
            ::GetWindowRect(window, &view->childRect);
        }
    } else if (::GetDlgCtrlID(window) == 1066) {
        view->checkText = WindowText(window);
    } else if (::GetDlgCtrlID(window) == 1060) {
        view->linkText = WindowText(window);
    }
    return TRUE;
}

struct BoxSearch {
    HWND found = nullptr;
};

inline BOOL CALLBACK FindCorvaneBox(HWND window, LPARAM param)
{
    if (ClassOf(window) == L"#32770" && ::IsWindowVisible(window) && WindowText(window) == L"Corvane") {
        reinterpret_cast<BoxSearch*>(param)->found = window;
        return FALSE;
    }
    return TRUE;
}

// Finds the box of thread `owner`, calls `look`, presses `button`.
class BoxDriver {
public:
    BoxDriver(DWORD ownerThread, int button, std::function<void(BoxView&)> look = nullptr)
        : m_thread([=] { Run(ownerThread, button, look); })
    {
    }
    ~BoxDriver() { m_thread.join(); }
    bool found = false;

private:
    void Run(DWORD ownerThread, int button, std::function<void(BoxView&)> look)
    {
        BoxSearch search;
        for (int i = 0; i < 400 && !search.found; ++i) {
            ::EnumThreadWindows(ownerThread, FindCorvaneBox, reinterpret_cast<LPARAM>(&search));
            if (!search.found)
                ::Sleep(25);
        }
        if (!search.found)
            return;
        found = true;
        ::Sleep(100); // the box finishes its layout
        BoxView view;
        view.box = search.found;
        ::GetWindowRect(view.box, &view.boxRect);
        ::EnumChildWindows(view.box, CollectBox, reinterpret_cast<LPARAM>(&view));
        if (look)
            look(view);
        ::PostMessageW(view.box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
    }
    std::thread m_thread;
};
