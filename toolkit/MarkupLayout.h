#pragma once
// Lays parsed markup runs out on one line, left to right, cutting with "..."
// where they do not fit; hit-tests a point against the pieces. Text is
// measured through IMarkupMeasurer so that layout runs without a DC.
#include <string>
#include <vector>
#include <windows.h>

#include "toolkit/MarkupParser.h"

class IMarkupMeasurer {
public:
    virtual ~IMarkupMeasurer() = default;
    // The run whose style the following measurements use.
    virtual void BeginRun(int runIndex, const MarkupStyle& style) = 0;
    virtual SIZE Measure(const wchar_t* text, int length) = 0;
};

struct MarkupPiece {
    int runIndex = 0;
    std::wstring text;
    RECT drawBox{};  // the box the text is drawn in (single line, centred vertically)
    RECT rect{};     // the piece itself, filled when highlighted
    bool highlight = false;
};

class MarkupLayout {
public:
    static constexpr const wchar_t* kEllipsis = L"...";

    explicit MarkupLayout(IMarkupMeasurer& measurer) : m_measurer(measurer) {}

    // box in: the space; out: the bounds of what was laid out. runLimit may be
    // lowered when the dots need room in an earlier run. Returns the link id
    // under point (0 when none or no point).
    int Layout(const std::vector<MarkupRun>& runs, RECT* box, int* runLimit, const POINT* point, int hotLink,
               bool measureOnly);
    const std::vector<MarkupPiece>& Pieces() const { return m_pieces; }

private:
    void Place(int runIndex, const std::wstring& text, int width, int height, bool highlight);
    bool Hits(int width, int height) const;

    IMarkupMeasurer& m_measurer;
    std::vector<MarkupPiece> m_pieces;
    RECT m_box{};
    RECT m_bounds{};
    const POINT* m_point = nullptr;
};
