/*
 * Copies one frame of a bitmap strip onto a device context. DrawSkinFrame checks the arguments,
 * selects the strip into a memory DC and picks the way by size: TransparentBlit for an unscaled
 * frame, StretchedBlit for a larger one. StretchedBlit builds the picture off screen from bands
 * made by ComposeBand, then copies it to the target in one go. A failed check or GDI allocation
 * leaves the target as it was, and the caller is not told.
 */
#include "toolkit/DrawSkinFrame.h"

#include <algorithm>

namespace {

constexpr int kTileWidth = 8;
// Frames lower than this have no room for the top, middle and bottom bands.
constexpr int kMinBandedHeight = 15;

// Draws with XOR, AND, XOR. The key is read at row 0 of the strip, so every frame shares it
// whatever sourceY is. In the one-bit mask key pixels become 1 and others 0. A key pixel of the
// target is XORed twice with the same source and so comes back unchanged; any other is blackened
// by the AND, and the last XOR leaves the source colour.
void TransparentBlit(HDC target, HDC source, const RECT& rect, int sourceY)
{
    const int w = rect.right - rect.left;
    const int h = rect.bottom - rect.top;
    const COLORREF key = ::GetPixel(source, 0, 0);
    HDC maskDC = ::CreateCompatibleDC(target);
    HBITMAP mask = ::CreateBitmap(w, h, 1, 1, nullptr);
    if (!maskDC || !mask) {
        if (mask)
            ::DeleteObject(mask);
        if (maskDC)
            ::DeleteDC(maskDC);
        return;
    }
    HGDIOBJ oldMask = ::SelectObject(maskDC, mask);
    const COLORREF oldSourceBack = ::SetBkColor(source, key);
    ::BitBlt(maskDC, 0, 0, w, h, source, 0, sourceY, SRCCOPY);
    ::SetBkColor(source, oldSourceBack);

    // GDI expands a one-bit source with the target's text colour for 0 and its background colour
    // for 1; the AND needs black and white here.
    const COLORREF oldText = ::SetTextColor(target, RGB(0, 0, 0));
    const COLORREF oldBack = ::SetBkColor(target, RGB(255, 255, 255));
    const int oldMode = ::GetBkMode(target);
    ::BitBlt(target, rect.left, rect.top, w, h, source, 0, sourceY, SRCINVERT);
    ::BitBlt(target, rect.left, rect.top, w, h, maskDC, 0, 0, SRCAND);
    ::BitBlt(target, rect.left, rect.top, w, h, source, 0, sourceY, SRCINVERT);
    ::SetTextColor(target, oldText);
    ::SetBkColor(target, oldBack);
    ::SetBkMode(target, oldMode);

    ::SelectObject(maskDC, oldMask);
    ::DeleteObject(mask);
    ::DeleteDC(maskDC);
}

// One band of rows: left cap, tiles, right cap.
void ComposeBand(HDC dst, HDC src, int width, int bw, int dstY, int srcY, int rows)
{
    if (rows <= 0)
        return;
    const int cap = bw / 2;
    // Strips narrower than a tile give a narrower tile from their middle.
    const int tile = std::min(kTileWidth, bw);
    const int tileX = (bw - tile) / 2;
    ::BitBlt(dst, 0, dstY, cap, rows, src, 0, srcY, SRCCOPY);
    // The last tile may run into the right cap's place, so that cap is drawn afterwards. With bw
    // 20 and width 50 the tiles start at 10, 18, 26 and 34; the last one ends at 41 and the cap
    // covers it from 40.
    for (int x = cap; x < width - cap; x += tile)
        ::BitBlt(dst, x, dstY, tile, rows, src, tileX, srcY, SRCCOPY);
    ::BitBlt(dst, width - cap, dstY, cap, rows, src, cap, srcY, SRCCOPY);
}

void StretchedBlit(HDC target, HDC source, const RECT& rect, int bw, int sourceY, int fh)
{
    const int w = rect.right - rect.left;
    const int h = rect.bottom - rect.top;
    HDC off = ::CreateCompatibleDC(target);
    HBITMAP bitmap = ::CreateCompatibleBitmap(target, w, h);
    if (!off || !bitmap) {
        if (bitmap)
            ::DeleteObject(bitmap);
        if (off)
            ::DeleteDC(off);
        return;
    }
    HGDIOBJ old = ::SelectObject(off, bitmap);

    if (h == fh) {
        ComposeBand(off, source, w, bw, 0, sourceY, fh);
    } else if (fh >= kMinBandedHeight) {
        // With fh 20 and h 50, t is 14: rows 0-13 go on top, rows 14-17 repeat from y 18 on, and
        // the last two rows go to y 48. The final repeat fills 46-49, so the bottom band must
        // follow it.
        const int t = fh / 2 + 4;
        ComposeBand(off, source, w, bw, 0, sourceY, t);
        ComposeBand(off, source, w, bw, t, sourceY + t, 4);
        for (int y = t + 4; y < h - fh + t + 4; y += 4)
            ::BitBlt(off, 0, y, w, 4, off, 0, t, SRCCOPY);
        ComposeBand(off, source, w, bw, h - fh + t + 4, sourceY + t + 4, fh - t - 4);
    } else {
        // Low frames: top half, the middle row repeated, bottom half; every
        // row read lies inside the frame.
        const int t = fh / 2;
        const int bottom = fh - t - 1;
        ComposeBand(off, source, w, bw, 0, sourceY, t);
        ComposeBand(off, source, w, bw, t, sourceY + t, 1);
        for (int y = t + 1; y < h - bottom; ++y)
            ::BitBlt(off, 0, y, w, 1, off, 0, t, SRCCOPY);
        ComposeBand(off, source, w, bw, h - bottom, sourceY + t + 1, bottom);
    }

    ::BitBlt(target, rect.left, rect.top, w, h, off, 0, 0, SRCCOPY);
    ::SelectObject(off, old);
    ::DeleteObject(bitmap);
    ::DeleteDC(off);
}

} // namespace

void DrawSkinFrame(HDC target, HBITMAP strip, const RECT& rect, int sourceY, int frameHeight)
{
    if (!target || !strip)
        return;
    BITMAP info{};
    if (!::GetObjectW(strip, sizeof(info), &info))
        return;
    const int bw = info.bmWidth;
    const int fh = frameHeight != 0 ? frameHeight : info.bmHeight;
    const int w = rect.right - rect.left;
    const int h = rect.bottom - rect.top;
    if (bw <= 0 || fh <= 0 || sourceY < 0 || sourceY + fh > info.bmHeight)
        return;

    HDC source = ::CreateCompatibleDC(target);
    if (!source)
        return;
    // A bitmap can be selected into only one DC at a time, so the caller must not have the strip
    // selected elsewhere. It is deselected below and stays the caller's.
    HGDIOBJ old = ::SelectObject(source, strip);
    if (w == bw && h == frameHeight)
        TransparentBlit(target, source, rect, sourceY);
    else if (w > 0 && h > 0 && w >= bw && h >= fh)
        StretchedBlit(target, source, rect, bw, sourceY, fh);
    ::SelectObject(source, old);
    ::DeleteDC(source);
}
