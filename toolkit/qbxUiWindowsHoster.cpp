/*
 * Joins one real window to a widget tree: window messages become calls on the root widget, while
 * scrolling, cursor, tooltips and the hover timer are handled here for the tree as a whole.
 * Left-button and move messages go to the root first; the hover path this leaves behind then
 * decides which tooltip hears of the event and whether the timer runs, so that order matters.
 * Relayout fits the root to the client area and derives the scroll bar from the height the root
 * takes. Commands from widgets, dropped files and mouse moves are passed on to the parent window.
 */
#include "toolkit/qbxUiWindowsHoster.h"

#include <algorithm>
#include <cstdlib>
#include <commctrl.h>
#include <shellapi.h>

#include "toolkit/qbxRenderer.h"
#include "toolkit/qbxUiButtonWindow.h"
#include "toolkit/qbxUiWindow.h"

HCURSOR DefaultArrowCursor()
{
    static const HCURSOR cursor = ::LoadCursorW(nullptr, IDC_ARROW);
    return cursor;
}

qbxUiWindowsHoster::qbxUiWindowsHoster() : m_cursor(DefaultArrowCursor()) {}

qbxUiWindowsHoster::~qbxUiWindowsHoster()
{
    // Normally the owner destroyed the window already; either way no widget
    // may keep pointing at this object.
    if (m_hWnd && ::IsWindow(m_hWnd))
        ::DestroyWindow(m_hWnd);
    // The widgets are detached, not deleted; SetHoster clears the pointer through the whole tree.
    if (m_root)
        m_root->SetHoster(nullptr);
}

HWND qbxUiWindowsHoster::Create(HWND parent)
{
    HWND window = CWindowImpl::Create(parent, nullptr, nullptr, kStyle, 0);
    if (window) {
        ShowWindow(SW_SHOW);
        ::DragAcceptFiles(window, TRUE);
    }
    return window;
}

void qbxUiWindowsHoster::SetRoot(qbxUiWindow* root)
{
    // The first root stays: further calls are ignored until ForgetRoot has cleared the pointer.
    if (m_root || !root)
        return;
    m_root = root;
    root->SetHoster(this);
}

void qbxUiWindowsHoster::ForgetRoot(const qbxUiWindow* root)
{
    if (m_root == root)
        m_root = nullptr;
}

qbxUiWindow* qbxUiWindowsHoster::FindWidget(LPARAM widgetId) const
{
    return m_root ? m_root->FindWidgetById(widgetId) : nullptr;
}

