#pragma once
// Drives a modal dialog of the test thread from a helper thread: waits for
// the visible dialog whose caption begins with a text, opened after the
// driver was made (a window already there is never taken), then runs the
// callback with it. When no such dialog appears, or the callback leaves it
// open by mistake, WM_QUIT ends the modal loop (the test then fails on the
// result) and is taken off the queue again by the caller's Drain.
#include <algorithm>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>
#include <windows.h>
#include <commctrl.h>

#include "BoxDriver.h"

struct DialogSearch {
    std::wstring captionStart;
    std::vector<HWND> skipped;
    HWND found = nullptr;
};

inline BOOL CALLBACK FindDialogByCaption(HWND window, LPARAM param)
{
    auto* search = reinterpret_cast<DialogSearch*>(param);
    if (::IsWindowVisible(window) && WindowText(window).rfind(search->captionStart, 0) == 0 &&
        std::find(search->skipped.begin(), search->skipped.end(), window) == search->skipped.end()) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

// Polls `condition` up to about 20 seconds; the result of its last call.
inline bool WaitFor(const std::function<bool()>& condition)
{
    for (int i = 0; i < 2000; ++i) {
        if (condition())
            return true;
        ::Sleep(10);
    }
    return condition();
}

// The first visible window of `thread` whose caption begins with
// `captionStart`, leaving out `skipped`; null after about 20 seconds.
inline HWND WaitForDialog(DWORD thread, const std::wstring& captionStart, std::vector<HWND> skipped = {})
{
    DialogSearch search{captionStart, std::move(skipped)};
    WaitFor([&] {
        ::EnumThreadWindows(thread, FindDialogByCaption, reinterpret_cast<LPARAM>(&search));
        return search.found != nullptr;
    });
    return search.found;
}

class DialogDriver {
public:
    DialogDriver(const std::wstring& captionStart, std::function<void(HWND)> drive)
        : m_thread([this, ui = ::GetCurrentThreadId(), before = ThreadWindows(::GetCurrentThreadId()), captionStart,
                    drive] {
              HWND dialog = WaitForDialog(ui, captionStart, before);
              if (dialog)
                  drive(dialog);
              found = dialog != nullptr;
              if (!dialog || (::IsWindow(dialog) && !WaitFor([&] { return !::IsWindow(dialog); })))
                  ::PostThreadMessageW(ui, WM_QUIT, 0, 0);
          })
    {
    }
    ~DialogDriver() { Join(); }
    void Join()
    {
        if (m_thread.joinable())
            m_thread.join();
    }
    bool found = false;

private:
    std::thread m_thread;
};

// Takes a WM_QUIT left by a driver off the queue; its wParam, or -1 when none.
inline WPARAM DrainQuit()
{
    MSG msg;
    if (::PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE))
        return msg.wParam;
    return static_cast<WPARAM>(-1);
}

// A button click, handled before this returns.
inline void Command(HWND dialog, int id)
{
    ::SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(::GetDlgItem(dialog, id)));
}

// List-view rows read from another thread of the process.
inline int RowCount(HWND list)
{
    return static_cast<int>(::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
}

inline bool RowChecked(HWND list, int row)
{
    const UINT state = static_cast<UINT>(::SendMessageW(list, LVM_GETITEMSTATE, row, LVIS_STATEIMAGEMASK));
    return (state & LVIS_STATEIMAGEMASK) == INDEXTOSTATEIMAGEMASK(2);
}

inline void SetRowChecked(HWND list, int row, bool checked)
{
    LVITEMW item{};
    item.stateMask = LVIS_STATEIMAGEMASK;
    item.state = INDEXTOSTATEIMAGEMASK(checked ? 2 : 1);
    ::SendMessageW(list, LVM_SETITEMSTATE, row, reinterpret_cast<LPARAM>(&item));
}

inline std::wstring RowText(HWND list, int row, int column = 0)
{
    wchar_t text[512] = L"";
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = text;
    item.cchTextMax = 512;
    ::SendMessageW(list, LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item));
    return text;
}
