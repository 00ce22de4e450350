/*
 * Turns a label's click into a command for its row or for itself, and skips text updates that
 * would change nothing.
 */
#include "ui/TorrentListViewLabel.h"

#include <cstring>

#include "ui/TorrentListViewItem.h"

bool CTorrentListView::TLabel::IsKindOf(const char* className) const
{
    if (className && std::strcmp(className, "CTorrentListView::TLabel") == 0)
        return true;
    return qbxUiLabelWindow::IsKindOf(className);
}

void CTorrentListView::TLabel::OnClick(UINT id)
{
    // Dropped before the comparisons below, since a label whose m_commandId is 0 would otherwise
    // match it and post command 0.
    if (id == 0)
        return;
    TItem* row = CTorrentListView::FindItemOfWidget(this);
    if (!row)
        return;
    if (m_hotLink != 0 && id == static_cast<UINT>(m_hotLink) && IsLinkAllowed(m_hotLink)) {
        row->SetClickHandled();
        PostCommand(id, *row);
    } else if (id == m_commandId) {
        PostCommand(id, *this);
    }
}

void CTorrentListView::TLabel::SetTextIfChanged(const wchar_t* text)
{
    const wchar_t* value = text ? text : L"";
    if (m_text != value)
        SetText(value);
}
