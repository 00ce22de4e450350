/*
 * Stacks the rows from top to bottom, paints them with separators or a centred hint, and keeps the
 * selection right while rows come and go. SetRect gives the rows their tops, and both painting and
 * the on-screen search rely on these tops rising with the index. Inside an update, relayouts and
 * renumbering are noted in m_layoutPending and m_renumberFrom and carried out once by the
 * outermost EndUpdate. Column widths are measured on demand and cached until the longest texts
 * change; a new layout generation then tells the rows to place their children again.
 */
#include "ui/TorrentListView.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "resources/resource.h"
#include "toolkit/MarkupText.h"
#include "toolkit/qbxUiWindowsHoster.h"
#include "ui/DlgTorrents.h"
#include "ui/TorrentListViewItem.h"

namespace {

// Skips every markup run "<...>" at p, repeatedly.
const wchar_t* SkipTags(const wchar_t* p)
{
    while (*p == L'<') {
        const wchar_t* end = std::wcschr(p, L'>');
        // An unclosed "<" hides the rest of the text: the terminator is returned and the
        // comparison ends there.
        if (!end)
            return p + std::wcslen(p);
        p = end + 1;
    }
    return p;
}

wchar_t Fold(wchar_t c)
{
    // The C runtime's single-byte folding: only characters below 256.
    return c < 256 ? static_cast<wchar_t>(std::tolower(static_cast<unsigned char>(c))) : c;
}

void FillSolid(HDC dc, const RECT& rect, COLORREF colour)
{
    HBRUSH brush = ::CreateSolidBrush(colour);
    ::FillRect(dc, &rect, brush);
    ::DeleteObject(brush);
}

} // namespace

// Tries a match from each start position, skipping tags between letters as well. Searching
// "De<b>bi</b>an" for "bia" starts at the "b" behind the first tag and steps over "</b>" before
// comparing the "a". The result points into text, so it lives no longer than text does.
const wchar_t* FindTextIgnoringTags(const wchar_t* text, const wchar_t* what)
{
    if (!text || !what)
        return nullptr;
    const wchar_t* p = text;
    while (true) {
        if (*p == L'<') {
            const wchar_t* end = std::wcschr(p, L'>');
            // p stops on the ">" itself; the ++p at the end of the loop then moves to the
            // character after the tag.
            p = end ? end : p + std::wcslen(p);
        }
        // At the end no start position is left, and just an empty search string still counts as
        // found, even in an empty text.
        if (*p == L'\0')
            return *what == L'\0' ? p : nullptr;
        const wchar_t* t = p;
        const wchar_t* w = what;
        while (*w) {
            t = SkipTags(t);
            if (*t == L'\0' || Fold(*t) != Fold(*w))
                break;
            ++t;
            ++w;
        }
        if (*w == L'\0')
            return p;
        ++p;
    }
}

std::wstring StripMnemonics(const std::wstring& text)
{
    std::wstring out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // A doubled "&" yields one and the extra ++i passes over its partner, while a single or
        // trailing one is dropped: "A && &B" becomes "A & B".
        if (text[i] == L'&') {
            if (i + 1 < text.size() && text[i + 1] == L'&')
                out += L'&', ++i;
            continue;
        }
        out += text[i];
    }
    return out;
}

CTorrentListView::CTorrentListView() = default;

CTorrentListView::~CTorrentListView()
{
    // The rows outlive the view only in a wrong teardown; never leave them
    // pointing back.
    for (TItem* row : m_items)
        row->SetOwner(nullptr);
}

void CTorrentListView::SetHoster(qbxUiWindowsHoster* host)
{
    qbxUiWindow::SetHoster(host);
}

bool CTorrentListView::IsKindOf(const char* className) const
{
    // The own name is confirmed only while m_validity holds the tag, so the answer also tells
    // whether the object is still a valid view.
    if (className && std::strcmp(className, "CTorrentListView") == 0)
        return m_validity == kValidityTag;
    return qbxUiWindow::IsKindOf(className);
}

