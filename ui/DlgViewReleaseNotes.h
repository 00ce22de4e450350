#pragma once
// "Check for updates automatically" and the release-notes link under the
// new-version question; the Yes button gets the shield for non-administrators.
#include <commctrl.h>

#include "ui/DlgMessageBoxExtLink.h"
#include "core/UserAdmin.h"

class CDlgViewReleaseNotes : public CDlgMessageBoxExtLink<CDlgViewReleaseNotes, IDD_VIEW_RELEASE_NOTES> {
    using TBase = CDlgMessageBoxExtLink<CDlgViewReleaseNotes, IDD_VIEW_RELEASE_NOTES>;

public:
    static constexpr UINT kCheckTextId = IDS_CHECK_FOR_UPDATES;
    static constexpr UINT kLinkTextId = IDS_VIEW_RELEASE_NOTES;
    // The box that embeds this dialog always asks Yes/No with the information icon.
    static constexpr UINT kForcedType = MB_YESNO | MB_ICONINFORMATION;

    BEGIN_MSG_MAP(CDlgViewReleaseNotes)
        MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
        CHAIN_MSG_MAP(TBase)
    END_MSG_MAP()

private:
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL& handled)
    {
        if (!IsUserAdmin())
            ::SendDlgItemMessageW(GetParent(), IDYES, BCM_SETSHIELD, 0, TRUE);
        handled = FALSE;
        return 0;
    }
};
