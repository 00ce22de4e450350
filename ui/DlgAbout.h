#pragma once
// The modal About dialog (212): the banner with the version and copyright
// lines on it, the product name, version, copyright, the home-page and forum
// links and the legal text in small type. User-interface thread.
//
//     CDlgAbout dialog;
//     dialog.DoModal(::GetActiveWindow());
#include <string>
#include <windows.h>

#include "platform/DataExchange.h"
#include "platform/DialogImpl.h"
#include "platform/HyperLink.h"
#include "resources/resource.h"
#include "ui/BannerCtrl.h"
#include "ui/LocalizedDialog.h"
#include "ui/MultiMonitorSystemWindow.h"

class CDlgAbout : public CLocalizedDialog<CMultiMonitorSystemWindow, CDlgAbout, platform::CDialogImpl<CDlgAbout>>,
                  public platform::CWinDataExchangeEx<CDlgAbout> {
    using TLocalized = CLocalizedDialog<CMultiMonitorSystemWindow, CDlgAbout, platform::CDialogImpl<CDlgAbout>>;

public:
    enum { IDD = IDD_ABOUT };

    CDlgAbout() = default;
    ~CDlgAbout() override = default;

    void Localize();
    // The 7-point font of the legal text: made once, kept for the process.
    static HFONT GetSmallFont(HWND dialog);

    const CBannerCtrl& GetBanner() const { return m_banner; }
    const platform::CHyperLink& GetHomePageLink() const { return m_homePage; }
    const platform::CHyperLink& GetForumLink() const { return m_forum; }

    BEGIN_MSG_MAP(CDlgAbout)
        MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
        COMMAND_ID_HANDLER(IDOK, OnCloseCmd)
        COMMAND_ID_HANDLER(IDCANCEL, OnCloseCmd)
        COMMAND_ID_HANDLER(IDC_ABOUT_BANNER, OnBannerClick)
        CHAIN_MSG_MAP(TLocalized)
    END_MSG_MAP()

private:
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL& handled);
    LRESULT OnCloseCmd(WORD, WORD id, HWND, BOOL&);
    LRESULT OnBannerClick(WORD, WORD, HWND, BOOL&);
    // Load direction only: the controls taken over once, then the texts.
    void ExchangeData();
    void SetLinkLabels();

    std::wstring m_legal;
    std::wstring m_version;
    std::wstring m_copyright;
    CBannerCtrl m_banner;
    platform::CHyperLink m_homePage;
    platform::CHyperLink m_forum;
    bool m_attached = false;
};
