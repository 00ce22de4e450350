/*
 * Finds the enclosing row by walking up from the button and reports the click there. The handled
 * mark keeps the row's OnLButtonUp from selecting the row as well.
 */
#include "ui/TorrentListViewButton.h"

#include <cstring>

#include "ui/TorrentListViewItem.h"

bool CTorrentListView::TButton::IsKindOf(const char* className) const
{
    if (className && std::strcmp(className, "CTorrentListView::TButton") == 0)
        return true;
    return qbxUiButtonWindow::IsKindOf(className);
}

void CTorrentListView::TButton::OnClick()
{
    TItem* row = CTorrentListView::FindItemOfWidget(this);
    HWND window = GetHosterWindow();
    if (!row || !window)
        return;
    row->SetClickHandled();
    if (m_commandId != 0)
        ::PostMessageW(window, WM_COMMAND, m_commandId, row->GetWidgetId());
}
