/*
 * Turns label markup into text on a DC: MarkupParser splits the string into styled runs,
 * MarkupLayout places pieces of them using the GDI measurer here, and DrawPieces paints the
 * pieces. DrawMarkupText goes through these steps in one call, while LayoutMarkupLine stores runs
 * and pieces so that DrawMarkupLine can repaint them without parsing or measuring again. Measuring
 * and drawing take their fonts from the same cache in GetMarkupFont, so sizes agree.
 */
#include "toolkit/MarkupText.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <map>

#include "toolkit/MarkupLayout.h"
#include "toolkit/MarkupParser.h"

namespace {

// A COLORREF holds blue, green and red from the high byte down, so this is full green plus full
// red: yellow.
constexpr COLORREF kHighlight = 0x00FFFF;
constexpr UINT kDrawFlags = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX;

// Measures with the cached font of each run.
class GdiMarkupMeasurer : public IMarkupMeasurer {
public:
    explicit GdiMarkupMeasurer(HDC dc) : m_dc(dc), m_original(::GetCurrentObject(dc, OBJ_FONT)) {}
    ~GdiMarkupMeasurer() override { ::SelectObject(m_dc, m_original); }

    void BeginRun(int, const MarkupStyle& style) override
    {
        // A font that cannot be made leaves the DC's font in use.
        HFONT font = GetMarkupFont(style.font);
        ::SelectObject(m_dc, font ? static_cast<HGDIOBJ>(font) : m_original);
    }

    SIZE Measure(const wchar_t* text, int length) override
    {
        RECT r{0, 0, 0, 0};
        ::DrawTextW(m_dc, text, length, &r, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
        return {r.right - r.left, r.bottom - r.top};
    }

private:
    HDC m_dc;
    HGDIOBJ m_original;
};

// Orders fonts by their raw bytes. The order itself means nothing, but it is consistent once the
// unused tail of the face name is cleared.
struct LogFontLess {
    bool operator()(const LOGFONTW& a, const LOGFONTW& b) const { return std::memcmp(&a, &b, sizeof(a)) < 0; }
};

void DrawPieces(HDC dc, const std::vector<MarkupRun>& runs, const std::vector<MarkupPiece>& pieces, POINT offset,
                int hotLink)
{
    const HGDIOBJ oldFont = ::GetCurrentObject(dc, OBJ_FONT);
    const int oldMode = ::SetBkMode(dc, TRANSPARENT);
    const COLORREF oldText = ::GetTextColor(dc);
    for (const MarkupPiece& piece : pieces) {
        const MarkupRun& run = runs[static_cast<size_t>(piece.runIndex)];
        HFONT font = GetMarkupFont(run.style.font);
        ::SelectObject(dc, font ? static_cast<HGDIOBJ>(font) : oldFont);
        ::SetTextColor(dc, run.style.colour);
        // Link id 0 stands for no link, so a hotLink of 0 must not match the runs outside links.
        if (piece.highlight || (hotLink != 0 && run.style.linkId == hotLink)) {
            RECT rect = piece.rect;
            ::OffsetRect(&rect, offset.x, offset.y);
            const COLORREF oldBack = ::SetBkColor(dc, kHighlight);
            ::ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &rect, nullptr, 0, nullptr);
            ::SetBkColor(dc, oldBack);
        }
        RECT drawBox = piece.drawBox;
        ::OffsetRect(&drawBox, offset.x, offset.y);
        ::DrawTextW(dc, piece.text.c_str(), static_cast<int>(piece.text.size()), &drawBox, kDrawFlags);
    }
    ::SetTextColor(dc, oldText);
    ::SetBkMode(dc, oldMode);
    ::SelectObject(dc, oldFont);
}

} // namespace

HFONT GetMarkupFont(const LOGFONTW& font)
{
    // User-interface thread only, like every widget. Never freed: bounded by
    // the styles in use.
    static std::map<LOGFONTW, HFONT, LogFontLess> fonts;
    LOGFONTW key{};
    key = font;
    // Bytes after the face name's end must not make two equal fonts differ.
    const size_t length = wcsnlen(key.lfFaceName, LF_FACESIZE);
    // For "Arial" the length is 5, so elements 5 to 31 become zero.
    std::fill(key.lfFaceName + std::min<size_t>(length, LF_FACESIZE), key.lfFaceName + LF_FACESIZE, L'\0');
    auto it = fonts.find(key);
    if (it == fonts.end())
        it = fonts.emplace(key, ::CreateFontIndirectW(&key)).first;
    return it->second;
}

void LayoutMarkupLine(HDC dc, RECT box, const wchar_t* text, COLORREF colour, const LOGFONTW& font, int* runLimit,
                      TMarkupLine& line)
{
    // The runs are kept with the pieces because a piece refers to its run by index; replacing one
    // without the other would break DrawPieces.
    line.runs = MarkupParser::Parse(text ? text : L"", colour, font);
    GdiMarkupMeasurer measurer(dc);
    MarkupLayout layout(measurer);
    layout.Layout(line.runs, &box, runLimit, nullptr, 0, true);
    line.pieces = layout.Pieces();
}

void DrawMarkupLine(HDC dc, const TMarkupLine& line, POINT offset, int hotLink)
{
    DrawPieces(dc, line.runs, line.pieces, offset, hotLink);
}

int DrawMarkupText(HDC dc, RECT* box, const wchar_t* text, COLORREF colour, const LOGFONTW& font, int* runLimit,
                   bool measureOnly, const POINT* point, int hotLink)
{
    const std::vector<MarkupRun> runs = MarkupParser::Parse(text ? text : L"", colour, font);
    int hit;
    std::vector<MarkupPiece> pieces;
    {
        // The inner block ends the measurer's life before drawing: its destructor puts the DC's
        // font back, and DrawPieces takes the font it finds as fallback and as the one to restore.
        GdiMarkupMeasurer measurer(dc);
        MarkupLayout layout(measurer);
        hit = layout.Layout(runs, box, runLimit, point, hotLink, measureOnly);
        pieces = layout.Pieces();
    }
    // Layout was already given hotLink, so the highlight flag of a piece decides here and
    // DrawPieces gets 0.
    if (!measureOnly)
        DrawPieces(dc, runs, pieces, {0, 0}, 0);
    return hit;
}
