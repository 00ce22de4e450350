#pragma once
// DrawMarkupText: parses, lays out and (unless measureOnly) draws a line of
// label markup on a DC with GDI fonts. Returns the link id under point.
#include <windows.h>

#include <vector>

#include "toolkit/MarkupLayout.h"

// A line laid out once and drawn many times: its runs and the pieces placed
// in measure mode, relative to the box it was laid out in.
struct TMarkupLine {
    std::vector<MarkupRun> runs;
    std::vector<MarkupPiece> pieces;
};

// Lays text out in box (measure mode, as DrawMarkupText) into line.
void LayoutMarkupLine(HDC dc, RECT box, const wchar_t* text, COLORREF colour, const LOGFONTW& font, int* runLimit,
                      TMarkupLine& line);
// Draws a laid-out line moved by offset; pieces of hotLink highlighted.
void DrawMarkupLine(HDC dc, const TMarkupLine& line, POINT offset, int hotLink);
// The GDI font of a LOGFONT, made once per process and kept: the labels of
// a list use a handful of fonts, and making them at every paint is slow.
HFONT GetMarkupFont(const LOGFONTW& font);

int DrawMarkupText(HDC dc, RECT* box, const wchar_t* text, COLORREF colour, const LOGFONTW& font, int* runLimit,
                   bool measureOnly, const POINT* point, int hotLink);
