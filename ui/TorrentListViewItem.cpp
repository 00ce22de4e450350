/*
 * Builds and runs one torrent's row: eight basic widgets made in the constructor and an expanded
 * part made when it is first needed. Setters keep their values in the row and pass them to the
 * expanded widgets if these exist; Expanded() applies the kept values when it creates them.
 * SetRect places the children relative to the row and skips this while size and layout generation
 * stay the same. The owner holds the selection, so a click goes through Select to the view, which
 * calls SetSelected back. The constructor enters the row into its owner's list and the destructor
 * takes it out.
 */
#include "ui/TorrentListViewItem.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "resources/resource.h"
#include "toolkit/qbxUiBitmap.h"
#include "toolkit/qbxUiWindowsHoster.h"

namespace {

constexpr COLORREF kWhite = 0xFFFFFF;
constexpr COLORREF kGrey = 0x999999;
constexpr COLORREF kOptionColour = 0x4D4D4D;
constexpr COLORREF kTitleColour = 0x494949;
constexpr int kButtonIncrement = 11;
// The tops of the expanded part's four text lines, 18 pixels apart. The first lies below the 67
// pixels of a collapsed row, and the last ends at 134, inside the 142 of a selected one.
const int kLineY[4] = {68, 86, 104, 122};
// The row commands a link in a row text (the string table's or a
// translation's) may carry. Never the title's: it holds the torrent's name,
// which comes from outside and must stay text.
const UINT kRowLinkCommands[] = {ID_ROW_PAUSE,          ID_ROW_RESUME,          ID_ROW_OPEN_FOLDER,
                                 ID_ROW_REMOVE_MENU,    ID_ROW_REMOVE,          ID_ROW_REMOVE_WITH_FILES,
                                 ID_ROW_SHARE_ALWAYS,   ID_ROW_SHARE_WHILE_RATIO, ID_ROW_SHARE_FOR_HOURS,
                                 ID_ROW_REMOVE_AFTER_SHARING, ID_ROW_RATIO};

} // namespace

// Rows share one bitmap per resource. It is made at the first request and kept until the program
// ends, so the widgets can hold the plain pointer without owning it.
qbxUiBitmap* CTorrentListView::TItem::GetStrip(UINT resourceId)
{
    static std::map<UINT, std::unique_ptr<qbxUiBitmap>> strips;
    auto& strip = strips[resourceId];
    if (!strip)
        strip = std::make_unique<qbxUiBitmap>(resourceId);
    return strip.get();
}

// The widgets shown only while the row is selected. They are one block so that a row that was not
// expanded yet carries just a null pointer. Details 0 to 3 form the left value column, 4 to 7 the
// right one.
struct CTorrentListView::TItem::TExpanded {
    TLabel details[8];              // 9 to 16
    TLabel optionLabels[3];         // 17 to 19
    TLabel hoursUnit;               // 20
    TLabel removeAfterSharingLabel; // 21
    TButton optionRadios[3];        // 22 to 24
    TButton ratio;                  // 25
    TEdit hours;                    // 26
    TButton removeAfterSharingBox;  // 27
};