qbxUiWindow* CTorrentListView::ChildFromPoint(POINT point, bool visibleEnabledOnly)
{
    for (qbxUiWindow* child : m_children) {
        if (!child->IsVisible())
            continue;
        if (visibleEnabledOnly && !child->IsEnabled())
            continue;
        // point is in the view's own coordinates, like the row rectangles. PtInRect leaves out the
        // bottom edge, so the separator pixel between two rows hits neither: a first row of height
        // 67 covers 0 to 66, and the next one starts at 68.
        if (::PtInRect(&child->GetRect(), point))
            return child;
    }
    return nullptr;
}

void CTorrentListView::SetRect(int x, int y, int cx, int cy)
{
    int top = 0;
    // Each visible row takes its height plus one pixel for the separator. Three rows with the
    // second selected get the tops 0, 68 and 211 and need 279 pixels in total. A filtered row gets
    // a top but does not advance it. The view becomes at least cy high, so that its background
    // reaches the bottom of the space it was given.
    for (size_t i = 0; i < m_items.size(); ++i) {
        TItem* row = m_items[i];
        const int h = static_cast<int>(i) == m_selected ? kSelectedRowHeight : kRowHeight;
        row->SetRect(0, top, cx, h);
        if (!row->IsHiddenByFilter())
            top += h + 1;
    }
    m_rect = {x, y, x + cx, y + std::max(cy, top)};
}

int CTorrentListView::GetVisibleItemCount() const
{
    int count = 0;
    for (TItem* row : m_items)
        count += row->IsVisible() ? 1 : 0;
    return count;
}

void CTorrentListView::Paint(HDC dc)
{
    if (!IsShown())
        return;
    RECT r;
    GetRectInHoster(&r);
    HPEN pen = ::CreatePen(PS_SOLID, 1, kSeparatorColour);
    // The previous pen is kept because a GDI pen must be out of the device context before it is
    // deleted.
    HGDIOBJ oldPen = ::SelectObject(dc, pen);
    // The rows are stacked in order (Layout): only those on screen are drawn,
    // so a paint costs the same with ten rows or a thousand.
    RECT client{};
    if (HWND window = GetHosterWindow())
        client = PaintArea(dc, window);
    const auto [first, last] = RowsWithin(r.top, client);
    // The line under a visible row lies at its top + height (the rows before
    // it took height + 1 each).
    auto lineUnder = [this, &r](size_t i) {
        const RECT& row = m_items[i]->GetRect();
        return r.top + static_cast<int>(row.top) + (static_cast<int>(i) == m_selected ? kSelectedRowHeight : kRowHeight);
    };
    for (size_t i = first; i < last; ++i) {
        if (!m_items[i]->IsVisible())
            continue;
        const int y = lineUnder(i);
        ::MoveToEx(dc, r.left, y, nullptr);
        ::LineTo(dc, r.right, y);
    }
    int y = r.top - 1;
    bool anyVisible = false;
    // The whole list is searched from its end, not just the rows on screen: the background starts
    // under the last visible row, wherever that lies.
    for (size_t i = m_items.size(); i-- > 0;) {
        if (m_items[i]->IsVisible()) {
            anyVisible = true;
            y = lineUnder(i);
            break;
        }
    }
    // Cleared on each paint, so a hint shown earlier leaves no rectangle behind once rows are
    // visible again.
    m_hintRect = {};
    if (anyVisible) {
        // The pixel at y is the last row's separator, so the fill begins one below it.
        if (y + 1 <= r.bottom)
            FillSolid(dc, {r.left, y + 1, r.right, r.bottom}, kBackgroundColour);
        if (m_owner)
            m_owner->ShowClearFilterButton(false, nullptr);
    } else {
        if (r.top <= r.bottom)
            FillSolid(dc, r, 0xFFFFFF);
        HWND window = GetHosterWindow();
        HFONT font = window ? reinterpret_cast<HFONT>(::SendMessageW(window, WM_GETFONT, 0, 0)) : nullptr;
        HGDIOBJ oldFont = font ? ::SelectObject(dc, font) : nullptr;
        ::SetBkMode(dc, TRANSPARENT);
        ::SetTextColor(dc, kHintColour);
        // An empty list and a filter that hides all the rows have different texts.
        const std::wstring& text = m_items.empty() ? m_emptyListText : m_noMatchText;
        RECT m = r;
        ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &m, DT_CALCRECT | DT_CENTER);
        // DT_CALCRECT has only measured the text and shrunk m to it; the offsets now centre that
        // box. In a view 600 wide, a text 200 wide moves right by 300 - 100 = 200.
        const int dx = (r.right - r.left) / 2 - (m.right - m.left) / 2;
        const int dy = (r.bottom - r.top) / 2 - (m.bottom - m.top) / 2;
        ::OffsetRect(&m, dx, dy);
        ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &m, DT_CENTER);
        m_hintRect = m;
        // The button is offered only when there are rows that the filter hides; in an empty list
        // there is nothing it could bring back.
        if (m_owner)
            m_owner->ShowClearFilterButton(!m_items.empty(), &m);
        if (oldFont)
            ::SelectObject(dc, oldFont);
    }
    ::SelectObject(dc, oldPen);
    ::DeleteObject(pen);
    // The rows are painted after the view's pen and font have left the device context, so they
    // start with the caller's objects.
    for (size_t i = first; i < last; ++i) {
        if (m_items[i]->IsVisible())
            m_items[i]->Paint(dc);
    }
}

