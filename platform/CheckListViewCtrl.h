#pragma once
// A virtual report list view (LVS_OWNERDATA) with a check box on every row
// and full-row selection. The owner keeps the rows and their check state:
// it answers LVN_GETDISPINFO (texts, and the state image the control asks
// for to draw the box) and gives the control two hooks to read and set a
// row's check. A click on a box, the space key and LVM_SETITEMSTATE with a
// state image, from whichever thread, all end in the owner's setter on the
// control's thread, and each change is told to the parent as LVN_ITEMCHANGED
// with the old and the new state image, as a list that keeps its own boxes
// does. LVM_GETITEMSTATE answers the owner's check. Selection and focus stay
// the control's, by row position. Subclassed and used on the control's thread.
#include <functional>
#include <string>
#include <windows.h>
#include <commctrl.h>

#include "platform/WindowImpl.h"

namespace platform {

class CCheckListViewCtrl : public CWindowImplRoot {
public:
    struct Checks {
        std::function<bool(int row)> get;
        std::function<void(int row, bool checked)> set;
    };

    // Binds the control (created with LVS_OWNERDATA), turns check boxes and
    // full-row selection on and asks the owner for the state image.
    BOOL SubclassWindow(HWND list, Checks checks);

    int GetItemCount() const;
    // The number of rows; the view keeps its scroll position.
    BOOL SetItemCount(int count);
    // Every visible row drawn again (after the owner changed many).
    void RedrawAll();
    // Off around changes of many rows' selection: the list then draws once
    // at the end instead of invalidating row by row; on again draws it all.
    void SetRedraw(bool redraw);
    BOOL GetCheckState(int row) const;
    // Through the same road as a click: the owner's setter, then LVN_ITEMCHANGED.
    BOOL SetCheckState(int row, BOOL check);
    BOOL IsSelected(int row) const;
    // Row -1: every row.
    BOOL SetSelected(int row, BOOL select);
    int GetSelectedCount() const;
    // The next selected row after `after` (-1: from the start); -1 when none.
    int GetNextSelected(int after) const;
    int GetFocusedRow() const;
    int InsertColumn(int column, const std::wstring& header);
    BOOL SetColumnText(int column, const std::wstring& header);
    BOOL SetColumnWidth(int column, int width);
    std::wstring GetItemText(int row, int column) const;

    BEGIN_MSG_MAP(CCheckListViewCtrl)
        MESSAGE_HANDLER(LVM_SETITEMSTATE, OnSetItemState)
        MESSAGE_HANDLER(LVM_GETITEMSTATE, OnGetItemState)
        MESSAGE_HANDLER(WM_LBUTTONDOWN, OnButtonDown)
        MESSAGE_HANDLER(WM_LBUTTONDBLCLK, OnButtonDown)
        MESSAGE_HANDLER(WM_KEYDOWN, OnKeyDown)
        MESSAGE_HANDLER(WM_CHAR, OnChar)
    END_MSG_MAP()

private:
    LRESULT OnSetItemState(UINT, WPARAM wParam, LPARAM lParam, BOOL& handled);
    LRESULT OnGetItemState(UINT, WPARAM wParam, LPARAM lParam, BOOL& handled);
    LRESULT OnButtonDown(UINT, WPARAM, LPARAM lParam, BOOL& handled);
    LRESULT OnKeyDown(UINT, WPARAM key, LPARAM, BOOL& handled);
    LRESULT OnChar(UINT, WPARAM key, LPARAM, BOOL& handled);
    // Sets one row's check; the parent hears of a change.
    void ApplyCheck(int row, bool check);

    Checks m_checks;
};

} // namespace platform