CTorrentListView::TItem::TItem(CTorrentListView* owner, int index)
{
    const UINT paused = IDB_PAUSE_RESUME;
    m_pauseResume.Setup(L"", ID_ROW_PAUSE, GetStrip(paused), qbxUiButtonWindow::kEightFrames, kButtonIncrement, kWhite);
    m_remove.Setup(L"", ID_ROW_REMOVE_MENU, GetStrip(IDB_REMOVE), 0, kButtonIncrement, kWhite);
    m_progress.SetBitmap(IDB_PROGRESS_DOWNLOADING);
    m_title.SetStyle(0, 4, kTitleColour);
    {
        // Changing a copy of the label's current font keeps its size and other attributes; only
        // weight and face differ.
        LOGFONTW font = m_title.GetLogFont();
        font.lfWeight = FW_BOLD;
        wcscpy_s(font.lfFaceName, L"Arial");
        m_title.SetLogFont(font);
    }
    m_title.SetText(L"Untitled torrent");
    m_progressLine.SetStyle(0, 0, kGrey);
    m_progressLine.SetText(L"");
    m_shareOptions.SetStyle(0, 0, kGrey);
    m_rates.SetStyle(0, 0, kGrey);
    m_rates.SetText(L"");
    m_openFolder.Setup(L"", ID_ROW_OPEN_FOLDER, GetStrip(IDB_OPEN_FOLDER), 0, 0, 0);
    m_openFolder.SetTextMargins(0, 2, 0, 0);
    for (TLabel* label : {&m_progressLine, &m_shareOptions, &m_rates})
        for (UINT id : kRowLinkCommands)
            label->AllowLink(id);

    // Children are painted and hit-tested in the order in which they are added.
    qbxUiWindow* order[] = {&m_pauseResume, &m_remove, &m_progress, &m_title, &m_progressLine, &m_shareOptions,
                            &m_rates, &m_openFolder};
    for (qbxUiWindow* widget : order)
        AddChild(widget);

    // With no expanded part yet, this just hides the share options caption.
    SetSelected(false);
    SetRunning(true);
    // InsertItem comes last: it sets the owner and, when nothing is selected, selects the row at
    // once, which builds the expanded part on an otherwise finished row. Without an owner the row
    // stays on its own.
    if (owner) {
        owner->ApplyTexts(this);
        owner->InsertItem(this, index);
    }
}

CTorrentListView::TItem::TExpanded& CTorrentListView::TItem::Expanded()
{
    if (m_expanded)
        return *m_expanded;
    // Stored before the widgets are filled, because the calls further down test m_expanded.
    // ApplyExpandedTexts even comes back through Expanded() and would start building again if the
    // pointer were still null.
    m_expanded = std::make_unique<TExpanded>();
    TExpanded& e = *m_expanded;
    for (size_t i = 0; i < 8; ++i) {
        e.details[i].SetStyle(0, 0, kGrey);
        e.details[i].SetText(m_detailTexts[i].c_str());
    }
    const UINT optionCommands[3] = {ID_ROW_SHARE_ALWAYS, ID_ROW_SHARE_WHILE_RATIO, ID_ROW_SHARE_FOR_HOURS};
    // An option's label and its radio button carry the same command id.
    for (int i = 0; i < 3; ++i) {
        e.optionLabels[i].SetStyle(optionCommands[i], 0, kOptionColour);
        e.optionRadios[i].Setup(L"", optionCommands[i], GetStrip(IDB_RADIO), qbxUiButtonWindow::kEightFrames,
                                kButtonIncrement, kWhite);
    }
    e.hoursUnit.SetStyle(0, 0, kGrey);
    e.removeAfterSharingLabel.SetStyle(ID_ROW_REMOVE_AFTER_SHARING, 0, kOptionColour);
    e.ratio.Setup(m_ratioCaption.c_str(), ID_ROW_RATIO, GetStrip(IDB_RATIO_BUTTON), 0, 0, 0);
    e.ratio.SetTextMargins(2, 2, -14, -1);
    e.hours.Setup(L"24", ID_ROW_HOURS, GetStrip(IDB_HOURS_FIELD), 0, 0, 0);
    e.hours.SetTextMargins(2, 2, -2, -1);
    // Replaces the initial "24" and also records the row's value as the last good one, to which a
    // refused edit returns.
    e.hours.SetValueText(m_hoursCaption);
    e.removeAfterSharingBox.Setup(L"", ID_ROW_REMOVE_AFTER_SHARING, GetStrip(IDB_CHECK_BOX),
                                  qbxUiButtonWindow::kEightFrames, kButtonIncrement, kWhite);

    std::vector<TLabel*> linked = {&e.hoursUnit, &e.removeAfterSharingLabel};
    for (TLabel& label : e.details)
        linked.push_back(&label);
    for (TLabel& label : e.optionLabels)
        linked.push_back(&label);
    for (TLabel* label : linked)
        for (UINT id : kRowLinkCommands)
            label->AllowLink(id);

    // In the order of the widgets' numbers: hit-testing and painting follow it.
    const bool selected = IsSelected();
    std::vector<qbxUiWindow*> widgets;
    for (TLabel& label : e.details)
        widgets.push_back(&label);
    for (TLabel& label : e.optionLabels)
        widgets.push_back(&label);
    widgets.insert(widgets.end(), {&e.hoursUnit, &e.removeAfterSharingLabel, &e.optionRadios[0], &e.optionRadios[1],
                                   &e.optionRadios[2], &e.removeAfterSharingBox, &e.ratio, &e.hours});
    for (qbxUiWindow* widget : widgets) {
        // An accessor can build this part for a collapsed row too, so the widgets start hidden
        // unless the row is selected.
        widget->Show(selected, false);
        AddChild(widget);
    }
    // Calling the setters with the stored values brings the new buttons' checked and enabled
    // states in line with the row.
    SetSeedingOption(m_seedingOption);
    SetRemoveAfterSharing(m_removeAfterSharing);
    if (m_owner)
        m_owner->ApplyExpandedTexts(this);
    // Placed now when the row already has its place.
    m_laidOut = false;
    // With m_laidOut still set, SetRect would see an unchanged size and return before placing the
    // new widgets.
    if (m_rect.right > m_rect.left)
        SetRect(m_rect.left, m_rect.top, m_rect.right - m_rect.left, m_rect.bottom - m_rect.top);
    return e;
}

