/*
 * Draws a horizontal bar in blit passes from one shared bitmap: the head, the tiles to its right,
 * then the tiles to its left. SetBitmap measures the strip and SetPosition stores a fraction; both
 * end by invalidating, and the next Paint turns strip and fraction into pixels. Until a bitmap has
 * been found, Paint returns without drawing.
 */
#include "toolkit/qbxUiProgressWindow.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <utility>

#include "platform/AppModule.h"

namespace {

double ClampFraction(double value)
{
    // NaN compares false with both limits, so it needs its own test.
    if (std::isnan(value) || value < 0.0)
        return 0.0;
    return value > 1.0 ? 1.0 : value;
}

// By module and id (a language's resources may hold their own); a missing
// bitmap is remembered too and not looked for again.
HBITMAP SharedStrip(UINT resourceId)
{
    static std::map<std::pair<HINSTANCE, UINT>, HBITMAP> strips;
    const HINSTANCE instance = platform::AppModule().GetResourceInstance();
    auto it = strips.find({instance, resourceId});
    if (it == strips.end())
        it = strips.emplace(std::make_pair(instance, resourceId), ::LoadBitmapW(instance, MAKEINTRESOURCEW(resourceId)))
                 .first;
    return it->second;
}

} // namespace

qbxUiProgressWindow::qbxUiProgressWindow() = default;

qbxUiProgressWindow::~qbxUiProgressWindow() = default;

void qbxUiProgressWindow::SetBitmap(UINT resourceId)
{
    // Cleared first, so that a failed load does not keep the sizes of the previous strip; Paint
    // returns at size 0.
    m_segmentWidth = 0;
    m_rowHeight = 0;
    m_strip = SharedStrip(resourceId);
    BITMAP info{};
    if (m_strip && ::GetObjectW(m_strip, sizeof(info), &info)) {
        m_segmentWidth = info.bmWidth;
        m_rowHeight = info.bmHeight / 3;
    }
    Invalidate();
}

void qbxUiProgressWindow::SetPosition(double position)
{
    m_position = ClampFraction(position);
    Invalidate();
}

void qbxUiProgressWindow::Paint(HDC dc)
{
    if (!IsShown() || !m_strip || m_segmentWidth <= 0 || m_rowHeight <= 0)
        return;
    RECT r;
    GetRectInHoster(&r);
    // Everything inside r: the end lines are its first and last columns (the
    // host repaints only invalid rectangles; a column outside stays stale).
    const int L = r.left + 1;
    const int R = r.right - 1;
    const int sw = m_segmentWidth;
    const int rh = m_rowHeight;

    HDC memory = ::CreateCompatibleDC(dc);
    if (!memory)
        return;
    // GDI lets a bitmap be selected into one DC at a time, and other bars use this one, so it is
    // selected out again below.
    HGDIOBJ old = ::SelectObject(memory, m_strip);

    // The head is centred on the position. With R - L = 100 and sw = 10, position 0.5 gives d = 50
    // - 5 = 45; position 0 gives -5, so the head loses its first 5 columns and starts at L.
    int d = static_cast<int>(std::floor((R - L) * ClampFraction(m_position) + 0.5)) - sw / 2;
    int cut = 0;
    if (d < 0) {
        cut = -d;
        d = 0;
    }
    int w = sw - cut;
    if (L + d + w > R)
        w = R - L - d;
    if (w > 0)
        ::BitBlt(dc, L + d, r.top, w, rh, memory, cut, 0, SRCCOPY);

    for (int x = L + d + std::max(w, 0); x < R; x += sw)
        ::BitBlt(dc, x, r.top, std::min(sw, R - x), rh, memory, 0, rh, SRCCOPY);

    // Tiles run leftwards from the head; the last one shows only its right part, which keeps the
    // pattern joined to the head.
    for (int x = L + d; x > L; x -= sw) {
        const int m = std::min(sw, x - L);
        ::BitBlt(dc, x - m, r.top, m, rh, memory, sw - m, 2 * rh, SRCCOPY);
    }

    HPEN pen = ::CreatePen(PS_SOLID, 1, ::GetPixel(memory, 0, 0));
    HGDIOBJ oldPen = ::SelectObject(dc, pen);
    ::MoveToEx(dc, r.left, r.bottom - 2, nullptr);
    ::LineTo(dc, r.left, r.top);
    ::MoveToEx(dc, r.right - 1, r.bottom - 2, nullptr);
    ::LineTo(dc, r.right - 1, r.top);
    ::SelectObject(dc, oldPen);
    ::DeleteObject(pen);

    ::SelectObject(memory, old);
    ::DeleteDC(memory);
}

bool qbxUiProgressWindow::IsKindOf(const char* className) const
{
    if (className && std::strcmp(className, "qbxUiProgressWindow") == 0)
        return true;
    return qbxUiWindow::IsKindOf(className);
}