BOOL qbxUiWindowsHoster::UpdateLayout()
{
    if (!m_hWnd)
        return FALSE;
    if (m_root)
        Relayout();
    return ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

// Needs a root; the callers check. A root that wants more room than it is offered makes its
// rectangle taller than the client area, and that is what brings up the scroll bar.
void qbxUiWindowsHoster::Relayout()
{
    RECT c;
    GetClientRect(&c);
    m_root->SetRect(0, 0, c.right, c.bottom);
    m_scrollBarShown = m_root->GetRect().bottom > c.bottom;
    ::ShowScrollBar(m_hWnd, SB_VERT, m_scrollBarShown);

    // Showing or hiding the bar changes the client width, so the root is laid out again for the
    // width that is left.
    RECT c2;
    GetClientRect(&c2);
    if (c2.right != c.right || c2.bottom != c.bottom)
        m_root->SetRect(0, 0, c2.right, c2.bottom);

    if (m_scrollBarShown) {
        SCROLLINFO si{};
        si.cbSize = sizeof(si);
        si.fMask = SIF_POS | SIF_PAGE | SIF_RANGE;
        ::GetScrollInfo(m_hWnd, SB_VERT, &si);
        const int content = std::max<int>(m_root->GetRect().bottom, c2.bottom);
        si.nMin = 0;
        si.nPage = static_cast<UINT>(c2.bottom);
        // ScrollBy takes this extra 1 off again. With content 1000 and a page of 300, nMax is 1001
        // and the last position is 1001 - 300 - 1 = 700, where the content's end meets the
        // window's bottom.
        si.nMax = content + 1;
        // Content that has shrunk pulls the position back. It cannot go below 0 here, because
        // content is at least the client height.
        si.nPos = std::min<int>(si.nPos, content - c2.bottom);
        ::SetScrollInfo(m_hWnd, SB_VERT, &si, TRUE);
    } else {
        ::SetScrollPos(m_hWnd, SB_VERT, 0, FALSE);
    }
}

// Scrolls by dy pixels, positive towards the end, and stops at 0 and at the limit. At position 690
// with limit 700, a dy of 16 gives 700, and the pixels already on screen move up by 10;
// ScrollWindow invalidates the strip it uncovers.
void qbxUiWindowsHoster::ScrollBy(int dy)
{
    if (!m_scrollBarShown || !m_hWnd)
        return;
    SCROLLINFO si{};
    si.cbSize = sizeof(si);
    si.fMask = SIF_ALL;
    ::GetScrollInfo(m_hWnd, SB_VERT, &si);
    // Full-width positions: a list of a thousand rows is taller than 32,767 pixels.
    const int pos = si.nPos;
    const int limit = si.nMax - static_cast<int>(si.nPage) - 1;
    int newPos = pos + dy;
    if (dy < 0) {
        if (pos <= 0)
            return;
        if (newPos < 0)
            newPos = 0;
    } else if (dy > 0) {
        if (pos > limit)
            return;
        if (newPos > limit)
            newPos = limit;
    } else {
        return;
    }
    if (newPos == pos)
        return;
    ::SetScrollPos(m_hWnd, SB_VERT, newPos, TRUE);
    ::ScrollWindow(m_hWnd, 0, pos - newPos, nullptr, nullptr);
    ::SetCursor(DefaultArrowCursor());
    // The content has moved under a mouse that stood still, so the last move is replayed to give
    // the hover to the widget now under it.
    DispatchMouseMove(m_lastMouseFlags, m_lastMousePoint);
}

void qbxUiWindowsHoster::SetCursor(HCURSOR cursor)
{
    // Kept for OnSetCursor, which applies it again at each WM_SETCURSOR in the client area; null
    // leaves that message to default handling.
    m_cursor = cursor;
    ::SetCursor(cursor ? cursor : DefaultArrowCursor());
}

// Needs a root. The casts keep the sign: a captured mouse just left of the window reports 0xFFFF,
// which must become -1 and not 65535.
POINT qbxUiWindowsHoster::ToRoot(LPARAM lParam) const
{
    const RECT& r = m_root->GetRect();
    return {static_cast<short>(LOWORD(lParam)) - r.left, static_cast<short>(HIWORD(lParam)) - r.top};
}

void qbxUiWindowsHoster::DispatchMouseMove(DWORD flags, POINT point)
{
    // Remembered so that ScrollBy can replay the move.
    m_lastMouseFlags = flags;
    m_lastMousePoint = point;
    if (m_root) {
        // Back to the arrow before the widgets see the move, so a widget that wants another cursor
        // has to set it on each move.
        m_cursor = DefaultArrowCursor();
        const RECT& r = m_root->GetRect();
        m_root->OnMouseMove({point.x - r.left, point.y - r.top});
        RelayToTooltips(WM_MOUSEMOVE, flags, point);
        UpdateHoverTimer();
    }
    HWND parent = GetParent();
    // The parent gets the move too, shifted by this window's corner: with the corner at (20, 30),
    // a move at (5, 5) arrives as (25, 35). While this window holds the capture, the move stays
    // here.
    if (parent && ::GetCapture() != m_hWnd) {
        RECT wr;
        GetWindowRect(&wr);
        POINT origin{wr.left, wr.top};
        ::ScreenToClient(parent, &origin);
        ::SendMessageW(parent, WM_MOUSEMOVE, flags, MAKELPARAM(point.x + origin.x, point.y + origin.y));
    }
}

// Follows the hover path down from the root and returns the first hot button on it. The IsKindOf
// test is what makes the static_cast valid.
const qbxUiButtonWindow* qbxUiWindowsHoster::HotButton() const
{
    for (qbxUiWindow* w = m_root; w; w = w->GetHoverChild()) {
        if (!w->IsKindOf("qbxUiButtonWindow"))
            continue;
        const auto* button = static_cast<const qbxUiButtonWindow*>(w);
        if (button->IsHot())
            return button;
    }
    return nullptr;
}

HWND qbxUiWindowsHoster::HotButtonTooltip() const
{
    const qbxUiButtonWindow* button = HotButton();
    return button ? button->GetTooltipWindow() : nullptr;
}

// Runs the timer only while a button is hot. If SetTimer fails, the flag stays false and the next
// call tries again.
void qbxUiWindowsHoster::UpdateHoverTimer()
{
    if (!m_hWnd)
        return;
    const bool wanted = HotButton() != nullptr;
    if (wanted == m_hoverTimerRunning)
        return;
    if (wanted)
        m_hoverTimerRunning = SetTimer(kHoverTimerId, kHoverTimerMs) != 0;
    else {
        KillTimer(kHoverTimerId);
        m_hoverTimerRunning = false;
    }
}

// The tooltip that got the previous event is first told that the mouse has left, if another button
// or none is hot now; then the current tooltip gets the event. The old one is tested with IsWindow
// because it may have been destroyed since.
void qbxUiWindowsHoster::RelayToTooltips(UINT message, WPARAM wParam, POINT point)
{
    MSG msg{};
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = MAKELPARAM(point.x, point.y);
    msg.time = ::GetMessageTime();
    ::GetCursorPos(&msg.pt);
    HWND current = HotButtonTooltip();
    if (m_relayTooltip && m_relayTooltip != current && ::IsWindow(m_relayTooltip)) {
        // The buttons' tools are the host window itself; a move reported for
        // the parent is off every tool.
        MSG off = msg;
        off.hwnd = GetParent();
        off.message = WM_MOUSEMOVE;
        ::SendMessageW(m_relayTooltip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&off));
    }
    m_relayTooltip = current;
    if (current) {
        msg.hwnd = m_hWnd;
        ::SendMessageW(current, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&msg));
    }
}