// Each of these accessors builds the expanded part if it is missing, so code that only wants to
// update existing widgets has to test for the part first. Indexes are not checked: i runs from 0
// to 7, option from 0 to 2.
CTorrentListView::TLabel& CTorrentListView::TItem::DetailLabel(int i) { return Expanded().details[i]; }
CTorrentListView::TLabel& CTorrentListView::TItem::OptionLabel(int option) { return Expanded().optionLabels[option]; }
CTorrentListView::TLabel& CTorrentListView::TItem::HoursUnitLabel() { return Expanded().hoursUnit; }
CTorrentListView::TLabel& CTorrentListView::TItem::RemoveAfterSharingLabel() { return Expanded().removeAfterSharingLabel; }
CTorrentListView::TButton& CTorrentListView::TItem::OptionRadio(int option) { return Expanded().optionRadios[option]; }
CTorrentListView::TButton& CTorrentListView::TItem::RatioButton() { return Expanded().ratio; }
CTorrentListView::TEdit& CTorrentListView::TItem::HoursField() { return Expanded().hours; }
CTorrentListView::TButton& CTorrentListView::TItem::RemoveAfterSharingBox() { return Expanded().removeAfterSharingBox; }

CTorrentListView::TItem::~TItem()
{
    // The row leaves the view while its members still exist, so the view keeps no pointer to a
    // destroyed row.
    if (m_owner)
        m_owner->RemoveItem(this);
}

bool CTorrentListView::TItem::IsKindOf(const char* className) const
{
    // FindItemOfWidget looks for exactly this string, so the two must stay the same.
    if (className && std::strcmp(className, "CTorrentListView::TItem") == 0)
        return m_validity == kValidityTag;
    return qbxUiWindow::IsKindOf(className);
}

void CTorrentListView::TItem::OnLButtonUp(POINT point)
{
    // The base class passes the click on to the children, and a button marks it as handled through
    // SetClickHandled. The old flag is put back afterwards, so a nested call does not disturb an
    // outer one. Only an unhandled click selects the row.
    const bool saved = m_clickHandled;
    m_clickHandled = false;
    qbxUiWindow::OnLButtonUp(point);
    const bool handled = m_clickHandled;
    m_clickHandled = saved;
    if (!handled)
        Select();
}

