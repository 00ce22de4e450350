/*
 * Shows a line of markup whose links can be clicked, or which acts as one command as a whole.
 * Changes to text, font or size just mark the layout dirty; EnsureLayout rebuilds it when
 * painting, a mouse move or GetRunLimit needs it, and Paint draws the stored line. Mouse moves
 * find the link under the cursor and keep it in m_hotLink, which Paint highlights and a button
 * release sends as the command. Links work only if AllowLink has registered their id.
 */
#include "toolkit/qbxUiLabelWindow.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <map>
#include <utility>

#include "toolkit/MarkupText.h"
#include "toolkit/qbxUiWindowsHoster.h"

qbxUiLabelWindow::qbxUiLabelWindow()
{
    GetDefaultLogFont(&m_font);
}

qbxUiLabelWindow::~qbxUiLabelWindow() = default;

void qbxUiLabelWindow::SetStyle(UINT commandId, int fontSizeDelta, COLORREF colour)
{
    m_commandId = commandId;
    m_colour = colour;
    GetDefaultLogFont(&m_font);
    // A positive delta enlarges the font whichever sign the height has: with delta 2, -11 becomes
    // -13 and 11 becomes 13.
    m_font.lfHeight = m_font.lfHeight <= 0 ? m_font.lfHeight - fontSizeDelta : m_font.lfHeight + fontSizeDelta;
    m_hotLink = 0;
    m_cachedWidth = -1;
    Remeasure();
}

void qbxUiLabelWindow::SetLogFont(const LOGFONTW& font)
{
    m_font = font;
    m_cachedWidth = -1;
    Remeasure();
    Invalidate();
}

void qbxUiLabelWindow::SetText(const wchar_t* text)
{
    m_text = text ? text : L"";
    m_cachedWidth = -1;
    Remeasure();
    Invalidate();
}

void qbxUiLabelWindow::AllowLink(UINT id)
{
    if (!IsLinkAllowed(static_cast<int>(id)))
        m_allowedLinks.push_back(id);
}

bool qbxUiLabelWindow::IsLinkAllowed(int id) const
{
    // Id 0 means no link and is refused before the cast to unsigned.
    return id > 0 && std::find(m_allowedLinks.begin(), m_allowedLinks.end(), static_cast<UINT>(id)) != m_allowedLinks.end();
}

// Looks in the label's own cached width, then in the map shared by the labels, and measures last.
// Without a DC it returns -1 and stores nothing, so a later call tries again.
int qbxUiLabelWindow::GetTextWidth()
{
    if (m_cachedWidth != -1)
        return m_cachedWidth;
    // Ten thousand rows hold the same option texts: each text and font is
    // measured once (the width does not depend on the colour).
    static std::map<std::pair<std::wstring, std::wstring>, int> widths;
    LOGFONTW font = m_font;
    const size_t face = wcsnlen(font.lfFaceName, LF_FACESIZE);
    // The key compares the whole structure, so leftovers behind the face name would make equal
    // fonts miss each other.
    std::fill(font.lfFaceName + face, font.lfFaceName + LF_FACESIZE, L'\0');
    std::pair<std::wstring, std::wstring> key{
        m_text, std::wstring(reinterpret_cast<const wchar_t*>(&font), sizeof(font) / sizeof(wchar_t))};
    if (auto it = widths.find(key); it != widths.end())
        return m_cachedWidth = it->second;
    HDC dc = GetDC();
    if (!dc)
        return -1;
    // A large box leaves room for the text at its natural width. As its left edge is 0, the right
    // edge after measuring is the width.
    RECT box{0, 0, 10000, 10000};
    int limit = -1;
    DrawMarkupText(dc, &box, m_text.c_str(), m_colour, m_font, &limit, true, nullptr, 0);
    ReleaseDC(dc);
    m_cachedWidth = box.right;
    // Emptying the map at 4096 entries bounds its memory; the texts still in use are simply
    // measured again.
    if (widths.size() >= 4096)
        widths.clear();
    widths.emplace(std::move(key), m_cachedWidth);
    return m_cachedWidth;
}

void qbxUiLabelWindow::SetRect(int x, int y, int cx, int cy)
{
    // Compared before the base call, while m_rect still holds the old size.
    const bool resized = cx != m_rect.right - m_rect.left || cy != m_rect.bottom - m_rect.top;
    qbxUiWindow::SetRect(x, y, cx, cy);
    // The layout is relative to the label: a move alone keeps it.
    if (resized)
        Remeasure();
}

void qbxUiLabelWindow::Remeasure()
{
    m_layoutDirty = true;
}

int qbxUiLabelWindow::GetRunLimit()
{
    EnsureLayout(nullptr);
    return m_runLimit;
}

