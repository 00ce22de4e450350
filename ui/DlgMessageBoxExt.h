#pragma once
// A child dialog for a custom message box with one check box (1066). T names
// the check box's text with kCheckTextId. `ticked` is written to the check
// box when the dialog opens and read back when it is destroyed, so an answer
// by keyboard still reports the last state.
#include <windows.h>

#include "core/LanguageManager.h"
#include "platform/DataExchange.h"
#include "platform/DialogImpl.h"
#include "resources/resource.h"
#include "ui/LocalizedDialog.h"
#include "ui/MultiMonitorSystemWindow.h"

template <class T, UINT TDialogId>
class CDlgMessageBoxExt : public CLocalizedDialog<CMultiMonitorSystemWindow, T, platform::CDialogImpl<T>> {
    using TLocalized = CLocalizedDialog<CMultiMonitorSystemWindow, T, platform::CDialogImpl<T>>;

public:
    enum { IDD = TDialogId };
    // A box type that replaces the caller's; 0: the caller's type stands.
    static constexpr UINT kForcedType = 0;

    bool ticked = false;

    void Localize() { this->SetDlgItemText(IDC_MSGBOX_CHECK, TranslateString(T::kCheckTextId).c_str()); }

    BEGIN_MSG_MAP(CDlgMessageBoxExt)
        MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
        MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
        CHAIN_MSG_MAP(TLocalized)
    END_MSG_MAP()

private:
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL& handled)
    {
        platform::DDX_Check(this->m_hWnd, IDC_MSGBOX_CHECK, ticked, false);
        handled = FALSE;
        return 0;
    }
    LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL& handled)
    {
        platform::DDX_Check(this->m_hWnd, IDC_MSGBOX_CHECK, ticked, true);
        handled = FALSE;
        return 0;
    }
};
