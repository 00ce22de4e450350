#include "toolkit/MarkupText.h"

#include <map>

#include "toolkit/MarkupLayout.h"
#include "toolkit/MarkupParser.h"

namespace {

constexpr COLORREF kHighlight = 0x00FFFF;
constexpr UINT kDrawFlags = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX;

// Measures with one font per run, created on first use and kept for drawing.
class GdiMarkupMeasurer : public IMarkupMeasurer {
public:
    explicit GdiMarkupMeasurer(HDC dc) : m_dc(dc), m_original(::GetCurrentObject(dc, OBJ_FONT)) {}
    ~GdiMarkupMeasurer() override
    {
        ::SelectObject(m_dc, m_original);
        for (auto& entry : m_fonts) {
            if (entry.second)
                ::DeleteObject(entry.second);
        }
    }

    void BeginRun(int runIndex, const MarkupStyle& style) override
    {
        auto it = m_fonts.find(runIndex);
        if (it == m_fonts.end())
            it = m_fonts.emplace(runIndex, ::CreateFontIndirectW(&style.font)).first;
        // A font that cannot be made leaves the DC's font in use.
        ::SelectObject(m_dc, it->second ? static_cast<HGDIOBJ>(it->second) : m_original);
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
    std::map<int, HFONT> m_fonts;
};

} // namespace

int DrawMarkupText(HDC dc, RECT* box, const wchar_t* text, COLORREF colour, const LOGFONTW& font, int* runLimit,
                   bool measureOnly, const POINT* point, int hotLink)
{
    const std::vector<MarkupRun> runs = MarkupParser::Parse(text ? text : L"", colour, font);
    GdiMarkupMeasurer measurer(dc);
    MarkupLayout layout(measurer);
    const int oldMode = ::SetBkMode(dc, TRANSPARENT);
    const int hit = layout.Layout(runs, box, runLimit, point, hotLink, measureOnly);
    if (!measureOnly) {
        const COLORREF oldText = ::GetTextColor(dc);
        for (const MarkupPiece& piece : layout.Pieces()) {
            const MarkupRun& run = runs[static_cast<size_t>(piece.runIndex)];
            measurer.BeginRun(piece.runIndex, run.style);
            ::SetTextColor(dc, run.style.colour);
            if (piece.highlight) {
                const COLORREF oldBack = ::SetBkColor(dc, kHighlight);
                ::ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &piece.rect, nullptr, 0, nullptr);
                ::SetBkColor(dc, oldBack);
            }
            RECT drawBox = piece.drawBox;
            ::DrawTextW(dc, piece.text.c_str(), static_cast<int>(piece.text.size()), &drawBox, kDrawFlags);
        }
        ::SetTextColor(dc, oldText);
    }
    ::SetBkMode(dc, oldMode);
    return hit;
}
