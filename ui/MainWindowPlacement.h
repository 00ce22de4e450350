#pragma once
// The main window's placement and docking as functions of rectangles, so
// that they can be checked without a desktop.
#include <windows.h>

constexpr int kDockDistance = 15;

// R moved into the work area W: no wider or taller than W, then shifted
// right, down, left, up in that order.
RECT ClampRectToWorkArea(RECT rect, const RECT& workArea);
// The work area of the monitor nearest to rect.
RECT WorkAreaNearest(const RECT& rect);
// The first-start rectangle: the normal rectangle moved so that its right
// and bottom edges lie on the work area's.
RECT PlaceBottomRight(const RECT& normal, const RECT& workArea);
// WM_SIZING: the dragged edges (WMSZ_LEFT .. WMSZ_BOTTOMRIGHT) that lie
// within kDockDistance of W's edges are set onto them.
RECT SnapSizingRect(RECT rect, int sizingEdge, const RECT& workArea);
// WM_WINDOWPOSCHANGING: the position of a width x height window snapped to
// W's left, top, right and bottom edges, in that order.
POINT SnapWindowPosition(POINT position, int width, int height, const RECT& workArea);