void CTorrentListView::TItem::SetRect(int x, int y, int cx, int cy)
{
    qbxUiWindow::SetRect(x, y, cx, cy);
    // The children are placed relative to the row: a row that only moved
    // (rows added or removed above it) keeps them.
    const unsigned generation = m_owner ? m_owner->GetLayoutGeneration() : 0;
    // A row without an owner uses generation 0 while a view starts at 1, so joining a view forces
    // a new placement.
    if (m_laidOut && cx == m_laidOutWidth && cy == m_laidOutHeight && generation == m_laidOutGeneration)
        return;
    // Texts measure as -1 while unhosted: such a layout is done again.
    m_laidOut = GetHosterWindow() != nullptr;
    m_laidOutWidth = cx;
    m_laidOutHeight = cy;
    m_laidOutGeneration = generation;
    auto right = [](qbxUiWindow& w) { return static_cast<int>(w.GetRect().right); };
    auto place = [](qbxUiWindow& w, int px, int py, int width, int height) { w.SetRect(px, py, width, height); };

    const int w1 = m_pauseResume.GetPreferredWidth();
    place(m_pauseResume, 8, 6, w1, m_pauseResume.GetFrameHeight());
    // The two right-hand buttons are placed from the right edge. With cx = 600 and both 20 wide,
    // the remove button starts at 571 and the folder button at 547, which leaves 4 pixels between
    // them.
    const int w2 = m_remove.GetPreferredWidth();
    place(m_remove, cx - w2 - 9, 6, w2, m_remove.GetFrameHeight());
    const int w8 = m_openFolder.GetPreferredWidth();
    place(m_openFolder, cx - w2 - 13 - w8, 6, w8, m_openFolder.GetFrameHeight());

    const int titleX = right(m_pauseResume) + 5;
    // The title fills the space between the buttons. With the pause button ending at 28 and the
    // folder button starting at 547, it starts at 33, is 507 wide and ends at 540, 7 pixels short
    // of the button.
    const int titleWidth = static_cast<int>(m_openFolder.GetRect().left) - right(m_pauseResume) - 12;
    place(m_title, titleX, 6, titleWidth, 15);
    place(m_progressLine, titleX, 24, titleWidth, 12);
    place(m_progress, 9, 38, cx - 16, m_progress.GetRowHeight());

    // The caption is right-aligned, so its right edge is cx - 15 whatever its width. SetSelected
    // hides it, but it is still placed because the rates line and the options column are measured
    // from that edge. With cx = 600, r is 585 and the rates line is 354 wide.
    const int t = m_shareOptions.GetTextWidth();
    place(m_shareOptions, cx - t - 15, 59, t, 12);
    const int r = right(m_shareOptions);
    place(m_rates, 10, 51, r - 231, 12);

    if (m_expanded)
        LayOutExpanded(r);
}

