#pragma once
// DrawMarkupText: parses, lays out and (unless measureOnly) draws a line of
// label markup on a DC with GDI fonts. Returns the link id under point.
#include <windows.h>

int DrawMarkupText(HDC dc, RECT* box, const wchar_t* text, COLORREF colour, const LOGFONTW& font, int* runLimit,
                   bool measureOnly, const POINT* point, int hotLink);
