#pragma once
// The modal options dialog (206): the session's network features, the
// integration with Windows and three interface options. OK writes every
// value and applies the network features to the running job manager's
// session at once; Cancel changes nothing; an install started from here ends
// the dialog and the program. User-interface thread; the job manager must
// exist while the dialog runs.
//
//     CDlgOptions dialog;
//     dialog.DoModal(::GetActiveWindow(), noMainWindow);
#include <cstdint>
#include <windows.h>

#include "platform/DataExchange.h"
#include "platform/DialogImpl.h"
#include "platform/HyperLink.h"
#include "resources/resource.h"
#include "ui/LocalizedDialog.h"
#include "ui/MultiMonitorSystemWindow.h"

class CDlgOptions : public CLocalizedDialog<CMultiMonitorSystemWindow, CDlgOptions, platform::CDialogImpl<CDlgOptions>>,
                    public platform::CWinDataExchangeEx<CDlgOptions> {
    using TLocalized = CLocalizedDialog<CMultiMonitorSystemWindow, CDlgOptions, platform::CDialogImpl<CDlgOptions>>;

public:
    enum { IDD = IDD_OPTIONS };

    CDlgOptions() = default;
    ~CDlgOptions() override = default;

    // The message an options dialog of any running instance follows: the
    // start-with-Windows entry changed.
    static UINT AutorunChangedMessage();

    void Localize();

    BEGIN_MSG_MAP(CDlgOptions)
        MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
        MESSAGE_HANDLER(AutorunChangedMessage(), OnAutorunChanged)
        COMMAND_ID_HANDLER(IDOK, OnOK)
        COMMAND_ID_HANDLER(IDCANCEL, OnCancel)
        COMMAND_ID_HANDLER(IDC_OPTIONS_ASSOCIATE, OnAssociate)
        COMMAND_ID_HANDLER(IDC_OPTIONS_AUTORUN, OnOptionClicked)
        COMMAND_ID_HANDLER(IDC_OPTIONS_CHECK_ASSOCIATION, OnOptionClicked)
        COMMAND_ID_HANDLER(IDC_OPTIONS_CHECK_FOR_UPDATE, OnOptionClicked)
        COMMAND_ID_HANDLER(IDC_OPTIONS_INSTALL, OnInstall)
        COMMAND_ID_HANDLER(IDC_OPTIONS_FIREWALL, OnFirewallClicked)
        COMMAND_ID_HANDLER(IDC_OPTIONS_RANDOMIZE, OnRandomize)
        CHAIN_MSG_MAP(TLocalized)
    END_MSG_MAP()

private:
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM noMainWindow, BOOL& handled);
    LRESULT OnAutorunChanged(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnOK(WORD, WORD, HWND, BOOL&);
    LRESULT OnCancel(WORD, WORD, HWND, BOOL&);
    LRESULT OnAssociate(WORD, WORD, HWND, BOOL&);
    LRESULT OnOptionClicked(WORD, WORD id, HWND, BOOL&);
    LRESULT OnInstall(WORD, WORD, HWND, BOOL&);
    LRESULT OnFirewallClicked(WORD, WORD, HWND, BOOL&);
    LRESULT OnRandomize(WORD, WORD, HWND, BOOL&);

    // Load (false) or save (true) every check box.
    void ExchangeChecks(bool save);
    void ShowPort();
    // The port field as a number from 1 to 65535; false for anything else.
    bool ReadPort(uint32_t& port);
    void Apply();
    // Whether the installer was started (the dialog has ended then).
    bool InstallFullClient();
    void UpdateOkShield();
    void UpdateAssociateButton();
    // Hides the install button and closes the gap it leaves.
    void HideInstallButton();

    bool m_lsd = false;
    bool m_upnp = false;
    bool m_natpmp = false;
    bool m_dht = false;
    bool m_autorun = false;
    bool m_checkAssociation = false;
    bool m_confirmExit = true;
    bool m_confirmRemove = true;
    bool m_checkForUpdate = false;
    bool m_updateToBeta = false;
    bool m_techInfo = false;
    bool m_firewall = false;
    bool m_randomizePort = false;
    bool m_singleWindow = false;
    uint32_t m_port = 0;
    uint32_t m_initialPort = 0;
    platform::CHyperLink m_helpLink;
    bool m_linkReady = false;
    bool m_applying = false; // OK is running: the elevated copy may be awaited
};
