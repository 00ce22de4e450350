/*
 * Shows a standard message box that a derived class can extend while it is being created.
 * MessageBox installs a CBT hook on its own thread and blocks until the box closes; the hook finds
 * the box object through a thread-local pointer and subclasses the dialog, so the derived message
 * map gets its messages. EmbedChildDialog can then enlarge the box and fit a child in above the
 * buttons.
 */
#include "ui/CustomMessageBoxImpl.h"

#include <mutex>

namespace Common {
namespace {

// Recursive, so that a box opened from a handler of another box on the same thread does not
// deadlock.
std::recursive_mutex& HookedBoxLock()
{
    static std::recursive_mutex lock;
    return lock;
}

thread_local CCustomMessageBoxRoot* t_owner = nullptr;

constexpr int kEnlargedControlId = 0xCAFE;

struct LayoutState {
    HWND box;
    int dx;
    int dy;
    int buttonRowTop;
    bool buttonSeen;
};

BOOL CALLBACK MoveControl(HWND control, LPARAM param)
{
    auto* state = reinterpret_cast<LayoutState*>(param);
    // The enumeration also reaches grandchildren; they move with their parents and must not be
    // shifted twice.
    if (::GetParent(control) != state->box)
        return TRUE;
    wchar_t className[7] = L"";
    ::GetClassNameW(control, className, 7);
    RECT rect;
    ::GetWindowRect(control, &rect);
    ::MapWindowPoints(nullptr, state->box, reinterpret_cast<POINT*>(&rect), 2);
    if (::GetDlgCtrlID(control) == kEnlargedControlId) {
        rect.right += state->dx;
        rect.bottom += state->dy;
    } else if (lstrcmpiW(className, L"Button") == 0) {
        ::OffsetRect(&rect, state->dx, state->dy);
        if (!state->buttonSeen) {
            state->buttonSeen = true;
            state->buttonRowTop = rect.top;
        }
    } else {
        return TRUE;
    }
    ::MoveWindow(control, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, TRUE);
    return TRUE;
}

} // namespace

int EmbedChildDialog(HWND box, HWND child)
{
    RECT b;
    RECT c;
    ::GetWindowRect(box, &b);
    ::GetWindowRect(child, &c);
    // A child 420 wide and 40 high in a box 400 wide gives dx = 20 and dy = 40; a narrower child
    // gives dx = 0.
    const int dx = (c.right - c.left) > (b.right - b.left) ? (c.right - c.left) - (b.right - b.left) : 0;
    const int dy = c.bottom - c.top;
    if (dx != 0)
        b.left += b.right - c.right;
    if (dy != 0)
        b.bottom += dy;
    if (dx == 0 && dy == 0)
        return 0;
    ::MapWindowPoints(nullptr, box, reinterpret_cast<POINT*>(&c), 2);
    ::MoveWindow(box, b.left, b.top, b.right - b.left, b.bottom - b.top, FALSE);
    // MoveControl records the row's position after the move: buttons at 100 with dy = 40 end at
    // 140, and subtracting dy puts the child back at 100, plus its own offset.
    LayoutState state{box, dx, dy, 0, false};
    ::EnumChildWindows(box, MoveControl, reinterpret_cast<LPARAM>(&state));
    ::MoveWindow(child, c.left, c.top + (state.buttonRowTop - dy), c.right - c.left, c.bottom - c.top, TRUE);
    return state.buttonRowTop;
}

int CCustomMessageBoxRoot::MessageBox(const std::wstring& text, const std::wstring& caption, UINT type, HWND owner)
{
    std::lock_guard<std::recursive_mutex> guard(HookedBoxLock());
    m_buttonRowTop = 0;
    // A nested box replaces the owner for its lifetime; restoring it lets the outer box's hook
    // calls reach their object again.
    CCustomMessageBoxRoot* saved = t_owner;
    t_owner = this;
    m_hook = ::SetWindowsHookExW(WH_CBT, HookProc, nullptr, ::GetCurrentThreadId());
    const int result = ::MessageBoxW(owner, text.c_str(), caption.c_str(), type);
    if (m_hook)
        ::UnhookWindowsHookEx(m_hook);
    m_hook = nullptr;
    m_buttonRowTop = 0;
    t_owner = saved;
    return result;
}

LRESULT CALLBACK CCustomMessageBoxRoot::HookProc(int code, WPARAM wParam, LPARAM lParam)
{
    if (code >= 0 && t_owner)
        t_owner->CBTProc(code, wParam, lParam);
    return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

LRESULT CCustomMessageBoxRoot::CBTProc(int code, WPARAM wParam, LPARAM /*lParam*/)
{
    HWND window = reinterpret_cast<HWND>(wParam);
    // The embedded child can have the same system dialog class, but m_hWnd is set by then, so just
    // the box is taken over.
    if (code == HCBT_CREATEWND && !m_hWnd && window) {
        wchar_t className[8] = L"";
        ::GetClassNameW(window, className, 8);
        if (lstrcmpW(className, L"#32770") == 0)
            SubclassWindow(window);
    } else if (code == HCBT_DESTROYWND && window && window == m_hWnd) {
        // The box's own handler runs while its child still exists.
        ::SendMessageW(window, WM_DESTROY, 0, 0);
        // WM_DESTROY was delivered early above; unhooking the window now keeps the real one from
        // running the handler again.
        UnsubclassWindow();
    }
    return 0;
}

} // namespace Common