void CTorrentListView::TItem::LayOutExpanded(int r)
{
    // The pointer is used unchecked: the caller must know that the expanded part exists.
    TExpanded& e = *m_expanded;
    auto right = [](qbxUiWindow& w) { return static_cast<int>(w.GetRect().right); };
    auto place = [](qbxUiWindow& w, int px, int py, int width, int height) { w.SetRect(px, py, width, height); };
    // The options column starts 206 pixels left of R, further left when its
    // widest line (a wide font or a long translation) would not fit.
    const int gap = 6;
    // The widest of the four option lines, each with its button, gap, label and whatever field
    // follows it.
    const int widest = std::max({
        e.optionRadios[0].GetPreferredWidth() + gap + e.optionLabels[0].GetTextWidth(),
        e.optionRadios[1].GetPreferredWidth() + gap + e.optionLabels[1].GetTextWidth() + 3 + e.ratio.GetPreferredWidth(),
        e.optionRadios[2].GetPreferredWidth() + gap + e.optionLabels[2].GetTextWidth() + 3 +
            e.hours.GetPreferredWidth() + 5 + e.hoursUnit.GetTextWidth(),
        e.removeAfterSharingBox.GetPreferredWidth() + gap + e.removeAfterSharingLabel.GetTextWidth(),
    });
    // A widest line of 240 with r = 585 puts the column at 345.
    const int p = r - std::max(kMinOptionsWidth, widest);
    for (int i = 0; i < 3; ++i) {
        TButton& radio = e.optionRadios[i];
        place(radio, p, kLineY[i], radio.GetPreferredWidth(), radio.GetFrameHeight());
        place(e.optionLabels[i], right(radio) + gap, kLineY[i], e.optionLabels[i].GetTextWidth(), 12);
    }

    // The two value columns: at least the fixed widths, as wide as their
    // longest lines in the labels' font while they fit left of the options.
    const int m = std::min(r - 211, 400);
    // Without an owner both needs are 0, and the fixed widths below apply.
    const int left = m_owner ? m_owner->GetDetailColumnWidth(0) : 0;
    const int rightNeeded = m_owner ? m_owner->GetDetailColumnWidth(1) : 0;
    const int columnGap = 10;
    const int end = p - 10;
    // The right column's need is taken off first, so the left one gives way when space is short,
    // but not below m / 2 - 20. With r = 585 and p = 379, m is 374 and end is 369. Needs of 180
    // and 150 then give l = max(167, min(180, 199)) = 180.
    const int l = std::max(m / 2 - 20, std::min(left, end - 10 - columnGap - rightNeeded));
    // Continuing that example, x2 = max(187, 200) = 200: the right column moves over only when the
    // left one outgrows its half.
    const int x2 = std::max(m / 2, 10 + l + columnGap);
    // Here mm = max(177, min(150, 169)) = 177, so the fixed minimum wins over the smaller need.
    const int mm = std::max(m - m / 2 - 10, std::min(rightNeeded, end - x2));
    for (int i = 0; i < 4; ++i) {
        place(e.details[i], 10, kLineY[i], l, 12);
        place(e.details[4 + i], x2, kLineY[i], mm, 12);
    }
    // The two fields sit 2 pixels above their text lines at 86 and 104. They start from the right
    // edges of labels placed above, so this has to come after the loop over the options.
    place(e.ratio, right(e.optionLabels[1]) + 3, 84, e.ratio.GetPreferredWidth(), e.ratio.GetFrameHeight());
    place(e.hours, right(e.optionLabels[2]) + 3, 102, e.hours.GetPreferredWidth(), e.hours.GetFrameHeight());
    place(e.hoursUnit, right(e.hours) + 5, 104, e.hoursUnit.GetTextWidth(), 12);
    place(e.removeAfterSharingBox, p, 122, e.removeAfterSharingBox.GetPreferredWidth(),
          e.removeAfterSharingBox.GetFrameHeight());
    place(e.removeAfterSharingLabel, right(e.removeAfterSharingBox) + gap, 122,
          e.removeAfterSharingLabel.GetTextWidth(), 12);
}

void CTorrentListView::TItem::Paint(HDC dc)
{
    if (!IsShown())
        return;
    RECT r;
    GetRectInHoster(&r);
    // The background has to be filled before the base class paints the children, or it would cover
    // them.
    HBRUSH brush = ::CreateSolidBrush(kWhite);
    ::FillRect(dc, &r, brush);
    ::DeleteObject(brush);
    qbxUiWindow::Paint(dc);
}

// Changes only what the row shows. The selection itself belongs to the view, so callers that want
// to select a row use Select.
void CTorrentListView::TItem::SetSelected(bool selected)
{
    m_shareOptions.Show(false, true);
    // Deselecting must not build an expanded part just to hide it.
    if (!selected && !m_expanded)
        return;
    TExpanded& e = Expanded();
    for (TLabel& label : e.details)
        label.Show(selected, true);
    for (TLabel& label : e.optionLabels)
        label.Show(selected, true);
    e.hoursUnit.Show(selected, true);
    e.removeAfterSharingLabel.Show(selected, true);
    for (TButton& radio : e.optionRadios)
        radio.Show(selected, true);
    e.ratio.Show(selected, true);
    e.hours.Show(selected, true);
    e.removeAfterSharingBox.Show(selected, true);
}