LRESULT qbxUiWindowsHoster::OnLButtonDown(UINT, WPARAM wParam, LPARAM lParam, BOOL&)
{
    // A click gives the list the keyboard, as a list control takes it (an
    // in-place edit opened by the click takes it on from there).
    if (::GetFocus() != m_hWnd)
        ::SetFocus(m_hWnd);
    if (m_root) {
        m_root->OnLButtonDown(ToRoot(lParam));
        RelayToTooltips(WM_LBUTTONDOWN, wParam, {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))});
        UpdateHoverTimer();
    }
    return 0;
}

LRESULT qbxUiWindowsHoster::OnLButtonUp(UINT, WPARAM wParam, LPARAM lParam, BOOL&)
{
    if (m_root) {
        m_root->OnLButtonUp(ToRoot(lParam));
        RelayToTooltips(WM_LBUTTONUP, wParam, {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))});
        // The click may have changed which button is hot.
        UpdateHoverTimer();
    }
    return 0;
}

LRESULT qbxUiWindowsHoster::OnMouseMove(UINT, WPARAM wParam, LPARAM lParam, BOOL&)
{
    DispatchMouseMove(static_cast<DWORD>(wParam),
                      {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))});
    return 0;
}

LRESULT qbxUiWindowsHoster::OnSize(UINT, WPARAM, LPARAM lParam, BOOL&)
{
    // At height 0, as when the window is minimised, the last layout is kept.
    if (m_root && HIWORD(lParam) > 0)
        Relayout();
    return 0;
}

LRESULT qbxUiWindowsHoster::OnKillFocus(UINT, WPARAM, LPARAM, BOOL&)
{
    if (m_root)
        m_root->OnKillFocus();
    // After the root, because its OnKillFocus may end the hover that keeps the timer running.
    UpdateHoverTimer();
    return 0;
}

