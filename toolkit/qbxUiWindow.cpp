/*
 * Links widgets into a tree and routes input, painting and repaint requests through it.
 * Left-button and move events go down from the root: each level looks for the child under the
 * point, subtracts that child's origin and calls the same method on it, while m_hoverChild records
 * the path the mouse is on. Repaint requests take the opposite way: GetRectInHoster climbs to the
 * root to find the place in the host's window, and that rectangle is invalidated there. A later
 * paint message comes back down through Paint, which skips children outside the invalid area.
 */
#include "toolkit/qbxUiWindow.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "toolkit/qbxUiWindowsHoster.h"

namespace {

// 64 bits on Win64: counting never wraps in a process' life.
std::atomic<qbxUiWindow::WidgetId> g_lastWidgetId{0};

} // namespace

// The counter is raised before it is read, so the first id is 1 and 0 stays free to mean no
// widget.
qbxUiWindow::qbxUiWindow() : m_widgetId(++g_lastWidgetId) {}

qbxUiWindow::~qbxUiWindow()
{
    m_validity = 0;
    if (m_parent)
        m_parent->RemoveChild(this);
    for (qbxUiWindow* child : m_children) {
        // SetParent changes a child's pointer without touching this list, so the child may name
        // another parent by now; that link is left alone.
        if (child->m_parent == this)
            child->m_parent = nullptr;
    }
    m_children.clear();
    m_hoverChild = nullptr;
    // Hosted children carry m_host too; ForgetRoot does nothing unless this widget is the root.
    if (m_host)
        m_host->ForgetRoot(this);
}

// Null counts as visible, so for a root IsShown comes down to its own flag.
bool qbxUiWindow::AllAncestorsVisible(const qbxUiWindow* widget)
{
    for (; widget; widget = widget->m_parent) {
        if (!widget->m_visible)
            return false;
    }
    return true;
}

POINT qbxUiWindow::ToContent(POINT point) const
{
    // Only the root converts; its children then get points that already count from the content's
    // origin. With the vertical bar at 40, a click at y = 10 in the window is y = 50 in the
    // content.
    if (!m_parent && m_host) {
        if (HWND window = m_host->m_hWnd) {
            point.x += ::GetScrollPos(window, SB_HORZ);
            point.y += ::GetScrollPos(window, SB_VERT);
        }
    }
    return point;
}

bool qbxUiWindow::OnRButtonDown(POINT point)
{
    if (!IsShown() || !m_enabled)
        return false;
    qbxUiWindow* target = ChildFromPoint(point, true);
    if (!target)
        return false;
    target->OnRButtonDown({point.x - target->m_rect.left, point.y - target->m_rect.top});
    // The child's own answer is dropped: true means that a child was under the point.
    return true;
}

bool qbxUiWindow::IsEnabled() const
{
    return m_enabled;
}

void qbxUiWindow::Enable(bool enable)
{
    if (enable == m_enabled)
        return;
    m_enabled = enable;
    if (!enable && m_hoverChild)
        m_hoverChild->OnMouseLeave();
    Invalidate();
}

// Unlike OnMouseLeave, this keeps m_hoverChild, so the next move over the same child reaches it
// without a new OnMouseEnter.
void qbxUiWindow::CancelChildHover()
{
    if (m_hoverChild)
        m_hoverChild->OnMouseLeave();
}

// A tick travels down the hover path; widgets off that path get none.
void qbxUiWindow::OnHoverTimer()
{
    if (m_hoverChild)
        m_hoverChild->OnHoverTimer();
}

void qbxUiWindow::OnKillFocus()
{
    if (m_hoverChild)
        OnMouseLeave();
}

void qbxUiWindow::OnMouseLeave()
{
    if (qbxUiWindow* child = m_hoverChild) {
        // Cleared before the call, so that a handler that comes back to this widget finds no hover
        // left to end.
        m_hoverChild = nullptr;
        child->OnMouseLeave();
    }
}

void qbxUiWindow::OnMouseEnter() {}

// Turns one move into leave, enter and move calls. Going from child A to child B sends A
// OnMouseLeave, then B OnMouseEnter and OnMouseMove; over a gap the target is null and only the
// leave is sent.
void qbxUiWindow::OnMouseMove(POINT point)
{
    if (!IsShown() || !m_enabled)
        return;
    point = ToContent(point);
    qbxUiWindow* target = ChildFromPoint(point, true);
    if (target != m_hoverChild) {
        if (m_hoverChild)
            m_hoverChild->OnMouseLeave();
        m_hoverChild = target;
        if (target)
            target->OnMouseEnter();
    }
    // The enter handler may have removed the target from the tree.
    if (target && target == m_hoverChild)
        target->OnMouseMove({point.x - target->m_rect.left, point.y - target->m_rect.top});
}

