/*
 * Asks for a web address, checks it and fetches the file behind a progress dialog. The OK handler
 * trims and validates the text, stores it in m_address and runs DownloadThread on the progress
 * dialog's worker, which leaves the local path in m_downloadedFile. The two members are the
 * hand-over between the threads: the address is set before the worker starts, and the path is read
 * after it has ended. Rejected input keeps the dialog open; once a download was attempted the
 * dialog closes, whatever came of it.
 */
#include "ui/DlgUrl.h"

#include <commctrl.h>
#include <urlmon.h>

#include "platform/ExceptionLog.h"
#include "core/Format.h"
#include "core/LanguageManager.h"
#include "engine/WebAddress.h"
#include "ui/DlgProgressSimple.h"
#include "ui/MessageBoxes.h"
#include "ui/UrlDownloadCallback.h"

LRESULT CDlgUrl::OnInitDialog(UINT, WPARAM, LPARAM, BOOL& handled)
{
    // A top-level window centres on the monitor under the cursor.
    CenterWindow();
    ::SendMessageW(GetDlgItem(IDC_URL_ADDRESS), EM_SETCUEBANNER, 0,
                   reinterpret_cast<LPARAM>(TranslateString(IDS_URL_CUE).c_str()));
    DDX_Text(IDC_URL_ADDRESS, m_address, false);
    handled = FALSE; // on to the localization mix-in
    return TRUE;
}

LRESULT CDlgUrl::OnCloseCmd(WORD, WORD id, HWND, BOOL&)
{
    if (id == IDCANCEL) {
        EndDialog(IDCANCEL);
        return 0;
    }
    std::wstring address;
    // The last argument gives the direction: true reads the control into the string, false writes
    // the string to the control. The trimmed text is written back so that the user sees what is
    // being checked.
    if (!DDX_Text(IDC_URL_ADDRESS, address, true))
        return 0;
    TrimChars(address, L" \t");
    if (!DDX_Text(IDC_URL_ADDRESS, address, false))
        return 0;
    if (address.empty()) {
        ::SetFocus(GetDlgItem(id));
        return 0;
    }
    // An ftps address is an address, but none the download can fetch: refused here.
    if (!IsUrl(address) || !IsDownloadScheme(address.c_str())) {
        ShowMessageBox(m_hWnd, IDS_INVALID_URL, MB_ICONWARNING);
        ::SetFocus(GetDlgItem(IDC_URL_ADDRESS));
        return 0;
    }
    m_address = address;
    // Cleared before the attempt, so a path from an earlier one cannot pass for the result of this
    // one.
    m_downloadedFile.clear();

    // RunModal joins the worker before it returns, so it never outlives us.
    CDlgProgressSimple progress;
    progress.SetStatusId(IDS_DOWNLOAD_FILE);
    progress.SetFormatId(IDS_DOWNLOADING_FILE);
    // An exception must not leave the message handler. It is logged and ends like a failed
    // download, with an empty path and IDOK.
    try {
        progress.RunModal(::GetActiveWindow(), [this](CDlgProgressSimple& p) { DownloadThread(p); });
    } catch (...) {
        platform::LogCurrentException(L"Web download");
        m_downloadedFile.clear();
    }
    EndDialog(IDOK);
    return 0;
}

void CDlgUrl::DownloadThread(CDlgProgressSimple& progress)
{
    progress.SetStatus(IDS_DOWNLOAD_FILE);
    wchar_t buffer[MAX_PATH] = {};
    // Preset to a failure, so an address whose scheme is refused below falls into the message
    // branch and yields no path.
    HRESULT result = INET_E_UNKNOWN_PROTOCOL;
    if (IsDownloadScheme(m_address.c_str())) {
        CUrlDownloadCallback callback(progress);
        result = callback.Result(
            ::URLDownloadToCacheFileW(nullptr, m_address.c_str(), buffer, MAX_PATH, 0, &callback));
    }
    // Only S_OK stores a path. E_ABORT stays silent because the download was cancelled; any other
    // result shows the failure message over the progress dialog.
    if (result == S_OK) {
        buffer[MAX_PATH - 1] = L'\0';
        m_downloadedFile = buffer;
    } else if (result != E_ABORT) {
        ShowMessageBox(progress.m_hWnd, IDS_DOWNLOAD_FAILED, MB_ICONWARNING);
    }
}

void CDlgUrl::Localize()
{
    SetDlgItemText(IDOK, TranslateString(IDS_OK).c_str());
    SetDlgItemText(IDCANCEL, TranslateString(IDS_CANCEL).c_str());
    SetDlgItemText(IDC_URL_LABEL, TranslateString(IDS_TORRENT_URL_LABEL).c_str());
    SetWindowText(TranslateString(IDS_ADD_FROM_WEB).c_str());
    ::SendMessageW(GetDlgItem(IDC_URL_ADDRESS), EM_SETCUEBANNER, 0,
                   reinterpret_cast<LPARAM>(TranslateString(IDS_URL_CUE).c_str()));
}
