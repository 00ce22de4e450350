/*
 * Asks for a peer's IPv4 address and port and lets the dialog end with IDOK only when both parse.
 * OnCloseCommand reads the port through DDX_Text and the address through AddressText, then passes
 * both to ParsePeerAddress, whose result decides between closing and sending the user back to a
 * field. m_peer is written only on success.
 */
#include "ui/DlgAddPeer.h"

#include <commctrl.h>

#include "core/LanguageManager.h"

namespace {

// Over the owner, inside the work area of the owner's monitor.
void CenterOverOwner(HWND window)
{
    HWND owner = ::GetWindow(window, GW_OWNER);
    RECT own{}, centre{};
    ::GetWindowRect(window, &own);
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    ::GetMonitorInfoW(::MonitorFromWindow(owner ? owner : window, MONITOR_DEFAULTTONEAREST), &info);
    // centre becomes the work area when there is no owner, or when the owner's rectangle cannot be
    // read or belongs to a hidden window.
    if (!owner || !::GetWindowRect(owner, &centre) || !::IsWindowVisible(owner))
        centre = info.rcWork;
    const POINT at = ComputeCenteredPosition(own.right - own.left, own.bottom - own.top, centre, info.rcWork);
    ::SetWindowPos(window, nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

} // namespace

INT_PTR CDlgAddPeer::DoModal(HWND owner)
{
    // A dialog whose template names an unregistered window class cannot be created, so this comes
    // before the base DoModal.
    INITCOMMONCONTROLSEX classes{sizeof(classes), ICC_INTERNET_CLASSES};
    ::InitCommonControlsEx(&classes);
    return platform::CDialogImpl<CDlgAddPeer>::DoModal(owner);
}

LRESULT CDlgAddPeer::OnInitDialog(UINT, WPARAM, LPARAM, BOOL& handled)
{
    // Forgets the peer of an earlier run of the same dialog object.
    m_peer = TPeerAddress{};
    handled = FALSE; // on to the localization mix-in
    CenterOverOwner(m_hWnd);
    ::SetDlgItemInt(m_hWnd, IDC_PEER_PORT, 0, FALSE);
    return TRUE;
}

std::wstring CDlgAddPeer::AddressText() const
{
    HWND control = ::GetDlgItem(m_hWnd, IDC_PEER_ADDRESS);
    if (::SendMessageW(control, IPM_ISBLANK, 0, 0))
        return std::wstring();
    DWORD packed = 0;
    const LRESULT filled = ::SendMessageW(control, IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&packed));
    // Some fields blank: never a complete address (the control's own text
    // may show the blanks as zeros).
    return filled == 4 ? PeerAddressText(packed) : std::wstring(L".");
}

LRESULT CDlgAddPeer::OnCloseCommand(WORD, WORD id, HWND, BOOL&)
{
    if (id == IDCANCEL) {
        EndDialog(IDCANCEL);
        return 0;
    }
    std::wstring port;
    if (!DDX_Text(IDC_PEER_PORT, port, true))
        return 0;
    const std::wstring address = AddressText();
    TPeerAddress peer;
    switch (ParsePeerAddress(address, port, peer)) {
    case PeerAddressError::none:
        m_peer = peer;
        EndDialog(IDOK);
        break;
    case PeerAddressError::badPort:
        platform::DDX_TextFailed(::GetDlgItem(m_hWnd, IDC_PEER_PORT));
        break;
    case PeerAddressError::blankAddress:
        ::SetFocus(::GetDlgItem(m_hWnd, IDC_PEER_ADDRESS));
        break;
    case PeerAddressError::badAddress:
        // Never connected as 0.0.0.0: the missing fields are asked for.
        platform::DDX_TextFailed(::GetDlgItem(m_hWnd, IDC_PEER_ADDRESS));
        break;
    }
    return 0;
}

void CDlgAddPeer::Localize()
{
    auto set = [this](int control, UINT text) { ::SetDlgItemTextW(m_hWnd, control, TranslateString(text).c_str()); };
    set(IDOK, IDS_OK);
    set(IDCANCEL, IDS_CANCEL);
    set(IDC_PEER_LABEL, IDS_PEER_LABEL);
    ::SetWindowTextW(m_hWnd, TranslateString(IDS_ADD_PEER_CAPTION).c_str());
}