// The release goes to the child under the point now, which need not be the one that got the press:
// no capture is kept here.
void qbxUiWindow::OnLButtonUp(POINT point)
{
    if (!IsShown() || !m_enabled)
        return;
    point = ToContent(point);
    if (qbxUiWindow* target = ChildFromPoint(point, true))
        target->OnLButtonUp({point.x - target->m_rect.left, point.y - target->m_rect.top});
}

void qbxUiWindow::OnLButtonDown(POINT point)
{
    if (!IsShown() || !m_enabled)
        return;
    point = ToContent(point);
    if (qbxUiWindow* target = ChildFromPoint(point, true))
        target->OnLButtonDown({point.x - target->m_rect.left, point.y - target->m_rect.top});
}

void qbxUiWindow::SetHoster(qbxUiWindowsHoster* host)
{
    m_host = host;
    for (qbxUiWindow* child : m_children)
        child->SetHoster(host);
}

void qbxUiWindow::Invalidate()
{
    // Nothing to repaint, and nothing to ask the window (a new row's
    // widgets are not placed yet).
    if (m_rect.right <= m_rect.left || m_rect.bottom <= m_rect.top || !IsShown())
        return;
    HWND window = GetHosterWindow();
    if (!window)
        return; // InvalidateRect(NULL) would repaint the whole desktop
    RECT rect;
    GetRectInHoster(&rect);
    // Only what is on screen: a list of a thousand rows changes rows far
    // outside the view each second.
    RECT client, visible;
    ::GetClientRect(window, &client);
    // No erase is requested, because the host's OnPaint fills the background itself.
    if (::IntersectRect(&visible, &rect, &client))
        ::InvalidateRect(window, &visible, FALSE);
}

bool qbxUiWindow::IsVisible() const
{
    return m_visible;
}

void qbxUiWindow::Show(bool visible, bool redraw)
{
    if (visible == m_visible)
        return;
    m_visible = visible;
    if (!visible && m_hoverChild) {
        qbxUiWindow* child = m_hoverChild;
        m_hoverChild = nullptr;
        child->OnMouseLeave();
    }
    // A widget just hidden cannot invalidate itself, since Invalidate returns when it is not
    // shown; the parent repaints the area instead.
    if (redraw) {
        if (visible)
            Invalidate();
        else if (m_parent)
            m_parent->Invalidate();
    }
}

qbxUiWindow* qbxUiWindow::ChildFromPoint(POINT point, bool visibleEnabledOnly)
{
    // Where children overlap, the earliest added wins. PtInRect leaves out the right and bottom
    // edges, so of two neighbours that meet at x = 50 only the right one matches 50.
    for (qbxUiWindow* child : m_children) {
        if (visibleEnabledOnly && (!child->IsVisible() || !child->IsEnabled()))
            continue;
        if (::PtInRect(&child->m_rect, point))
            return child;
    }
    return nullptr;
}

void qbxUiWindow::ReleaseDC(HDC dc)
{
    if (HWND window = GetHosterWindow())
        ::ReleaseDC(window, dc);
}

// Null without a host window, so the caller must check. A DC obtained here goes back through
// ReleaseDC while the widget still has the same host.
HDC qbxUiWindow::GetDC()
{
    HWND window = GetHosterWindow();
    return window ? ::GetDC(window) : nullptr;
}

// Sets the back pointer alone; AddChild also updates the child lists and the host.
void qbxUiWindow::SetParent(qbxUiWindow* parent)
{
    m_parent = parent;
}

void qbxUiWindow::AddChild(qbxUiWindow* child)
{
    if (!child || child == this)
        return;
    // Taken out of the earlier parent first, or both lists would hold the child and both would
    // paint it.
    if (child->m_parent && child->m_parent != this)
        child->m_parent->RemoveChild(child);
    child->SetParent(this);
    if (child->m_host != m_host)
        child->SetHoster(m_host);
    // SetHoster is virtual; this sets the host whatever an override does.
    child->m_host = m_host;
    m_children.push_back(child);
}

void qbxUiWindow::SetRect(int x, int y, int cx, int cy)
{
    // Position and size become edges: (10, 20, 30, 40) is stored as {10, 20, 40, 60}. No repaint
    // is requested here.
    m_rect = {x, y, x + cx, y + cy};
}

