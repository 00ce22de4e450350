#pragma once
// The modal "Add download from Web" dialog (213): the user confirms or types
// the address of a .torrent file, which is downloaded behind the progress
// dialog. User-interface thread.
//
//     CDlgUrl dialog;
//     dialog.SetAddress(address);
//     if (dialog.DoModal(::GetActiveWindow()) == IDOK && !dialog.GetDownloadedFile().empty())
//         ... the local copy of the file ...
// IDOK after an attempted download (failed or cancelled ones too), IDCANCEL
// when the user cancelled first. The download's worker has been joined when
// DoModal returns.
#include <string>
#include <windows.h>

#include "platform/DataExchange.h"
#include "platform/DialogImpl.h"
#include "resources/resource.h"
#include "ui/LocalizedDialog.h"
#include "ui/MultiMonitorSystemWindow.h"

class CDlgProgressSimple;

class CDlgUrl : public CLocalizedDialog<CMultiMonitorSystemWindow, CDlgUrl, platform::CDialogImpl<CDlgUrl>>,
                public platform::CWinDataExchangeEx<CDlgUrl> {
    using TLocalized = CLocalizedDialog<CMultiMonitorSystemWindow, CDlgUrl, platform::CDialogImpl<CDlgUrl>>;

public:
    enum { IDD = IDD_URL };

    CDlgUrl() = default;
    ~CDlgUrl() override = default;

    void SetAddress(const std::wstring& address) { m_address = address; }
    // After the dialog: the address as accepted (trimmed).
    const std::wstring& GetAddress() const { return m_address; }
    // The local path of the downloaded file; empty unless a download succeeded.
    const std::wstring& GetDownloadedFile() const { return m_downloadedFile; }

    void Localize();

    BEGIN_MSG_MAP(CDlgUrl)
        MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
        COMMAND_ID_HANDLER(IDOK, OnCloseCmd)
        COMMAND_ID_HANDLER(IDCANCEL, OnCloseCmd)
        CHAIN_MSG_MAP(TLocalized)
    END_MSG_MAP()

private:
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL& handled);
    LRESULT OnCloseCmd(WORD, WORD id, HWND, BOOL&);

    // On the progress dialog's worker; writes m_downloadedFile only.
    void DownloadThread(CDlgProgressSimple& progress);

    std::wstring m_address;
    std::wstring m_downloadedFile;
};