std::pair<int, int> CTorrentListView::GetRowsOnScreen() const
{
    HWND window = GetHosterWindow();
    if (!window)
        return {0, 0};
    RECT r, client;
    GetRectInHoster(&r);
    ::GetClientRect(window, &client);
    const auto [first, last] = RowsWithin(r.top, client);
    return {static_cast<int>(first), static_cast<int>(last)};
}

std::pair<size_t, size_t> CTorrentListView::RowsWithin(int viewTop, const RECT& client) const
{
    // Row tops grow with the index (a row hidden by the filter shares the
    // next one's top): skip the rows that end above the client area even at
    // the selected height, then take every row up to the first below it.
    auto firstIt = std::partition_point(m_items.begin(), m_items.end(), [&](const TItem* row) {
        // Both binary searches need the tops set by the last SetRect. With collapsed rows 68
        // apart, viewTop 0 and a client area from 500 to 900, row 5 (top 340) is skipped, since
        // 340 + 142 < 500, and row 6 (top 408) is the first. Row 13 (884) is the last one taken,
        // so the result is {6, 14}. Row 6 really ends above 500: the range may be slightly too
        // wide, not too narrow.
        return viewTop + row->GetRect().top + kSelectedRowHeight < client.top;
    });
    auto lastIt = std::partition_point(firstIt, m_items.end(), [&](const TItem* row) {
        // Filtered rows can lie inside the range, so the callers still have to test IsVisible.
        return viewTop + row->GetRect().top <= client.bottom;
    });
    return {static_cast<size_t>(firstIt - m_items.begin()), static_cast<size_t>(lastIt - m_items.begin())};
}

// The result tells whether the key was used up. Arrow keys count as used even when the selection
// cannot move.
bool CTorrentListView::OnKeyDown(UINT virtualKey)
{
    if (virtualKey == VK_DELETE) {
        // As a list box with LBS_WANTKEYBOARDINPUT tells its owner: the main
        // window removes the selected row's torrent (lParam: the row's id).
        HWND host = GetHosterWindow();
        // Without a visible selected row the key stays unhandled. The message below is sent, not
        // posted, so the row may already be gone when the call returns; nothing touches it
        // afterwards.
        if (m_selected < 0 || !host || !m_items[static_cast<size_t>(m_selected)]->IsVisible())
            return false;
        ::SendMessageW(::GetParent(host), WM_VKEYTOITEM, MAKEWPARAM(VK_DELETE, m_selected),
                       m_items[static_cast<size_t>(m_selected)]->GetWidgetId());
        return true;
    }
    if (virtualKey != VK_UP && virtualKey != VK_DOWN)
        return false;
    // Only rows the filter leaves visible take part.
    std::vector<int> visible;
    for (size_t i = 0; i < m_items.size(); ++i) {
        if (m_items[i]->IsVisible())
            visible.push_back(static_cast<int>(i));
    }
    if (visible.empty())
        return true;
    // With rows 0, 2 and 5 visible and 5 selected, Down wraps to 0 and Up goes to 2. If the
    // selected row is filtered out or there is none, Down starts at 0 and Up at 5.
    const auto at = std::find(visible.begin(), visible.end(), m_selected);
    int target;
    if (at == visible.end())
        target = virtualKey == VK_UP ? visible.back() : visible.front();
    else if (virtualKey == VK_UP)
        target = at == visible.begin() ? visible.back() : *(at - 1);
    else
        target = at + 1 == visible.end() ? visible.front() : *(at + 1);
    if (target == m_selected)
        return true;
    // Selecting comes first because it changes row heights; ScrollIntoView then works with the new
    // rectangles.
    SelectItem(target);
    m_items[static_cast<size_t>(target)]->ScrollIntoView();
    return true;
}

