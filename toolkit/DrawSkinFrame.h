#pragma once
// Draws one frame of a vertical strip into target: at the strip's exact size
// transparently (the strip's top-left colour is the key), otherwise opaque,
// stretched by tiling caps, 8-pixel tiles and bands. frameHeight 0 means the
// whole strip.
#include <windows.h>

void DrawSkinFrame(HDC target, HBITMAP strip, const RECT& rect, int sourceY, int frameHeight);
