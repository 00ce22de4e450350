#pragma once
// Drives the message boxes of the test thread from a helper thread: waits for
// a visible "Corvane" box of that thread, hands it to a callback (read texts,
// tick boxes), then presses a button.
#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include <windows.h>

#include <gtest/gtest.h>

#include "../WholeText.h"

struct BoxView {
    HWND box = nullptr;
    std::vector<std::wstring> statics;   // texts of the box's own static controls
    std::wstring checkText;              // the embedded check box, when any
    std::wstring linkText;
    HWND child = nullptr;                // the embedded dialog
    RECT boxRect{};
    std::vector<RECT> buttonRects;       // screen coordinates
    RECT childRect{};
    int defaultButton = 0;               // the push button drawn as the default
    int checkState = -1;                 // BM_GETCHECK of the embedded check box
    HWND owner = nullptr;
};

// The whole text, however long (a report or log view's too), even while
// another thread changes it.
inline std::wstring WindowText(HWND window)
{
    const int length = ::GetWindowTextLengthW(window);
    return WholeText(static_cast<size_t>(length > 0 ? length : 0), [window](wchar_t* buffer, size_t room) {
        const int got = ::GetWindowTextW(window, buffer, static_cast<int>(room));
        return static_cast<size_t>(got > 0 ? got : 0);
    });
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
            if ((::GetWindowLongW(window, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
                view->defaultButton = ::GetDlgCtrlID(window);
        }
        if (name == L"#32770") {
            view->child = window;
            ::GetWindowRect(window, &view->childRect);
        }
    } else if (::GetDlgCtrlID(window) == 1066) {
        view->checkText = WindowText(window);
        view->checkState = static_cast<int>(::SendMessageW(window, BM_GETCHECK, 0, 0));
    } else if (::GetDlgCtrlID(window) == 1060) {
        view->linkText = WindowText(window);
    }
    return TRUE;
}

// The top-level windows of `thread` now, shown or not.
inline std::vector<HWND> ThreadWindows(DWORD thread)
{
    std::vector<HWND> windows;
    ::EnumThreadWindows(
        thread,
        [](HWND window, LPARAM param) {
            reinterpret_cast<std::vector<HWND>*>(param)->push_back(window);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&windows));
    return windows;
}

struct BoxSearch {
    HWND found = nullptr;
    std::vector<HWND> skipped; // windows that were there before the box
};

inline BOOL CALLBACK FindCorvaneBox(HWND window, LPARAM param)
{
    auto* search = reinterpret_cast<BoxSearch*>(param);
    if (ClassOf(window) == L"#32770" && ::IsWindowVisible(window) && WindowText(window) == L"Corvane" &&
        std::find(search->skipped.begin(), search->skipped.end(), window) == search->skipped.end()) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

// What a shown box holds, once it has finished its layout.
inline BoxView ReadBox(HWND box)
{
    ::Sleep(100);
    BoxView view;
    view.box = box;
    ::GetWindowRect(box, &view.boxRect);
    view.owner = ::GetWindow(box, GW_OWNER);
    ::EnumChildWindows(box, CollectBox, reinterpret_cast<LPARAM>(&view));
    return view;
}

// Finds the box of thread `owner` that opens after the driver is made, calls `look`, presses `button`; the
// destructor waits for that. A box not seen within kWaitMs fails the test
// with what was waited for; one coming within kLateMs more is still answered,
// so the test thread is not left in it until ctest's limit.
class BoxDriver {
public:
    static constexpr DWORD kWaitMs = 10000;
    static constexpr DWORD kLateMs = 60000;
    BoxDriver(DWORD ownerThread, int button, std::function<void(BoxView&)> look = nullptr)
        : m_thread([=, before = ThreadWindows(ownerThread)] { Run(ownerThread, button, look, before); })
    {
    }
    ~BoxDriver() { m_thread.join(); }
    std::atomic<bool> found{false};

private:
    void Run(DWORD ownerThread, int button, std::function<void(BoxView&)> look, const std::vector<HWND>& before)
    {
        BoxSearch search{nullptr, before};
        const ULONGLONG start = ::GetTickCount64();
        bool late = false;
        for (;;) {
            ::EnumThreadWindows(ownerThread, FindCorvaneBox, reinterpret_cast<LPARAM>(&search));
            if (search.found)
                break;
            if (!late && ::GetTickCount64() - start > kWaitMs) {
                late = true;
                ADD_FAILURE() << "BoxDriver: no visible \"Corvane\" box of thread " << ownerThread << " within "
                              << kWaitMs / 1000 << " s (it was to press button " << button << ")";
            }
            if (::GetTickCount64() - start > kWaitMs + kLateMs)
                return;
            ::Sleep(25);
        }
        if (late) {
            // Only to free the test thread from a late box: the test has failed already.
            ::PostMessageW(search.found, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
            return;
        }
        found = true;
        BoxView view = ReadBox(search.found);
        if (look)
            look(view);
        ::PostMessageW(view.box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
    }
    std::thread m_thread;
};

// Answers every "Corvane" box of thread `owner` opened after it is made, in turn: the n-th with
// buttons[n] (IDOK past the end), after `look`. Stop() once the thread has
// run what could show boxes: each box blocks that thread until answered, so
// every box it showed was seen by then.
class BoxAnswerer {
public:
    using Look = std::function<void(BoxView&, size_t index)>;
    BoxAnswerer(DWORD ownerThread, std::vector<int> buttons, Look look = nullptr)
        : m_thread([=, before = ThreadWindows(ownerThread)] {
              Run(ownerThread, buttons, look, before);
              m_done = true;
          })
    {
    }
    ~BoxAnswerer() { Stop(); }
    // The boxes seen, in order.
    std::vector<BoxView> Stop()
    {
        m_stop = true;
        // Reading window texts sends to this thread: serve it until the helper ends.
        while (m_thread.joinable() && !m_done) {
            MSG msg;
            ::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
            ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_SENDMESSAGE);
        }
        if (m_thread.joinable())
            m_thread.join();
        std::lock_guard<std::mutex> guard(m_lock);
        return m_seen;
    }

private:
    void Run(DWORD ownerThread, const std::vector<int>& buttons, const Look& look, const std::vector<HWND>& before)
    {
        for (size_t index = 0;; ++index) {
            BoxSearch search{nullptr, before};
            while (!search.found) {
                ::EnumThreadWindows(ownerThread, FindCorvaneBox, reinterpret_cast<LPARAM>(&search));
                if (search.found)
                    break;
                if (m_stop)
                    return;
                ::Sleep(20);
            }
            BoxView view = ReadBox(search.found);
            if (look)
                look(view, index);
            {
                std::lock_guard<std::mutex> guard(m_lock);
                m_seen.push_back(view);
            }
            const int button = index < buttons.size() ? buttons[index] : IDOK;
            ::PostMessageW(view.box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
            for (int i = 0; i < 500 && ::IsWindow(view.box); ++i)
                ::Sleep(10);
        }
    }
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_done{false};
    std::mutex m_lock;
    std::vector<BoxView> m_seen;
    std::thread m_thread;
};
