/*
 * Runs the original WM_INITDIALOG handling first, then puts the shield on the chosen button for
 * non-administrators and centres the box.
 */
#include "ui/ShieldMessageBox.h"

#include <commctrl.h>

#include "core/UserAdmin.h"

namespace Common {

LRESULT CShieldMessageBox::OnInitDialog(UINT message, WPARAM wParam, LPARAM lParam, BOOL&)
{
    const LRESULT result = CallOriginal(message, wParam, lParam);
    if (!IsUserAdmin())
        ::SendMessageW(GetDlgItem(m_shieldButton), BCM_SETSHIELD, 0, TRUE);
    CenterWindow(GetParent());
    return result;
}

} // namespace Common
