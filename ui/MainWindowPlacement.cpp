/*
 * Fits, docks and snaps window rectangles against a monitor's work area. All but WorkAreaNearest
 * are plain arithmetic on their arguments; that one asks the system for the work area the others
 * are given. Rectangles and points are taken by value or const reference, so the caller has to use
 * the result.
 */
#include "ui/MainWindowPlacement.h"

#include <cstdlib>

namespace {

// Both ends count: with an edge at 1000, values from 985 to 1015 are near.
bool Near(LONG value, LONG edge)
{
    return edge - kDockDistance <= value && value <= edge + kDockDistance;
}

} // namespace

RECT ClampRectToWorkArea(RECT r, const RECT& w)
{
    // Cutting the size first lets the shifts below work: a rectangle that fits cannot be pushed
    // out on one side by being pulled in on the other. In a work area 0 to 1000, 900 to 1200
    // becomes 700 to 1000.
    if (r.right - r.left > w.right - w.left) {
        r.left = w.left;
        r.right = w.right;
    }
    if (r.bottom - r.top > w.bottom - w.top) {
        r.top = w.top;
        r.bottom = w.bottom;
    }
    if (r.left < w.left)
        ::OffsetRect(&r, w.left - r.left, 0);
    if (r.top < w.top)
        ::OffsetRect(&r, 0, w.top - r.top);
    if (r.right > w.right)
        ::OffsetRect(&r, w.right - r.right, 0);
    if (r.bottom > w.bottom)
        ::OffsetRect(&r, 0, w.bottom - r.bottom);
    return r;
}

RECT PlaceBottomRight(const RECT& normal, const RECT& w)
{
    RECT r = normal;
    ::OffsetRect(&r, w.right - normal.right, w.bottom - normal.bottom);
    return r;
}

RECT SnapSizingRect(RECT r, int edge, const RECT& w)
{
    if (edge < WMSZ_LEFT || edge > WMSZ_BOTTOMRIGHT)
        return r;
    const bool left = edge == WMSZ_LEFT || edge == WMSZ_TOPLEFT || edge == WMSZ_BOTTOMLEFT;
    const bool top = edge == WMSZ_TOP || edge == WMSZ_TOPLEFT || edge == WMSZ_TOPRIGHT;
    const bool right = edge == WMSZ_RIGHT || edge == WMSZ_TOPRIGHT || edge == WMSZ_BOTTOMRIGHT;
    const bool bottom = edge == WMSZ_BOTTOM || edge == WMSZ_BOTTOMLEFT || edge == WMSZ_BOTTOMRIGHT;
    if (left && Near(r.left, w.left))
        r.left = w.left;
    if (top && Near(r.top, w.top))
        r.top = w.top;
    if (right && Near(r.right, w.right))
        r.right = w.right;
    if (bottom && Near(r.bottom, w.bottom))
        r.bottom = w.bottom;
    return r;
}

POINT SnapWindowPosition(POINT p, int width, int height, const RECT& w)
{
    if (Near(p.x, w.left))
        p.x = w.left;
    if (Near(p.y, w.top))
        p.y = w.top;
    // Tested with the x already snapped to the left, so the right edge wins when both are near:
    // width 990 in 0 to 1000 at x 4 goes to 0, then to 10.
    if (Near(p.x + width, w.right))
        p.x = w.right - width;
    if (Near(p.y + height, w.bottom))
        p.y = w.bottom - height;
    return p;
}

RECT WorkAreaNearest(const RECT& rect)
{
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    HMONITOR monitor = ::MonitorFromRect(&rect, MONITOR_DEFAULTTONEAREST);
    if (monitor && ::GetMonitorInfoW(monitor, &info))
        return info.rcWork;
    // Without monitor data the primary monitor's work area serves.
    RECT work{};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    return work;
}