void CTorrentListView::Renumber(size_t from)
{
    for (size_t i = from; i < m_items.size(); ++i)
        m_items[i]->SetIndex(static_cast<int>(i));
}

void CTorrentListView::RenumberFrom(int index)
{
    // A refresh inserts hundreds of rows among thousands: the rows after
    // them are numbered once, at EndUpdate.
    if (m_updateDepth > 0) {
        // The lowest index wins: changes at 40 and then at 12 renumber from 12, which covers both.
        m_renumberFrom = std::min(m_renumberFrom, static_cast<size_t>(index));
        return;
    }
    Renumber(static_cast<size_t>(index));
}

// Puts a row that the caller keeps owning into the list. A null row is ignored, and an index out
// of range appends.
void CTorrentListView::InsertItem(TItem* row, int index)
{
    if (!row)
        return;
    const int count = GetItemCount();
    if (index < 0 || index > count)
        index = count;
    m_items.insert(m_items.begin() + index, row);
    RenumberFrom(index);
    // Inside an update the renumbering above is put off, so the new row gets its number here.
    row->SetIndex(index);
    row->SetOwner(this);
    // m_selected is a position, so it moves along with its row: with 3 selected, an insertion at 3
    // makes it 4.
    if (m_selected >= index)
        ++m_selected;
    AddChild(row);
    // The row must already be in m_items and have its owner by now, because selecting it looks it
    // up there and builds its expanded part.
    if (m_selected < 0)
        SelectItem(row->GetIndex());
    // A new row starts visible whatever the filter says; it is matched when its filter text
    // changes or SetFilter runs.
    row->SetHiddenByFilter(false);
    row->Show(true, true);
}

void CTorrentListView::RemoveItem(TItem* row)
{
    // The row is found by its address, not its number, which may be out of date inside an update.
    const auto it = std::find(m_items.begin(), m_items.end(), row);
    if (it == m_items.end())
        return;
    const int a = static_cast<int>(it - m_items.begin());
    // Removing the selected row leaves no selection; removing one above it moves the position up,
    // so 5 becomes 4 when row 2 goes.
    if (a == m_selected)
        m_selected = -1;
    else if (a < m_selected)
        --m_selected;
    m_items.erase(it);
    RemoveChild(row);
    // With the owner cleared, the row's destructor does not call back into this method.
    row->SetOwner(nullptr);
    row->SetIndex(-1);
    RenumberFrom(a);
    // A single remaining row is selected when nothing else is.
    if (m_selected < 0 && m_items.size() == 1)
        SelectItem(0);
}

void CTorrentListView::RemoveAllItems()
{
    for (TItem* row : m_items) {
        // Detached rows skip RemoveItem in their destructors, so deleting them all afterwards
        // needs no search per row.
        row->SetOwner(nullptr);
        row->SetIndex(-1);
        row->SetParent(nullptr);
    }
    m_items.clear();
    m_children.clear();
    // Clearing m_children directly bypasses RemoveChild, so the pointer to the hovered row has to
    // be dropped here.
    m_hoverChild = nullptr;
    m_selected = -1;
    RequestLayout();
}