LRESULT qbxUiWindowsHoster::OnTimer(UINT, WPARAM, LPARAM, BOOL&)
{
    if (m_root)
        m_root->OnHoverTimer();
    // The tick may have ended the hot state; the timer then stops itself here.
    UpdateHoverTimer();
    return 0;
}

LRESULT qbxUiWindowsHoster::OnCreate(UINT, WPARAM, LPARAM, BOOL&)
{
    return 0;
}

LRESULT qbxUiWindowsHoster::OnDestroy(UINT, WPARAM, LPARAM, BOOL&)
{
    KillTimer(kHoverTimerId);
    // Without this reset, UpdateHoverTimer would take the timer as running in a window created
    // later and not start it.
    m_hoverTimerRunning = false;
    return 0;
}

LRESULT qbxUiWindowsHoster::OnEnterIdle(UINT, WPARAM, LPARAM, BOOL&)
{
    return 0;
}

LRESULT qbxUiWindowsHoster::OnRButtonDown(UINT, WPARAM wParam, LPARAM lParam, BOOL&)
{
    if (m_root) {
        // Before the call: a context menu may open from it.
        RelayToTooltips(WM_RBUTTONDOWN, wParam, {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))});
        m_root->OnRButtonDown(ToRoot(lParam));
    }
    return 0;
}

LRESULT qbxUiWindowsHoster::OnPaint(UINT, WPARAM, LPARAM, BOOL&)
{
    PAINTSTRUCT ps;
    // Called even when there is nothing to draw: BeginPaint validates the window, and without it
    // WM_PAINT would keep coming.
    HDC dc = ::BeginPaint(m_hWnd, &ps);
    RECT client;
    GetClientRect(&client);
    RECT area;
    if (m_root && dc && ::IntersectRect(&area, &ps.rcPaint, &client)) {
        // Only the invalid part: a refresh that changed one label repaints
        // that label's rectangle, and widgets outside it are skipped.
        qbxRenderer renderer;
        if (HDC memory = renderer.Begin(dc, area)) {
            // A fresh compatible bitmap is black; start from the window colour.
            ::FillRect(memory, &area, ::GetSysColorBrush(COLOR_WINDOW));
            m_root->Paint(memory);
            renderer.Flush();
        }
    }
    ::EndPaint(m_hWnd, &ps);
    return 0;
}

LRESULT qbxUiWindowsHoster::OnCommand(UINT, WPARAM wParam, LPARAM lParam, BOOL&)
{
    // Only commands of widgets still in the tree go on: the widget may have
    // been removed after it posted.
    if (!FindWidget(lParam))
        return 0;
    // lParam holds the widget's id, where a standard control would put its window handle; the
    // parent gets it unchanged.
    return ::SendMessageW(GetParent(), WM_COMMAND, wParam, lParam);
}

int qbxUiWindowsHoster::ThumbPosition(WORD low, const SCROLLINFO& si)
{
    // The message carries 16 bits of the position: a list of a thousand rows
    // is taller. Of the positions with these low bits, the one in range
    // nearest the thumb the bar is tracking.
    if (si.nMax <= 0xFFFF)
        return low;
    // The high part comes from nTrackPos, the low part from the message. If nTrackPos is 65530 and
    // low is 4, base is 4; with nMax 100000 the candidate 65540 is in range and only 10 away, so
    // it wins.
    const int base = si.nTrackPos - (si.nTrackPos & 0xFFFF) + low;
    int best = base;
    for (const int candidate : {base - 0x10000, base + 0x10000}) {
        const bool inRange = candidate >= si.nMin && candidate <= si.nMax;
        const bool bestInRange = best >= si.nMin && best <= si.nMax;
        if (inRange && (!bestInRange || std::abs(candidate - si.nTrackPos) < std::abs(best - si.nTrackPos)))
            best = candidate;
    }
    return best;
}