// Settles the run limit first and then builds m_line with it. A DC passed in stays the caller's,
// and one fetched here is released. Without a DC the layout stays dirty for the next call.
void qbxUiLabelWindow::EnsureLayout(HDC given)
{
    if (!m_layoutDirty)
        return;
    HDC dc = given ? given : GetDC();
    if (!dc)
        return;
    const int width = m_rect.right - m_rect.left;
    const int height = m_rect.bottom - m_rect.top;
    m_runLimit = -1;
    // Each pass may move the ellipsis one run earlier; settle it here so that
    // painting lays out exactly what was measured.
    for (size_t pass = 0; pass <= m_text.size() + 1; ++pass) {
        // The loop ends once a pass leaves the limit unchanged or negative; the bound taken from
        // the text length stops it in any case.
        const int before = m_runLimit;
        RECT box{0, 0, width, height};
        DrawMarkupText(dc, &box, m_text.c_str(), m_colour, m_font, &m_runLimit, true, nullptr, 0);
        if (m_runLimit == before || m_runLimit < 0)
            break;
    }
    // Layout gets a copy, so the settled m_runLimit stays as it is.
    int limit = m_runLimit;
    LayoutMarkupLine(dc, {0, kLayoutTop, width, height}, m_text.c_str(), m_colour, m_font, &limit, m_line);
    if (!given)
        ReleaseDC(dc);
    m_layoutDirty = false;
}

void qbxUiLabelWindow::Paint(HDC dc)
{
    if (!IsShown())
        return;
    EnsureLayout(dc);
    RECT box;
    GetRectInHoster(&box);
    // Accents of a language's capitals reach into the lines above the box;
    // nothing goes beyond what Invalidate repaints.
    const RECT extent = InkExtent(box);
    const int saved = ::SaveDC(dc);
    ::IntersectClipRect(dc, extent.left, extent.top, extent.right, extent.bottom);
    DrawMarkupLine(dc, m_line, {box.left, box.top}, m_hotLink);
    ::RestoreDC(dc, saved);
}

RECT qbxUiLabelWindow::InkExtent(const RECT& box)
{
    // Uses the same kLayoutTop as EnsureLayout, so the area clipped in Paint and repainted by
    // Invalidate matches the box of the layout.
    return {box.left, box.top + kLayoutTop, box.right, box.bottom};
}

void qbxUiLabelWindow::Invalidate()
{
    // An unplaced label has no ink to repaint.
    if (m_rect.right <= m_rect.left || !IsShown())
        return;
    HWND window = GetHosterWindow();
    if (!window)
        return;
    RECT box;
    GetRectInHoster(&box);
    const RECT extent = InkExtent(box);
    RECT client, visible;
    ::GetClientRect(window, &client);
    if (::IntersectRect(&visible, &extent, &client))
        ::InvalidateRect(window, &visible, FALSE);
}

void qbxUiLabelWindow::OnMouseMove(POINT point)
{
    qbxUiWindow::OnMouseMove(point);
    qbxUiWindowsHoster* host = GetHoster();
    HDC dc = GetDC();
    if (!host || !dc)
        return;
    EnsureLayout(dc);
    // The point is relative to the label, while the box is in the parent's coordinates: with the
    // label at x 40, a point at 5 becomes 45.
    POINT inParent{point.x + m_rect.left, point.y + m_rect.top};
    RECT box = m_rect;
    int limit = m_runLimit;
    int found = DrawMarkupText(dc, &box, m_text.c_str(), m_colour, m_font, &limit, true, &inParent, 0);
    ReleaseDC(dc);
    // A link that was not registered is treated as plain text: no highlight and no command of its
    // own.
    if (!IsLinkAllowed(found))
        found = 0;
    // Repainting only on a change avoids a redraw for each mouse move within the same link.
    if (found != m_hotLink) {
        m_hotLink = found;
        Invalidate();
    }
    if (found != 0 || m_commandId != 0) {
        HCURSOR hand = ::LoadCursorW(nullptr, IDC_HAND);
        host->SetCursor(hand ? hand : DefaultArrowCursor());
    }
}

void qbxUiLabelWindow::OnMouseLeave()
{
    qbxUiWindow::OnMouseLeave();
    if (m_hotLink != 0) {
        m_hotLink = 0;
        Invalidate();
    }
}

void qbxUiLabelWindow::OnLButtonUp(POINT)
{
    // A link under the cursor takes precedence over the label's own command.
    OnClick(m_hotLink != 0 ? static_cast<UINT>(m_hotLink) : m_commandId);
}

void qbxUiLabelWindow::OnClick(UINT id)
{
    // Checked again because OnClick can be called with an arbitrary id: it must be the label's
    // command or a registered link, and never 0.
    if (id == 0 || (id != m_commandId && !IsLinkAllowed(static_cast<int>(id))))
        return;
    PostCommand(id, *this);
}

void qbxUiLabelWindow::PostCommand(UINT id, const qbxUiWindow& widget)
{
    if (HWND window = GetHosterWindow())
        ::PostMessageW(window, WM_COMMAND, id, widget.GetWidgetId());
}

bool qbxUiLabelWindow::IsKindOf(const char* className) const
{
    if (className && std::strcmp(className, "qbxUiLabelWindow") == 0)
        return true;
    return qbxUiWindow::IsKindOf(className);
}
