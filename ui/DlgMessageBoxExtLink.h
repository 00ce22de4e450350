#pragma once
// A check-box child dialog with a link (1060) as well; T names the link's
// label with kLinkTextId. The caller sets the link's target before the box
// is shown.
#include <string>
#include <windows.h>

#include "platform/HyperLink.h"
#include "ui/DlgMessageBoxExt.h"

template <class T, UINT TDialogId>
class CDlgMessageBoxExtLink : public CDlgMessageBoxExt<T, TDialogId> {
    using TBase = CDlgMessageBoxExt<T, TDialogId>;

public:
    void SetHyperLink(const std::wstring& target) { m_link.SetHyperLink(target); }
    platform::CHyperLink& Link() { return m_link; }

    void Localize()
    {
        TBase::Localize();
        m_link.SetLabel(TranslateString(T::kLinkTextId));
    }

    BEGIN_MSG_MAP(CDlgMessageBoxExtLink)
        MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
        CHAIN_MSG_MAP(TBase)
    END_MSG_MAP()

private:
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL& handled)
    {
        if (!m_link.m_hWnd)
            m_link.SubclassWindow(this->GetDlgItem(IDC_MSGBOX_LINK));
        handled = FALSE;
        return 0;
    }

    platform::CHyperLink m_link;
};