void qbxUiWindow::Paint(HDC dc)
{
    if (!IsShown())
        return;
    HWND window = GetHosterWindow();
    if (!window)
        return;
    const RECT area = PaintArea(dc, window);
    for (qbxUiWindow* child : m_children) {
        if (!child->IsVisible())
            continue;
        RECT r;
        child->GetRectInHoster(&r);
        // Edges that merely touch the area count as inside it.
        if (r.top <= area.bottom && r.bottom >= area.top && r.left <= area.right && r.right >= area.left)
            child->Paint(dc);
    }
}

RECT qbxUiWindow::PaintArea(HDC dc, HWND window)
{
    RECT client{};
    ::GetClientRect(window, &client);
    RECT clip, area;
    switch (::GetClipBox(dc, &clip)) {
    case NULLREGION:
        return {};
    case SIMPLEREGION:
    case COMPLEXREGION:
        return ::IntersectRect(&area, &client, &clip) ? area : RECT{};
    // The clip box could not be read: the whole client area is taken, so that no widget is left
    // out.
    default:
        return client;
    }
}

bool qbxUiWindow::OnKeyDown(UINT)
{
    return false;
}

// The end of the chain: an override compares its own name first and passes other names up to here.
bool qbxUiWindow::IsKindOf(const char* className) const
{
    if (m_validity != kValidityTag || !className)
        return false;
    return std::strcmp(className, "qbxUiWindow") == 0;
}

qbxUiWindowsHoster* qbxUiWindow::GetHoster() const
{
    for (const qbxUiWindow* w = this; w; w = w->m_parent) {
        if (w->m_host)
            return w->m_host;
    }
    return nullptr;
}

HWND qbxUiWindow::GetHosterWindow() const
{
    qbxUiWindowsHoster* host = GetHoster();
    return host ? host->m_hWnd : nullptr;
}

// The root takes off the scroll position, then each level on the way back adds its origin. A child
// at y = 30 in a root at 0, scrolled by 20, comes out at y = 10.
void qbxUiWindow::GetRectInHoster(RECT* rect) const
{
    if (m_parent) {
        m_parent->GetRectInHoster(rect);
        const int x = rect->left + m_rect.left;
        const int y = rect->top + m_rect.top;
        *rect = {x, y, x + (m_rect.right - m_rect.left), y + (m_rect.bottom - m_rect.top)};
        return;
    }
    *rect = m_rect;
    if (m_host && m_host->m_hWnd) {
        const int sx = ::GetScrollPos(m_host->m_hWnd, SB_HORZ);
        const int sy = ::GetScrollPos(m_host->m_hWnd, SB_VERT);
        ::OffsetRect(rect, -sx, -sy);
    }
}

void qbxUiWindow::RemoveChild(qbxUiWindow* child)
{
    auto it = std::find(m_children.begin(), m_children.end(), child);
    if (it != m_children.end())
        m_children.erase(it);
    // No OnMouseLeave is sent: the call may come from the child's destructor, when its derived
    // part is already gone.
    if (m_hoverChild == child)
        m_hoverChild = nullptr;
}

qbxUiWindow* qbxUiWindow::FindWidgetById(WidgetId id)
{
    if (id == 0)
        return nullptr;
    if (id == m_widgetId)
        return this;
    for (qbxUiWindow* child : m_children) {
        if (qbxUiWindow* found = child->FindWidgetById(id))
            return found;
    }
    return nullptr;
}

qbxUiWindow* FindAncestorOfKind(qbxUiWindow* widget, const char* className)
{
    if (!widget || !widget->IsKindOf("qbxUiWindow"))
        return nullptr;
    // The limit ends the walk even if the parent links form a circle.
    for (int looked = 0; widget && looked < 100; ++looked, widget = widget->GetParent()) {
        if (widget->IsKindOf(className))
            return widget;
    }
    return nullptr;
}

void GetDefaultLogFont(LOGFONTW* font)
{
    // Read once: every label and button of a thousand rows asks for it.
    static const LOGFONTW shared = [] {
        LOGFONTW fallback{};
        fallback.lfHeight = -11;
        fallback.lfWeight = 100;
        fallback.lfCharSet = DEFAULT_CHARSET;
        wcscpy(fallback.lfFaceName, L"Arial");
        LOGFONTW stock = fallback;
        // On failure the fallback is copied again, so a partly filled structure is not returned.
        if (!::GetObjectW(::GetStockObject(DEFAULT_GUI_FONT), sizeof(LOGFONTW), &stock))
            stock = fallback;
        return stock;
    }();
    *font = shared;
}
