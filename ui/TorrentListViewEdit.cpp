#include "ui/TorrentListViewEdit.h"

#include <cstring>

#include "ui/TorrentListViewItem.h"

bool CTorrentListView::TEdit::IsKindOf(const char* className) const
{
    if (className && std::strcmp(className, "CTorrentListView::TEdit") == 0)
        return true;
    return qbxUiEditWindow::IsKindOf(className);
}

bool CTorrentListView::TEdit::ParseValue(const wchar_t* text, unsigned& value)
{
    if (!text || !*text)
        return false;
    unsigned long long result = 0;
    for (const wchar_t* p = text; *p; ++p) {
        if (*p < L'0' || *p > L'9')
            return false;
        result = result * 10 + static_cast<unsigned>(*p - L'0');
        if (result > kMaxValue)
            return false;
    }
    value = static_cast<unsigned>(result);
    return true;
}

void CTorrentListView::TEdit::SetValueText(const std::wstring& text)
{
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
