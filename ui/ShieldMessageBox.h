#pragma once
// A standard message box whose Yes button carries the elevation shield when
// the user is not an administrator.
#include <windows.h>

#include "ui/CustomMessageBoxImpl.h"

namespace Common {

class CShieldMessageBox : public CCustomMessageBoxImpl<CShieldMessageBox> {
public:
    explicit CShieldMessageBox(int shieldButton = IDYES) : m_shieldButton(shieldButton) {}

    BEGIN_MSG_MAP(CShieldMessageBox)
        MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
        MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
    END_MSG_MAP()

private:
    LRESULT OnInitDialog(UINT message, WPARAM wParam, LPARAM lParam, BOOL&);
    LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL&) { return 0; }

    int m_shieldButton;
};

} // namespace Common
