/*
 * Centres a window in two steps: CenterWindowOn picks the rectangle to centre on and the one to
 * stay inside, and ComputeCenteredPosition turns them into a corner. Size, z-order and activation
 * stay as they were.
 */
#include "ui/MultiMonitorSystemWindow.h"

POINT ComputeCenteredPosition(int w, int h, const RECT& centre, const RECT& area)
{
    int x = (centre.left + centre.right) / 2 - w / 2;
    int y = (centre.top + centre.bottom) / 2 - h / 2;
    // The near edge is tested first and wins for an oversized window: width 1200 centred in 0 to
    // 1000 gives -100, then 0, and runs over the right edge.
    if (x < area.left)
        x = area.left;
    else if (x + w > area.right)
        x = area.right - w;
    if (y < area.top)
        y = area.top;
    else if (y + h > area.bottom)
        y = area.bottom - h;
    return POINT{x, y};
}

void CenterWindowOn(HWND window, HWND centerOn)
{
    if (!::IsWindow(window))
        return;
    const LONG_PTR style = ::GetWindowLongPtrW(window, GWL_STYLE);
    const bool child = (style & WS_CHILD) != 0;
    if (!centerOn)
        centerOn = child ? ::GetParent(window) : ::GetWindow(window, GW_OWNER);

    RECT own;
    ::GetWindowRect(window, &own);
    const int w = own.right - own.left;
    const int h = own.bottom - own.top;
    RECT area{};
    RECT centre{};
    // A child is placed in its parent's client coordinates, so both rectangles are brought into
    // those; a top-level window uses screen coordinates.
    if (child) {
        HWND parent = ::GetParent(window);
        ::GetClientRect(parent, &area);
        if (centerOn && ::IsWindow(centerOn)) {
            ::GetClientRect(centerOn, &centre);
            ::MapWindowPoints(centerOn, parent, reinterpret_cast<POINT*>(&centre), 2);
        } else {
            centre = area;
        }
    } else {
        POINT cursor{};
        ::GetCursorPos(&cursor);
        MONITORINFO info{};
        info.cbSize = sizeof(info);
        ::GetMonitorInfoW(::MonitorFromPoint(cursor, MONITOR_DEFAULTTOPRIMARY), &info);
        area = info.rcWork;
        centre = info.rcWork;
    }
    const POINT at = ComputeCenteredPosition(w, h, centre, area);
    ::SetWindowPos(window, nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}
