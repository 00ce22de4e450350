/*
 * Lets code call common user32 functions as methods of an object that holds just an HWND. The
 * methods pass m_hWnd on and hand back the system's result, except that GetWindowText builds a
 * string and Invalidate refuses a null window. There is no destructor that destroys the window, so
 * copies share one handle, and that handle can go stale when the window is destroyed elsewhere.
 */
#pragma once
// A thin, non-owning wrapper of a window handle.
#include <string>
#include <windows.h>

namespace platform {

class CWindow {
public:
    HWND m_hWnd = nullptr;

    // Not explicit, and neither is the operator below, so an HWND and a CWindow can stand in for
    // each other in calls.
    CWindow(HWND window = nullptr) : m_hWnd(window) {}
    operator HWND() const { return m_hWnd; }

    BOOL IsWindow() const { return ::IsWindow(m_hWnd); }
    // Does not clear m_hWnd. For a window object RunFinalMessageIfDue does that after
    // WM_NCDESTROY.
    BOOL DestroyWindow() { return ::DestroyWindow(m_hWnd); }
    BOOL ShowWindow(int command) { return ::ShowWindow(m_hWnd, command); }
    BOOL IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
    BOOL EnableWindow(BOOL enable = TRUE) { return ::EnableWindow(m_hWnd, enable); }
    HWND GetParent() const { return ::GetParent(m_hWnd); }
    HWND GetDlgItem(int id) const { return ::GetDlgItem(m_hWnd, id); }
    int GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }

    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const
    {
        return ::SendMessageW(m_hWnd, message, wParam, lParam);
    }
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const
    {
        return ::PostMessageW(m_hWnd, message, wParam, lParam);
    }

    BOOL SetWindowText(const wchar_t* text) { return ::SetWindowTextW(m_hWnd, text); }
    std::wstring GetWindowText() const
    {
        // The length leaves out the terminating null, so one more character is allocated: a text
        // of 5 needs a buffer of 6.
        const int length = ::GetWindowTextLengthW(m_hWnd);
        std::wstring text(static_cast<size_t>(length) + 1, L'\0');
        const int got = ::GetWindowTextW(m_hWnd, text.data(), length + 1);
        // Cuts the text to what was copied, which drops the terminator; an empty text or a failed
        // call gives an empty string.
        text.resize(got > 0 ? static_cast<size_t>(got) : 0);
        return text;
    }
    BOOL SetDlgItemText(int id, const wchar_t* text) { return ::SetDlgItemTextW(m_hWnd, id, text); }

    // Without a timer procedure the ticks arrive as WM_TIMER messages of this window.
    UINT_PTR SetTimer(UINT_PTR id, UINT elapse) { return ::SetTimer(m_hWnd, id, elapse, nullptr); }
    BOOL KillTimer(UINT_PTR id) { return ::KillTimer(m_hWnd, id); }

    BOOL GetClientRect(RECT* rect) const { return ::GetClientRect(m_hWnd, rect); }
    BOOL GetWindowRect(RECT* rect) const { return ::GetWindowRect(m_hWnd, rect); }
    BOOL SetWindowPos(HWND after, int x, int y, int cx, int cy, UINT flags)
    {
        return ::SetWindowPos(m_hWnd, after, x, y, cx, cy, flags);
    }
    BOOL MoveWindow(int x, int y, int cx, int cy, BOOL repaint = TRUE)
    {
        return ::MoveWindow(m_hWnd, x, y, cx, cy, repaint);
    }
    // Never with a null window: InvalidateRect(NULL) repaints the whole desktop.
    BOOL Invalidate(BOOL erase = TRUE)
    {
        return m_hWnd ? ::InvalidateRect(m_hWnd, nullptr, erase) : FALSE;
    }
    HWND SetFocus() { return ::SetFocus(m_hWnd); }
    BOOL SetForegroundWindow() { return ::SetForegroundWindow(m_hWnd); }
    // Returns the icon the window had before, or null; the window does not take ownership of the
    // new one.
    HICON SetIcon(HICON icon, BOOL big)
    {
        return reinterpret_cast<HICON>(SendMessage(WM_SETICON, big ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(icon)));
    }
    LONG_PTR GetWindowLongPtr(int index) const { return ::GetWindowLongPtrW(m_hWnd, index); }
    LONG_PTR SetWindowLongPtr(int index, LONG_PTR value) { return ::SetWindowLongPtrW(m_hWnd, index, value); }
};

} // namespace platform
