#pragma once
// The modal add-peer dialog (220): the IPv4 address and port of a peer to
// connect a torrent to. User-interface thread.
//
//     CDlgAddPeer dialog;
//     if (dialog.DoModal(mainWindow) == IDOK)
//         ... dialog.GetPeer() ...
// IDOK only with a complete address and a port of 0 to 65535 (see
// PeerAddress.h); a blank or incomplete address, or a port that is not a
// number of 16 bits, keeps the dialog open with the focus on the field.
#include <windows.h>

#include "platform/DataExchange.h"
#include "platform/DialogImpl.h"
#include "resources/resource.h"
#include "ui/LocalizedDialog.h"
#include "ui/MultiMonitorSystemWindow.h"
#include "ui/PeerAddress.h"

class CDlgAddPeer : public CLocalizedDialog<CNullType, CDlgAddPeer, platform::CDialogImpl<CDlgAddPeer>>,
                    public platform::CWinDataExchangeEx<CDlgAddPeer> {
    using TLocalized = CLocalizedDialog<CNullType, CDlgAddPeer, platform::CDialogImpl<CDlgAddPeer>>;

public:
    enum { IDD = IDD_ADD_PEER };

    // The address control's class is registered first.
    INT_PTR DoModal(HWND owner);
    // After IDOK: the confirmed peer.
    const TPeerAddress& GetPeer() const { return m_peer; }

    void Localize();

    BEGIN_MSG_MAP(CDlgAddPeer)
        MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
        COMMAND_ID_HANDLER(IDOK, OnCloseCommand)
        COMMAND_ID_HANDLER(IDCANCEL, OnCloseCommand)
        CHAIN_MSG_MAP(TLocalized)
    END_MSG_MAP()

private:
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL& handled);
    LRESULT OnCloseCommand(WORD, WORD id, HWND, BOOL&);
    // The address control's address as text; empty when blank, "." when a field is.
    std::wstring AddressText() const;

    TPeerAddress m_peer;
};
