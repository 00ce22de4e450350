/*
 * Puts check boxes on a virtual list view whose check state lives with the owner. Messages that
 * set or read item state are split: the state-image bits go through the two hooks, the other bits
 * to the control's default procedure. Clicks, the space key and set messages meet in ApplyCheck.
 * SubclassWindow must succeed first, since the handlers call the hooks without testing them.
 */
#include "platform/CheckListViewCtrl.h"

#include <utility>
#include <vector>

namespace platform {
namespace {

// State images count from one and start at bit 12: 1 becomes 0x1000 for an empty box, 2 becomes
// 0x2000 for a ticked one.
constexpr UINT kUnchecked = INDEXTOSTATEIMAGEMASK(1);
constexpr UINT kChecked = INDEXTOSTATEIMAGEMASK(2);

} // namespace

BOOL CCheckListViewCtrl::SubclassWindow(HWND list, Checks checks)
{
    // The hooks are tested before the window is touched, so a missing one leaves it unsubclassed.
    if (!checks.get || !checks.set || !CWindowImplRoot::SubclassWindow(list))
        return FALSE;
    m_checks = std::move(checks);
    const DWORD styles = LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT;
    // The first argument is the mask: extended styles outside these two stay as they were.
    SendMessage(LVM_SETEXTENDEDLISTVIEWSTYLE, styles, styles);
    // A virtual list stores no state image: it asks for it with LVN_GETDISPINFO.
    SendMessage(LVM_SETCALLBACKMASK, LVIS_STATEIMAGEMASK);
    return TRUE;
}

int CCheckListViewCtrl::GetItemCount() const
{
    return static_cast<int>(SendMessage(LVM_GETITEMCOUNT));
}

BOOL CCheckListViewCtrl::SetItemCount(int count)
{
    return static_cast<BOOL>(SendMessage(LVM_SETITEMCOUNT, count, LVSICF_NOSCROLL));
}

void CCheckListViewCtrl::RedrawAll()
{
    if (m_hWnd)
        ::InvalidateRect(m_hWnd, nullptr, FALSE);
}

void CCheckListViewCtrl::SetRedraw(bool redraw)
{
    SendMessage(WM_SETREDRAW, redraw ? TRUE : FALSE);
    if (redraw)
        RedrawAll();
}

BOOL CCheckListViewCtrl::GetCheckState(int row) const
{
    // Answered by OnGetItemState from the owner's hook; a row out of range carries no image and
    // reads as unchecked.
    return (static_cast<UINT>(SendMessage(LVM_GETITEMSTATE, row, LVIS_STATEIMAGEMASK)) & LVIS_STATEIMAGEMASK) ==
           kChecked;
}

BOOL CCheckListViewCtrl::SetCheckState(int row, BOOL check)
{
    LVITEMW item{};
    item.stateMask = LVIS_STATEIMAGEMASK;
    item.state = check ? kChecked : kUnchecked;
    return static_cast<BOOL>(SendMessage(LVM_SETITEMSTATE, row, reinterpret_cast<LPARAM>(&item)));
}

BOOL CCheckListViewCtrl::IsSelected(int row) const
{
    return (SendMessage(LVM_GETITEMSTATE, row, LVIS_SELECTED) & LVIS_SELECTED) != 0;
}

BOOL CCheckListViewCtrl::SetSelected(int row, BOOL select)
{
    LVITEMW item{};
    item.stateMask = LVIS_SELECTED;
    item.state = select ? LVIS_SELECTED : 0;
    return static_cast<BOOL>(SendMessage(LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item)));
}

int CCheckListViewCtrl::GetSelectedCount() const
{
    return static_cast<int>(SendMessage(LVM_GETSELECTEDCOUNT));
}

int CCheckListViewCtrl::GetNextSelected(int after) const
{
    return static_cast<int>(SendMessage(LVM_GETNEXTITEM, static_cast<WPARAM>(after), LVNI_SELECTED));
}

int CCheckListViewCtrl::GetFocusedRow() const
{
    return static_cast<int>(SendMessage(LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED));
}

int CCheckListViewCtrl::InsertColumn(int column, const std::wstring& header)
{
    LVCOLUMNW info{};
    info.mask = LVCF_TEXT | LVCF_SUBITEM;
    info.pszText = const_cast<wchar_t*>(header.c_str());
    info.iSubItem = column;
    return static_cast<int>(SendMessage(LVM_INSERTCOLUMNW, column, reinterpret_cast<LPARAM>(&info)));
}

BOOL CCheckListViewCtrl::SetColumnText(int column, const std::wstring& header)
{
    LVCOLUMNW info{};
    info.mask = LVCF_TEXT;
    info.pszText = const_cast<wchar_t*>(header.c_str());
    return static_cast<BOOL>(SendMessage(LVM_SETCOLUMNW, column, reinterpret_cast<LPARAM>(&info)));
}

BOOL CCheckListViewCtrl::SetColumnWidth(int column, int width)
{
    return static_cast<BOOL>(SendMessage(LVM_SETCOLUMNWIDTH, column, MAKELPARAM(width, 0)));
}