void CTorrentListView::TItem::Select()
{
    // m_index has to be current: inside an update, the numbers of rows behind an insertion or
    // removal can lag until EndUpdate.
    if (m_owner)
        m_owner->SelectItem(m_index);
}

void CTorrentListView::TItem::Remove()
{
    // Kept in a local because RemoveItem clears m_owner, and the relayout still needs the view.
    // The row is only detached here, not deleted.
    CTorrentListView* owner = m_owner;
    if (!owner)
        return;
    owner->RemoveItem(this);
    owner->RequestLayout();
}

void CTorrentListView::TItem::ScrollIntoView()
{
    qbxUiWindowsHoster* host = GetHoster();
    HWND window = GetHosterWindow();
    if (!host || !window)
        return;
    RECT r;
    GetRectInHoster(&r);
    RECT c;
    ::GetClientRect(window, &c);
    // A row scrolled into view keeps a margin of a twentieth of the client height. At 600 pixels
    // that is 30: a row top at -40 scrolls by -70, a row bottom at 650 by 80. A row that is fully
    // visible does not scroll.
    const int margin = c.bottom / 20;
    if (r.top < 0)
        host->ScrollBy(r.top - margin);
    else if (r.bottom > c.bottom)
        host->ScrollBy(r.bottom - c.bottom + margin);
}

bool CTorrentListView::TItem::MatchesFilter() const
{
    // A row without an owner and an empty filter both count as a match, so the row stays visible.
    if (!m_owner || m_owner->GetFilter().empty())
        return true;
    return FindTextIgnoringTags(m_filterText.c_str(), m_owner->GetFilter().c_str()) != nullptr;
}

void CTorrentListView::TItem::SetFilterText(const wchar_t* text)
{
    const wchar_t* value = text ? text : L"";
    if (m_filterText == value)
        return;
    m_filterText = value;
    const bool hidden = !MatchesFilter();
    // A new text that does not change the row's visibility needs no relayout.
    if (hidden == m_hiddenByFilter)
        return;
    m_hiddenByFilter = hidden;
    Show(!hidden, true);
    if (m_owner)
        m_owner->RequestLayout();
}

void CTorrentListView::TItem::SetTitle(const wchar_t* text) { m_title.SetTextIfChanged(text); }
void CTorrentListView::TItem::SetProgressText(const wchar_t* text) { m_progressLine.SetTextIfChanged(text); }
void CTorrentListView::TItem::SetRatesText(const wchar_t* text) { m_rates.SetTextIfChanged(text); }
// The text is kept in the row even without an expanded part, and Expanded() copies it from there.
// Null counts as empty; i must be from 0 to 7.
void CTorrentListView::TItem::SetDetailText(int i, const wchar_t* text)
{
    const wchar_t* value = text ? text : L"";
    if (m_detailTexts[static_cast<size_t>(i)] != value)
        m_detailTexts[static_cast<size_t>(i)] = value;
    if (m_expanded)
        m_expanded->details[i].SetTextIfChanged(value);
}

// These numbers decide where a value appears: 0 to 3 from top to bottom on the left, 4 to 7 on the
// right. SetLongestDetailTexts expects the same order, since the columns are measured by it.
void CTorrentListView::TItem::SetDownloadedText(const wchar_t* text) { SetDetailText(0, text); }
void CTorrentListView::TItem::SetRemainingText(const wchar_t* text) { SetDetailText(1, text); }
void CTorrentListView::TItem::SetUploadedText(const wchar_t* text) { SetDetailText(2, text); }
void CTorrentListView::TItem::SetPeersText(const wchar_t* text) { SetDetailText(3, text); }
void CTorrentListView::TItem::SetDownloadSpeedText(const wchar_t* text) { SetDetailText(4, text); }
void CTorrentListView::TItem::SetRatioText(const wchar_t* text) { SetDetailText(5, text); }
void CTorrentListView::TItem::SetUploadSpeedText(const wchar_t* text) { SetDetailText(6, text); }
void CTorrentListView::TItem::SetSeedsText(const wchar_t* text) { SetDetailText(7, text); }

