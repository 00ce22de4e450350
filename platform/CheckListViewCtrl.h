#pragma once
// A report list view with a check box on every row and full-row selection.
// Attaches to an existing control; every call is a message to the control,
// so another thread may call it (the call then waits for the control's
// thread, which must be pumping messages).
#include <string>
#include <windows.h>
#include <commctrl.h>

#include "platform/Window.h"

namespace platform {

class CCheckListViewCtrl : public CWindow {
public:
    // Binds the control and turns check boxes and full-row selection on.
    BOOL SubclassWindow(HWND list);

    int GetItemCount() const;
    // The row's position after insertion (a sorted list moves it); -1 on failure.
    int InsertItem(int position, const std::wstring& text);
    BOOL SetItemText(int row, int column, const std::wstring& text);
    BOOL SetItemData(int row, LPARAM data);
    // False when the row cannot be read; data is unchanged then.
    bool GetItemData(int row, LPARAM& data) const;
    BOOL GetCheckState(int row) const;
    BOOL SetCheckState(int row, BOOL check);
    BOOL IsSelected(int row) const;
    BOOL SetSelected(int row, BOOL select);
    int InsertColumn(int column, const std::wstring& header);
    BOOL SetColumnText(int column, const std::wstring& header);
    BOOL SetColumnWidth(int column, int width);
    std::wstring GetItemText(int row, int column) const;
};

} // namespace platform