std::wstring CCheckListViewCtrl::GetItemText(int row, int column) const
{
    // At most 1023 characters come back, as the null needs a place; longer texts are cut.
    std::vector<wchar_t> buffer(1024, L'\0');
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = buffer.data();
    item.cchTextMax = static_cast<int>(buffer.size());
    const LRESULT length = SendMessage(LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item));
    return std::wstring(buffer.data(), static_cast<size_t>(length > 0 ? length : 0));
}

void CCheckListViewCtrl::ApplyCheck(int row, bool check)
{
    if (row < 0 || row >= GetItemCount())
        return;
    const bool old = m_checks.get(row);
    if (old == check)
        return;
    m_checks.set(row, check);
    SendMessage(LVM_REDRAWITEMS, row, row);
    // The control stores no box state that could change, so the notification is built by hand.
    // Ticking row 3 sends item 3 with old state 0x1000 and new state 0x2000; the setter has
    // already run, so a parent that reads the check back gets the new one.
    NMLISTVIEW change{};
    change.hdr.hwndFrom = m_hWnd;
    change.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID());
    change.hdr.code = LVN_ITEMCHANGED;
    change.iItem = row;
    change.uChanged = LVIF_STATE;
    change.uOldState = old ? kChecked : kUnchecked;
    change.uNewState = check ? kChecked : kUnchecked;
    ::SendMessageW(GetParent(), WM_NOTIFY, change.hdr.idFrom, reinterpret_cast<LPARAM>(&change));
}

LRESULT CCheckListViewCtrl::OnSetItemState(UINT, WPARAM wParam, LPARAM lParam, BOOL& handled)
{
    const auto* item = reinterpret_cast<const LVITEMW*>(lParam);
    if (!item || !(item->stateMask & LVIS_STATEIMAGEMASK)) {
        handled = FALSE;
        return 0;
    }
    const UINT image = item->state & LVIS_STATEIMAGEMASK;
    // Any other image, such as 0 for none, changes no check.
    if (image == kChecked || image == kUnchecked) {
        const int row = static_cast<int>(wParam);
        // Row -1 stands for every row; the parent hears once for each row that really changes.
        if (row == -1) {
            for (int i = 0, count = GetItemCount(); i < count; ++i)
                ApplyCheck(i, image == kChecked);
        } else {
            ApplyCheck(row, image == kChecked);
        }
    }
    // The bits are dropped from a copy, as the caller's item is const. A mask of selection plus
    // state image goes on as selection alone.
    LVITEMW rest = *item;
    rest.stateMask &= ~LVIS_STATEIMAGEMASK;
    if (!rest.stateMask)
        return TRUE;
    return DefWindowProc(LVM_SETITEMSTATE, wParam, reinterpret_cast<LPARAM>(&rest));
}

LRESULT CCheckListViewCtrl::OnGetItemState(UINT, WPARAM wParam, LPARAM lParam, BOOL&)
{
    const UINT mask = static_cast<UINT>(lParam);
    UINT state = 0;
    if (mask & ~LVIS_STATEIMAGEMASK)
        state = static_cast<UINT>(DefWindowProc(LVM_GETITEMSTATE, wParam, mask & ~LVIS_STATEIMAGEMASK));
    const int row = static_cast<int>(wParam);
    // Rows out of range never reach the hook; their state-image bits stay 0.
    if ((mask & LVIS_STATEIMAGEMASK) && row >= 0 && row < GetItemCount())
        state |= m_checks.get(row) ? kChecked : kUnchecked;
    return state;
}

LRESULT CCheckListViewCtrl::OnButtonDown(UINT, WPARAM, LPARAM lParam, BOOL& handled)
{
    LVHITTESTINFO hit{};
    // Coordinates are signed 16-bit values: 0xFFFF means -1, not 65535.
    hit.pt = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    const int row = static_cast<int>(SendMessage(LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
    if (row < 0 || !(hit.flags & LVHT_ONITEMSTATEICON)) {
        handled = FALSE;
        return 0;
    }
    // Each click on the box toggles it, the second of a double click too.
    ::SetFocus(m_hWnd);
    // The click ends here and the control does not see it, so the selection stays put; this is
    // also why the focus is set by hand.
    ApplyCheck(row, !m_checks.get(row));
    return 0;
}

LRESULT CCheckListViewCtrl::OnKeyDown(UINT, WPARAM key, LPARAM, BOOL& handled)
{
    if (key != VK_SPACE) {
        handled = FALSE;
        return 0;
    }
    // Only the focused row toggles, however many are selected; with none focused the key is still
    // consumed.
    const int row = GetFocusedRow();
    if (row >= 0)
        ApplyCheck(row, !m_checks.get(row));
    return 0;
}

// Sets the flag both ways: a space stops here, other characters go on to the control.
LRESULT CCheckListViewCtrl::OnChar(UINT, WPARAM key, LPARAM, BOOL& handled)
{
    // The space of a toggle is no search text.
    handled = key == L' ';
    return 0;
}

} // namespace platform
