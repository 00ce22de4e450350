#include "platform/CheckListViewCtrl.h"

#include <vector>

namespace platform {

BOOL CCheckListViewCtrl::SubclassWindow(HWND list)
{
    if (!::IsWindow(list))
        return FALSE;
    m_hWnd = list;
    const DWORD styles = LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT;
    SendMessage(LVM_SETEXTENDEDLISTVIEWSTYLE, styles, styles);
    return TRUE;
}

int CCheckListViewCtrl::GetItemCount() const
{
    return static_cast<int>(SendMessage(LVM_GETITEMCOUNT));
}

int CCheckListViewCtrl::InsertItem(int position, const std::wstring& text)
{
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    item.iItem = position;
    item.pszText = const_cast<wchar_t*>(text.c_str());
    return static_cast<int>(SendMessage(LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
}

BOOL CCheckListViewCtrl::SetItemText(int row, int column, const std::wstring& text)
{
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = const_cast<wchar_t*>(text.c_str());
    return static_cast<BOOL>(SendMessage(LVM_SETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item)));
}

BOOL CCheckListViewCtrl::SetItemData(int row, LPARAM data)
{
    LVITEMW item{};
    item.mask = LVIF_PARAM;
    item.iItem = row;
    item.lParam = data;
    return static_cast<BOOL>(SendMessage(LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&item)));
}

bool CCheckListViewCtrl::GetItemData(int row, LPARAM& data) const
{
    LVITEMW item{};
    item.mask = LVIF_PARAM;
    item.iItem = row;
    if (!SendMessage(LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item)))
        return false;
    data = item.lParam;
    return true;
}

BOOL CCheckListViewCtrl::GetCheckState(int row) const
{
    const UINT state = static_cast<UINT>(SendMessage(LVM_GETITEMSTATE, row, LVIS_STATEIMAGEMASK));
    return ((state >> 12) - 1) == 1;
}

BOOL CCheckListViewCtrl::SetCheckState(int row, BOOL check)
{
    LVITEMW item{};
    item.stateMask = LVIS_STATEIMAGEMASK;
    item.state = INDEXTOSTATEIMAGEMASK(check ? 2 : 1);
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
    return static_cast<BOOL>(SendMessage(LVM_SETITEMSTATE, row, reinterpret_cast<LPARAM>(&item)));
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
    std::vector<wchar_t> buffer(1024, L'\0');
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = buffer.data();
    item.cchTextMax = static_cast<int>(buffer.size());
    const LRESULT length = SendMessage(LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item));
    return std::wstring(buffer.data(), static_cast<size_t>(length > 0 ? length : 0));
}

} // namespace platform
