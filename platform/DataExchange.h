#pragma once
// Dialog data exchange for check boxes: save reads the control into the
// value, otherwise the value is written to the control.
#include <windows.h>

namespace platform {

inline void DDX_Check(HWND dialog, int id, bool& value, bool save)
{
    if (save)
        value = ::IsDlgButtonChecked(dialog, id) == BST_CHECKED;
    else
        ::CheckDlgButton(dialog, id, value ? BST_CHECKED : BST_UNCHECKED);
}

} // namespace platform