LRESULT qbxUiWindowsHoster::OnVScroll(UINT, WPARAM wParam, LPARAM, BOOL&)
{
    SCROLLINFO si{};
    si.cbSize = sizeof(si);
    si.fMask = SIF_ALL;
    ::GetScrollInfo(m_hWnd, SB_VERT, &si);
    const int page = static_cast<int>(si.nPage);
    switch (LOWORD(wParam)) {
    case SB_LINEUP:
        ScrollBy(-16);
        break;
    case SB_LINEDOWN:
        ScrollBy(16);
        break;
    case SB_PAGEUP:
        // Less than a full page, so that some of the old view stays visible: a page of 305 moves
        // by 30 * 8 = 240.
        ScrollBy(-(page / 10) * 8);
        break;
    case SB_PAGEDOWN:
        ScrollBy((page / 10) * 8);
        break;
    case SB_THUMBTRACK:
        // ScrollBy takes a distance, so the current position is subtracted.
        ScrollBy(ThumbPosition(HIWORD(wParam), si) - si.nPos);
        break;
    // The end of a thumb drag needs nothing more, as tracking has already scrolled there.
    default:
        break;
    }
    return 0;
}

LRESULT qbxUiWindowsHoster::OnMouseWheel(UINT, WPARAM wParam, LPARAM, BOOL&)
{
    // The low word holds the keys and buttons held down; with Ctrl or Shift pressed the wheel does
    // not scroll.
    if (LOWORD(wParam) == 0) {
        // Turning towards the user is negative: -240 is -2 notches, which scrolls down by 32
        // pixels.
        const int notches = static_cast<short>(HIWORD(wParam)) / WHEEL_DELTA;
        if (notches != 0)
            ScrollBy(-notches * 16);
    }
    return 0;
}

// OnPaint fills the background in memory before the widgets draw; erasing on screen first would
// flicker.
LRESULT qbxUiWindowsHoster::OnEraseBackground(UINT, WPARAM, LPARAM, BOOL&)
{
    return 0;
}

LRESULT qbxUiWindowsHoster::OnSetCursor(UINT, WPARAM, LPARAM lParam, BOOL& handled)
{
    // The scroll bar and borders keep their own cursors.
    if (LOWORD(lParam) != HTCLIENT || !m_cursor) {
        handled = FALSE;
        return 0;
    }
    ::SetCursor(m_cursor);
    // Ends the processing, so that default handling does not put the class cursor back.
    return TRUE;
}

LRESULT qbxUiWindowsHoster::OnDropFiles(UINT, WPARAM wParam, LPARAM lParam, BOOL&)
{
    // The drop handle in wParam is not released here; that falls to the parent's handler.
    return ::SendMessageW(GetParent(), WM_DROPFILES, wParam, lParam);
}

LRESULT qbxUiWindowsHoster::OnKeyDown(UINT, WPARAM wParam, LPARAM, BOOL& handled)
{
    // A key the tree did not take is left to default handling.
    if (!m_root || !m_root->OnKeyDown(static_cast<UINT>(wParam)))
        handled = FALSE;
    return 0;
}

LRESULT qbxUiWindowsHoster::OnGetDlgCode(UINT, WPARAM, LPARAM, BOOL&)
{
    // Without this, a dialog would use the arrow keys to move the focus, and OnKeyDown would not
    // see them.
    return DLGC_WANTARROWS;
}

LRESULT qbxUiWindowsHoster::OnSetFont(UINT, WPARAM wParam, LPARAM lParam, BOOL&)
{
    // The handle is only kept, for OnGetFont to report; the font is not deleted here.
    m_font = reinterpret_cast<HFONT>(wParam);
    if (LOWORD(lParam))
        ::InvalidateRect(m_hWnd, nullptr, FALSE);
    return 0;
}

LRESULT qbxUiWindowsHoster::OnGetFont(UINT, WPARAM, LPARAM, BOOL&)
{
    return reinterpret_cast<LRESULT>(m_font);
}