void CTorrentListView::SelectItem(int index)
{
    if (index == m_selected)
        return;
    if (index >= GetItemCount())
        return;
    const int old = m_selected;
    // While the old row collapses, no row counts as selected, so IsSelected and GetHeight already
    // give its collapsed state.
    m_selected = -1;
    int oldTop = 0;
    // The top before the relayout is kept so that the row can be held at the same place on screen.
    // Moving the selection from row 0 to row 3 changes row 3's top from 279 to 204, and the view
    // scrolls by -75.
    if (index >= 0)
        oldTop = m_items[static_cast<size_t>(index)]->GetRect().top;
    if (old >= 0 && old < GetItemCount())
        m_items[static_cast<size_t>(old)]->SetSelected(false);
    // Set before SetSelected(true): a part built on first selection asks IsSelected whether its
    // widgets start visible.
    m_selected = index;
    if (index >= 0)
        m_items[static_cast<size_t>(index)]->SetSelected(true);
    qbxUiWindowsHoster* host = GetHoster();
    if (!host)
        return;
    host->SetCursor(DefaultArrowCursor());
    // Row positions are not final inside an update, so the relayout waits and the scroll
    // correction is left out.
    if (m_updateDepth > 0) {
        m_layoutPending = true;
        return;
    }
    host->UpdateLayout();
    if (index >= 0)
        host->ScrollBy(m_items[static_cast<size_t>(index)]->GetRect().top - oldTop);
}

void CTorrentListView::SetFilter(const wchar_t* text)
{
    // Null clears the filter. The selection is not changed, so a selected row can become hidden
    // and stay selected.
    m_filter = text ? text : L"";
    // No row repaints itself: the relayout repaints the host once.
    for (TItem* row : m_items) {
        const bool hidden = !row->MatchesFilter();
        row->SetHiddenByFilter(hidden);
        row->Show(!hidden, false);
    }
    RequestLayout();
}

void CTorrentListView::RequestLayout()
{
    if (m_updateDepth > 0) {
        m_layoutPending = true;
        return;
    }
    if (qbxUiWindowsHoster* host = GetHoster())
        host->UpdateLayout();
}

void CTorrentListView::EndUpdate()
{
    // A call without a matching BeginUpdate does nothing, and inner calls only count down.
    if (m_updateDepth == 0 || --m_updateDepth > 0)
        return;
    // With nothing to renumber the value is the largest size_t, which fails this test. Numbering
    // comes before the relayout, so that the relayout finds correct indexes.
    if (m_renumberFrom < m_items.size())
        Renumber(m_renumberFrom);
    m_renumberFrom = static_cast<size_t>(-1);
    if (m_layoutPending) {
        m_layoutPending = false;
        RequestLayout();
    }
}

CTorrentListView::TItem* CTorrentListView::FindItemOfWidget(qbxUiWindow* widget)
{
    if (!widget)
        return nullptr;
    // The cast relies on the kind name: only TItem may answer to it.
    return static_cast<TItem*>(FindAncestorOfKind(widget, "CTorrentListView::TItem"));
}

namespace {
std::wstring Or(const wchar_t* text, const wchar_t* fallback)
{
    return text ? text : fallback;
}
} // namespace

// These setters only store. Existing rows take new label and tooltip texts from
// ApplyTextsToAllItems, while the two hint texts are read at the next paint.
void CTorrentListView::SetSavedInText(const wchar_t* text) { m_savedInText = Or(text, L""); }
void CTorrentListView::SetOpenFolderLinkText(const wchar_t* text) { m_openFolderLinkText = Or(text, L""); }
void CTorrentListView::SetNoteFirstText(const wchar_t* text) { m_noteFirstText = Or(text, L""); }
void CTorrentListView::SetNoteSecondText(const wchar_t* text) { m_noteSecondText = Or(text, L""); }
void CTorrentListView::SetShareOptionsText(const wchar_t* text) { m_shareOptionsText = Or(text, L""); }
void CTorrentListView::SetShareAlwaysText(const wchar_t* text) { m_shareAlwaysText = Or(text, L""); }
void CTorrentListView::SetShareWhileRatioText(const wchar_t* text) { m_shareWhileRatioText = Or(text, L""); }
void CTorrentListView::SetShareForText(const wchar_t* text) { m_shareForText = Or(text, L""); }
void CTorrentListView::SetHoursUnitText(const wchar_t* text) { m_hoursUnitText = Or(text, L""); }
void CTorrentListView::SetRemoveAfterSharingText(const wchar_t* text) { m_removeAfterSharingText = Or(text, L""); }
void CTorrentListView::SetEmptyListText(const wchar_t* text) { m_emptyListText = Or(text, L""); }
void CTorrentListView::SetNoMatchText(const wchar_t* text) { m_noMatchText = Or(text, L""); }
// The tooltip texts fall back to a word, not to an empty string.
void CTorrentListView::SetStartText(const wchar_t* text) { m_startText = Or(text, L"Start"); }
void CTorrentListView::SetPauseText(const wchar_t* text) { m_pauseText = Or(text, L"Pause"); }
void CTorrentListView::SetOpenFolderText(const wchar_t* text) { m_openFolderText = Or(text, L"Open folder"); }
void CTorrentListView::SetDeleteTorrentText(const wchar_t* text) { m_deleteTorrentText = Or(text, L"Delete torrent"); }

