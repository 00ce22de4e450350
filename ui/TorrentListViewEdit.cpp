/*
 * Accepts or reverts a committed text, with m_lastGood as the value to return to.
 */
#include "ui/TorrentListViewEdit.h"

#include <cstring>

#include "core/DecimalText.h"
#include "ui/TorrentListViewItem.h"

bool CTorrentListView::TEdit::IsKindOf(const char* className) const
{
    if (className && std::strcmp(className, "CTorrentListView::TEdit") == 0)
        return true;
    return qbxUiEditWindow::IsKindOf(className);
}

bool CTorrentListView::TEdit::ParseValue(const wchar_t* text, unsigned& value)
{
    uint32_t parsed = 0;
    // A failed parse leaves value untouched. The limit of 1193046 hours is 4294965600 seconds; one
    // hour more would pass 32 bits.
    if (!text || !ParseDecimal(text, kMaxValue, parsed))
        return false;
    value = parsed;
    return true;
}

void CTorrentListView::TEdit::SetValueText(const std::wstring& text)
{
    // Remembered even when the caption already matches, so a refused edit returns to this value.
    m_lastGood = text;
    if (GetText() != text) {
        SetText(text.c_str());
        Invalidate();
    }
}

void CTorrentListView::TEdit::OnTextChanged()
{
    unsigned value = 0;
    if (!ParseValue(GetText().c_str(), value)) {
        SetText(m_lastGood.c_str());
        return;
    }
    m_lastGood = GetText();
    TItem* row = CTorrentListView::FindItemOfWidget(this);
    HWND window = GetHosterWindow();
    if (row && window && m_commandId != 0)
        ::PostMessageW(window, WM_COMMAND, m_commandId, row->GetWidgetId());
}