void CTorrentListView::TItem::SetDetailTexts(const TDetailTexts& texts)
{
    for (size_t i = 0; i < texts.size(); ++i)
        SetDetailText(static_cast<int>(i), texts[i].c_str());
}

void CTorrentListView::TItem::SetRunning(bool running)
{
    if (running == m_running)
        return;
    // The button offers the opposite of the current state: a running row sends the pause command,
    // a paused one the resume command.
    m_pauseResume.SetChecked(!running);
    m_pauseResume.Invalidate();
    m_pauseResume.SetCommandId(running ? ID_ROW_PAUSE : ID_ROW_RESUME);
    // Must be set before UpdateProgressBitmap, which chooses the bitmap from it.
    m_running = running;
    UpdateProgressBitmap();
    if (m_owner)
        m_pauseResume.SetTooltipText(running ? m_owner->GetPauseText() : m_owner->GetStartText());
}

void CTorrentListView::TItem::SetFinished(bool finished)
{
    if (finished == m_finished)
        return;
    m_finished = finished;
    UpdateProgressBitmap();
}

UINT CTorrentListView::TItem::GetProgressBitmapId() const
{
    // Paused takes precedence: a finished torrent that is paused shows the paused bar.
    if (!m_running)
        return IDB_PROGRESS_PAUSED;
    return m_finished ? IDB_PROGRESS_FINISHED : IDB_PROGRESS_DOWNLOADING;
}

void CTorrentListView::TItem::UpdateProgressBitmap()
{
    m_progress.SetBitmap(GetProgressBitmapId());
    m_progress.Invalidate();
}

void CTorrentListView::TItem::SetProgress(double progress)
{
    // Repeating a value costs no repaint. NaN is not equal even to itself, so it reaches the bar
    // on every call.
    if (!std::isnan(progress) && progress == m_lastProgress)
        return;
    m_lastProgress = progress;
    m_progress.SetPosition(progress);
    m_progress.Invalidate();
}

void CTorrentListView::TItem::SetSeedingOption(int option)
{
    // A value outside 0 to 2 is ignored, and the previous option stays.
    if (option < 0 || option >= 3)
        return;
    // Stored before the test for the expanded part, so a part built later starts with the right
    // option.
    m_seedingOption = option;
    if (!m_expanded)
        return;
    TExpanded& e = *m_expanded;
    for (int i = 0; i < 3; ++i) {
        e.optionRadios[i].SetChecked(i == option);
        e.optionRadios[i].Invalidate();
    }
    // The ratio belongs to option 1 and the hours to option 2. Removing after sharing needs one of
    // these two limits, so option 0 disables the box, though its stored setting is kept.
    e.ratio.Enable(option == 1);
    e.hours.Enable(option == 2);
    e.removeAfterSharingBox.Enable(option == 1 || option == 2);
}

int CTorrentListView::TItem::GetSeedingOption() const
{
    return m_seedingOption;
}

void CTorrentListView::TItem::SetRemoveAfterSharing(bool remove)
{
    // The row keeps the setting itself, so it can be read without an expanded part.
    m_removeAfterSharing = remove;
    if (!m_expanded)
        return;
    m_expanded->removeAfterSharingBox.SetChecked(remove);
    m_expanded->removeAfterSharingBox.Invalidate();
}

bool CTorrentListView::TItem::IsRemoveAfterSharing() const
{
    return m_removeAfterSharing;
}