void CTorrentListView::ApplyTextsToAllItems()
{
    for (TItem* row : m_items)
        ApplyTexts(row);
}

void CTorrentListView::ApplyTexts(TItem* row)
{
    if (!row)
        return;
    // New texts can have other widths, so the children must be placed again even if the row keeps
    // its size.
    row->ForgetLayout();
    // Labels draw "&" as it is: the menu-style mnemonics of these texts go.
    row->ShareOptionsCaption().SetTextIfChanged(StripMnemonics(m_shareOptionsText).c_str());
    // The test matters because the label accessors would build the expanded part; a row without
    // one gets these texts when it is built.
    if (row->HasExpandedPart())
        ApplyExpandedTexts(row);
    row->ApplyTooltipTexts(this);
}

void CTorrentListView::ApplyExpandedTexts(TItem* row)
{
    row->OptionLabel(0).SetTextIfChanged(StripMnemonics(m_shareAlwaysText).c_str());
    row->OptionLabel(1).SetTextIfChanged(StripMnemonics(m_shareWhileRatioText).c_str());
    row->OptionLabel(2).SetTextIfChanged(StripMnemonics(m_shareForText).c_str());
    row->HoursUnitLabel().SetTextIfChanged(StripMnemonics(m_hoursUnitText).c_str());
    row->RemoveAfterSharingLabel().SetTextIfChanged(StripMnemonics(m_removeAfterSharingText).c_str());
}

void CTorrentListView::SetLongestDetailTexts(const TDetailTexts& texts)
{
    if (texts == m_longestDetailTexts)
        return;
    m_longestDetailTexts = texts;
    m_detailColumnWidths[0] = m_detailColumnWidths[1] = -1;
    // Rows of unchanged size would otherwise keep their old column positions.
    ++m_layoutGeneration;
    RequestLayout();
}

int CTorrentListView::GetDetailColumnWidth(int column)
{
    if (column < 0 || column > 1)
        return 0;
    // -1 marks a column not yet measured. The 0 returned without a device context is not cached,
    // so a later call measures properly.
    if (m_detailColumnWidths[column] >= 0)
        return m_detailColumnWidths[column];
    HDC dc = GetDC();
    if (!dc)
        return 0;
    // The details labels' font and colour (TItem's constructor).
    LOGFONTW font;
    GetDefaultLogFont(&font);
    int widest = 0;
    for (size_t i = 4 * static_cast<size_t>(column); i < 4 * static_cast<size_t>(column) + 4; ++i) {
        RECT box{0, 0, 10000, 10000};
        int limit = -1;
        DrawMarkupText(dc, &box, m_longestDetailTexts[i].c_str(), 0, font, &limit, true, nullptr, 0);
        widest = std::max<int>(widest, box.right);
    }
    ReleaseDC(dc);
    m_detailColumnWidths[column] = widest;
    return widest;
}

int CTorrentListView::GetPreferredRowWidth()
{
    // TItem::SetRect: the columns from x = 10 with a gap of 10, 10 before
    // the options column, which ends 15 before the row's right edge.
    return 10 + GetDetailColumnWidth(0) + 10 + GetDetailColumnWidth(1) + 10 + TItem::kMinOptionsWidth + 15;
}
