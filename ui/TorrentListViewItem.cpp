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
const int kLineY[4] = {68, 86, 104, 122};
// The row commands a link in a row text (the string table's or a
// translation's) may carry. Never the title's: it holds the torrent's name,
// which comes from outside and must stay text.
const UINT kRowLinkCommands[] = {ID_ROW_PAUSE,          ID_ROW_RESUME,          ID_ROW_OPEN_FOLDER,
                                 ID_ROW_REMOVE_MENU,    ID_ROW_REMOVE,          ID_ROW_REMOVE_WITH_FILES,
                                 ID_ROW_SHARE_ALWAYS,   ID_ROW_SHARE_WHILE_RATIO, ID_ROW_SHARE_FOR_HOURS,
                                 ID_ROW_REMOVE_AFTER_SHARING, ID_ROW_RATIO};

} // namespace

qbxUiBitmap* CTorrentListView::TItem::GetStrip(UINT resourceId)
{
    static std::map<UINT, std::unique_ptr<qbxUiBitmap>> strips;
    auto& strip = strips[resourceId];
    if (!strip)
        strip = std::make_unique<qbxUiBitmap>(resourceId);
    return strip.get();
}

CTorrentListView::TItem::TItem(CTorrentListView* owner, int index)
{
    const UINT paused = IDB_PAUSE_RESUME;
    m_pauseResume.Setup(L"", ID_ROW_PAUSE, GetStrip(paused), qbxUiButtonWindow::kEightFrames, kButtonIncrement, kWhite);
    m_remove.Setup(L"", ID_ROW_REMOVE_MENU, GetStrip(IDB_REMOVE), 0, kButtonIncrement, kWhite);
    m_progress.SetBitmap(IDB_PROGRESS_DOWNLOADING);
    m_title.SetStyle(0, 4, kTitleColour);
    {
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
    for (TLabel& label : m_details) {
        label.SetStyle(0, 0, kGrey);
        label.SetText(L"");
    }
    const UINT optionCommands[3] = {ID_ROW_SHARE_ALWAYS, ID_ROW_SHARE_WHILE_RATIO, ID_ROW_SHARE_FOR_HOURS};
    for (int i = 0; i < 3; ++i) {
        m_optionLabels[i].SetStyle(optionCommands[i], 0, kOptionColour);
        m_optionRadios[i].Setup(L"", optionCommands[i], GetStrip(IDB_RADIO), qbxUiButtonWindow::kEightFrames,
                                kButtonIncrement, kWhite);
    }
    m_hoursUnit.SetStyle(0, 0, kGrey);
    m_removeAfterSharingLabel.SetStyle(ID_ROW_REMOVE_AFTER_SHARING, 0, kOptionColour);
    m_ratio.Setup(L"1.0", ID_ROW_RATIO, GetStrip(IDB_RATIO_BUTTON), 0, 0, 0);
    m_ratio.SetTextMargins(2, 2, -14, -1);
    m_hours.Setup(L"24", ID_ROW_HOURS, GetStrip(IDB_HOURS_FIELD), 0, 0, 0);
    m_hours.SetTextMargins(2, 2, -2, -1);
    m_removeAfterSharingBox.Setup(L"", ID_ROW_REMOVE_AFTER_SHARING, GetStrip(IDB_CHECK_BOX),
                                  qbxUiButtonWindow::kEightFrames, kButtonIncrement, kWhite);

    std::vector<TLabel*> linked = {&m_progressLine, &m_shareOptions, &m_rates, &m_hoursUnit,
                                   &m_removeAfterSharingLabel};
    for (TLabel& label : m_details)
        linked.push_back(&label);
    for (TLabel& label : m_optionLabels)
        linked.push_back(&label);
    for (TLabel* label : linked)
        for (UINT id : kRowLinkCommands)
            label->AllowLink(id);

    qbxUiWindow* order[] = {&m_pauseResume, &m_remove, &m_progress, &m_title, &m_progressLine, &m_shareOptions,
                            &m_rates, &m_openFolder};
    for (qbxUiWindow* widget : order)
        AddChild(widget);
    for (TLabel& label : m_details)
        AddChild(&label);
    for (TLabel& label : m_optionLabels)
        AddChild(&label);
    AddChild(&m_hoursUnit);
    AddChild(&m_removeAfterSharingLabel);
    AddChild(&m_optionRadios[0]);
    AddChild(&m_optionRadios[1]);
    AddChild(&m_optionRadios[2]);
    AddChild(&m_removeAfterSharingBox);
    AddChild(&m_ratio);
    AddChild(&m_hours);

    SetSelected(false);
    SetSeedingOption(0);
    SetRemoveAfterSharing(true);
    SetRunning(true);
    if (owner) {
        owner->ApplyTexts(this);
        owner->InsertItem(this, index);
    }
}

CTorrentListView::TItem::~TItem()
{
    if (m_owner)
        m_owner->RemoveItem(this);
}

bool CTorrentListView::TItem::IsKindOf(const char* className) const
{
    if (className && std::strcmp(className, "CTorrentListView::TItem") == 0)
        return m_validity == kValidityTag;
    return qbxUiWindow::IsKindOf(className);
}

void CTorrentListView::TItem::OnLButtonUp(POINT point)
{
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
    const int w2 = m_remove.GetPreferredWidth();
    place(m_remove, cx - w2 - 9, 6, w2, m_remove.GetFrameHeight());
    const int w8 = m_openFolder.GetPreferredWidth();
    place(m_openFolder, cx - w2 - 13 - w8, 6, w8, m_openFolder.GetFrameHeight());

    const int titleX = right(m_pauseResume) + 5;
    const int titleWidth = static_cast<int>(m_openFolder.GetRect().left) - right(m_pauseResume) - 12;
    place(m_title, titleX, 6, titleWidth, 15);
    place(m_progressLine, titleX, 24, titleWidth, 12);
    place(m_progress, 9, 38, cx - 16, m_progress.GetRowHeight());

    const int t = m_shareOptions.GetTextWidth();
    place(m_shareOptions, cx - t - 15, 59, t, 12);
    const int r = right(m_shareOptions);
    place(m_rates, 10, 51, r - 231, 12);

    // The options column starts 206 pixels left of R, further left when its
    // widest line (a wide font or a long translation) would not fit.
    const int gap = 6;
    const int widest = std::max({
        m_optionRadios[0].GetPreferredWidth() + gap + m_optionLabels[0].GetTextWidth(),
        m_optionRadios[1].GetPreferredWidth() + gap + m_optionLabels[1].GetTextWidth() + 3 + m_ratio.GetPreferredWidth(),
        m_optionRadios[2].GetPreferredWidth() + gap + m_optionLabels[2].GetTextWidth() + 3 +
            m_hours.GetPreferredWidth() + 5 + m_hoursUnit.GetTextWidth(),
        m_removeAfterSharingBox.GetPreferredWidth() + gap + m_removeAfterSharingLabel.GetTextWidth(),
    });
    const int p = r - std::max(kMinOptionsWidth, widest);
    for (int i = 0; i < 3; ++i) {
        TButton& radio = m_optionRadios[i];
        place(radio, p, kLineY[i], radio.GetPreferredWidth(), radio.GetFrameHeight());
        place(m_optionLabels[i], right(radio) + gap, kLineY[i], m_optionLabels[i].GetTextWidth(), 12);
    }

    // The two value columns: at least the fixed widths, as wide as their
    // longest lines in the labels' font while they fit left of the options.
    const int m = std::min(r - 211, 400);
    const int left = m_owner ? m_owner->GetDetailColumnWidth(0) : 0;
    const int rightNeeded = m_owner ? m_owner->GetDetailColumnWidth(1) : 0;
    const int columnGap = 10;
    const int end = p - 10;
    const int l = std::max(m / 2 - 20, std::min(left, end - 10 - columnGap - rightNeeded));
    const int x2 = std::max(m / 2, 10 + l + columnGap);
    const int mm = std::max(m - m / 2 - 10, std::min(rightNeeded, end - x2));
    for (int i = 0; i < 4; ++i) {
        place(m_details[i], 10, kLineY[i], l, 12);
        place(m_details[4 + i], x2, kLineY[i], mm, 12);
    }
    place(m_ratio, right(m_optionLabels[1]) + 3, 84, m_ratio.GetPreferredWidth(), m_ratio.GetFrameHeight());
    place(m_hours, right(m_optionLabels[2]) + 3, 102, m_hours.GetPreferredWidth(), m_hours.GetFrameHeight());
    place(m_hoursUnit, right(m_hours) + 5, 104, m_hoursUnit.GetTextWidth(), 12);
    place(m_removeAfterSharingBox, p, 122, m_removeAfterSharingBox.GetPreferredWidth(),
          m_removeAfterSharingBox.GetFrameHeight());
    place(m_removeAfterSharingLabel, right(m_removeAfterSharingBox) + gap, 122,
          m_removeAfterSharingLabel.GetTextWidth(), 12);
}

void CTorrentListView::TItem::Paint(HDC dc)
{
    if (!IsShown())
        return;
    RECT r;
    GetRectInHoster(&r);
    HBRUSH brush = ::CreateSolidBrush(kWhite);
    ::FillRect(dc, &r, brush);
    ::DeleteObject(brush);
    qbxUiWindow::Paint(dc);
}

void CTorrentListView::TItem::SetSelected(bool selected)
{
    for (TLabel& label : m_details)
        label.Show(selected, true);
    for (TLabel& label : m_optionLabels)
        label.Show(selected, true);
    m_hoursUnit.Show(selected, true);
    m_removeAfterSharingLabel.Show(selected, true);
    for (TButton& radio : m_optionRadios)
        radio.Show(selected, true);
    m_ratio.Show(selected, true);
    m_hours.Show(selected, true);
    m_removeAfterSharingBox.Show(selected, true);
    m_shareOptions.Show(false, true);
}

void CTorrentListView::TItem::Select()
{
    if (m_owner)
        m_owner->SelectItem(m_index);
}

void CTorrentListView::TItem::Remove()
{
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
    const int margin = c.bottom / 20;
    if (r.top < 0)
        host->ScrollBy(r.top - margin);
    else if (r.bottom > c.bottom)
        host->ScrollBy(r.bottom - c.bottom + margin);
}

bool CTorrentListView::TItem::MatchesFilter() const
{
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
void CTorrentListView::TItem::SetDownloadedText(const wchar_t* text) { m_details[0].SetTextIfChanged(text); }
void CTorrentListView::TItem::SetRemainingText(const wchar_t* text) { m_details[1].SetTextIfChanged(text); }
void CTorrentListView::TItem::SetUploadedText(const wchar_t* text) { m_details[2].SetTextIfChanged(text); }
void CTorrentListView::TItem::SetPeersText(const wchar_t* text) { m_details[3].SetTextIfChanged(text); }
void CTorrentListView::TItem::SetDownloadSpeedText(const wchar_t* text) { m_details[4].SetTextIfChanged(text); }
void CTorrentListView::TItem::SetRatioText(const wchar_t* text) { m_details[5].SetTextIfChanged(text); }
void CTorrentListView::TItem::SetUploadSpeedText(const wchar_t* text) { m_details[6].SetTextIfChanged(text); }
void CTorrentListView::TItem::SetSeedsText(const wchar_t* text) { m_details[7].SetTextIfChanged(text); }

void CTorrentListView::TItem::SetRunning(bool running)
{
    if (running == m_running)
        return;
    m_pauseResume.SetChecked(!running);
    m_pauseResume.Invalidate();
    m_pauseResume.SetCommandId(running ? ID_ROW_PAUSE : ID_ROW_RESUME);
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
    if (!std::isnan(progress) && progress == m_lastProgress)
        return;
    m_lastProgress = progress;
    m_progress.SetPosition(progress);
    m_progress.Invalidate();
}

void CTorrentListView::TItem::SetSeedingOption(int option)
{
    if (option < 0 || option >= 3)
        return;
    for (int i = 0; i < 3; ++i) {
        m_optionRadios[i].SetChecked(i == option);
        m_optionRadios[i].Invalidate();
    }
    m_ratio.Enable(option == 1);
    m_hours.Enable(option == 2);
    m_removeAfterSharingBox.Enable(option == 1 || option == 2);
}

int CTorrentListView::TItem::GetSeedingOption() const
{
    if (m_optionRadios[1].IsChecked())
        return 1;
    if (m_optionRadios[2].IsChecked())
        return 2;
    return 0;
}

void CTorrentListView::TItem::SetRemoveAfterSharing(bool remove)
{
    m_removeAfterSharingBox.SetChecked(remove);
    m_removeAfterSharingBox.Invalidate();
}

bool CTorrentListView::TItem::IsRemoveAfterSharing() const
{
    return m_removeAfterSharingBox.IsChecked();
}

std::wstring CTorrentListView::TItem::FormatRatioCaption(double ratio)
{
    wchar_t text[64];
    std::swprintf(text, 64, L"%.2f", ratio);
    std::wstring caption = text;
    const size_t point = caption.find(L'.');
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
    const std::wstring caption = FormatRatioCaption(ratio);
    if (caption != m_ratio.GetText()) {
        m_ratio.SetText(caption.c_str());
        m_ratio.Invalidate();
    }
}

void CTorrentListView::TItem::SetHours(unsigned hours)
{
    m_hours.SetValueText(std::to_wstring(hours));
}

bool CTorrentListView::TItem::GetHours(unsigned& hours) const
{
    return TEdit::ParseValue(m_hours.GetText().c_str(), hours);
}

bool CTorrentListView::TItem::IsSelected() const
{
    return m_owner && m_index >= 0 && m_owner->GetSelectedIndex() == m_index;
}

int CTorrentListView::TItem::GetHeight() const
{
    return IsSelected() ? CTorrentListView::kSelectedRowHeight : CTorrentListView::kRowHeight;
}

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
    const std::wstring pause = m_owner ? m_owner->GetPauseText() : L"Pause";
    const std::wstring folder = m_owner ? m_owner->GetOpenFolderText() : L"Open folder";
    const std::wstring remove = m_owner ? m_owner->GetDeleteTorrentText() : L"Delete torrent";
    m_pauseResume.CreateTooltipOnHover(host, pause);
    m_openFolder.CreateTooltipOnHover(host, folder);
    m_remove.CreateTooltipOnHover(host, remove);
}