std::wstring CTorrentListView::TItem::FormatRatioCaption(double ratio)
{
    wchar_t text[64];
    std::swprintf(text, 64, L"%.2f", ratio);
    std::wstring caption = text;
    const size_t point = caption.find(L'.');
    // Trailing zeros go, then a bare point: "1.50" becomes "1.5" and "2.00" becomes "2". The point
    // stops the loop, so "100.00" ends as "100". Where the locale writes another decimal sign, the
    // text stays untrimmed.
    if (point != std::wstring::npos) {
        while (!caption.empty() && caption.back() == L'0')
            caption.pop_back();
        if (!caption.empty() && caption.back() == L'.')
            caption.pop_back();
    }
    return caption;
}

void CTorrentListView::TItem::SetRatio(double ratio)
{
    // Set on every row each time its facts change: no text made for the same value.
    if (m_ratioSet && ratio == m_ratio)
        return;
    // m_ratioSet lets the first call through even if its value equals the initial m_ratio.
    m_ratioSet = true;
    m_ratio = ratio;
    std::wstring caption = FormatRatioCaption(ratio);
    // Different ratios can share a caption: 1.501 and 1.502 both read "1.5", and the button is not
    // repainted.
    if (caption == m_ratioCaption)
        return;
    m_ratioCaption = std::move(caption);
    if (m_expanded && m_ratioCaption != m_expanded->ratio.GetText()) {
        m_expanded->ratio.SetText(m_ratioCaption.c_str());
        m_expanded->ratio.Invalidate();
    }
}

void CTorrentListView::TItem::SetHours(unsigned hours)
{
    // An expanded row's field takes the value again (over what was typed).
    if (hours == m_hours && !m_expanded)
        return;
    m_hours = hours;
    // The text form is kept for GetHours and for an expanded part that is built later.
    m_hoursCaption = std::to_wstring(hours);
    if (m_expanded)
        m_expanded->hours.SetValueText(m_hoursCaption);
}

bool CTorrentListView::TItem::GetHours(unsigned& hours) const
{
    // The field's own text: the user may have typed into it.
    return TEdit::ParseValue(m_expanded ? m_expanded->hours.GetText().c_str() : m_hoursCaption.c_str(), hours);
}

bool CTorrentListView::TItem::IsSelected() const
{
    // The row itself, not its number: within an update the numbers of the
    // rows after an inserted one are not yet right.
    if (!m_owner)
        return false;
    // GetItem does not check its index, so the range is tested first.
    const int selected = m_owner->GetSelectedIndex();
    return selected >= 0 && selected < m_owner->GetItemCount() && m_owner->GetItem(selected) == this;
}

int CTorrentListView::TItem::GetHeight() const
{
    return IsSelected() ? CTorrentListView::kSelectedRowHeight : CTorrentListView::kRowHeight;
}

// The view comes as a parameter because the constructor applies the texts before InsertItem has
// set m_owner.
void CTorrentListView::TItem::ApplyTooltipTexts(CTorrentListView* view)
{
    if (!view)
        return;
    m_pauseResume.SetTooltipText(m_running ? view->GetPauseText() : view->GetStartText());
    m_remove.SetTooltipText(view->GetDeleteTorrentText());
    m_openFolder.SetTooltipText(view->GetOpenFolderText());
}

void CTorrentListView::TItem::CreateTooltips(HWND host)
{
    // A row without an owner uses the same words that the view's setters fall back to.
    const std::wstring pause = m_owner ? m_owner->GetPauseText() : L"Pause";
    const std::wstring folder = m_owner ? m_owner->GetOpenFolderText() : L"Open folder";
    const std::wstring remove = m_owner ? m_owner->GetDeleteTorrentText() : L"Delete torrent";
    m_pauseResume.CreateTooltipOnHover(host, pause);
    m_openFolder.CreateTooltipOnHover(host, folder);
    m_remove.CreateTooltipOnHover(host, remove);
}
