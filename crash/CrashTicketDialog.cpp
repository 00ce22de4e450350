/*
 * Shows the ticket of a received report and ends with IDOK whether the button or the close box is
 * used. OnInitDialog fills the controls, names the button after the earlier choice and creates the
 * brush that OnCtlColorStatic lends to the ticket field until OnDestroy frees it. The two link
 * handlers build the same ticket page address and do nothing when it comes back empty.
 */
#include "crash/CrashTicketDialog.h"

#include <shellapi.h>

#include <cstring>

#include "crash/ReportReply.h"

namespace halyard::crash {

LRESULT TCrashTicketDialog::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&)
{
    m_ticketEdit = GetDlgItem(IDC_CRASH_TICKET);
    ::SetWindowTextW(m_ticketEdit, m_ticket.c_str());
    m_brush = ::CreateSolidBrush(::GetSysColor(COLOR_WINDOW));
    const wchar_t* ok = L"Continue";
    switch (m_firstResult) {
    case IDC_CRASH_RESTART: ok = L"Restart"; break;
    case IDC_CRASH_DEBUG: ok = L"Debug"; break;
    case IDC_CRASH_EXIT: ok = L"Exit"; break;
    default: break;
    }
    SetDlgItemText(IDOK, ok);
    // A rectangle of zero width means there is no earlier window to follow, and the dialog keeps
    // its place. Otherwise the centres are matched: a window from 100 to 500 has its centre at
    // 300, so a dialog 300 wide starts at 150.
    if (m_sendingRect.right != m_sendingRect.left) {
        RECT rect{};
        GetWindowRect(&rect);
        const int width = rect.right - rect.left, height = rect.bottom - rect.top;
        const int cx = (m_sendingRect.left + m_sendingRect.right) / 2;
        const int cy = (m_sendingRect.top + m_sendingRect.bottom) / 2;
        SetWindowPos(nullptr, cx - width / 2, cy - height / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    }
    return TRUE;
}

// Read-only edit fields ask for their colours through this message too. The field gets the normal
// window background instead of the dialog's grey; other controls are left to the default handling.
LRESULT TCrashTicketDialog::OnCtlColorStatic(UINT, WPARAM wParam, LPARAM lParam, BOOL& handled)
{
    if (reinterpret_cast<HWND>(lParam) != m_ticketEdit || !m_brush) {
        handled = FALSE;
        return 0;
    }
    ::SetBkColor(reinterpret_cast<HDC>(wParam), ::GetSysColor(COLOR_WINDOW));
    return reinterpret_cast<LRESULT>(m_brush);
}

LRESULT TCrashTicketDialog::OnClose(UINT, WPARAM, LPARAM, BOOL&)
{
    EndDialog(IDOK);
    return 0;
}

LRESULT TCrashTicketDialog::OnOk(WORD, WORD, HWND, BOOL&)
{
    EndDialog(IDOK);
    return 0;
}

LRESULT TCrashTicketDialog::OnDestroy(UINT, WPARAM, LPARAM, BOOL& handled)
{
    if (m_brush)
        ::DeleteObject(m_brush);
    m_brush = nullptr;
    handled = FALSE;
    return 0;
}

LRESULT TCrashTicketDialog::OnCopyLink(WORD, WORD, HWND, BOOL&)
{
    // Our own address built from validated digits, never text of the reply.
    const std::wstring address = BuildTicketPageAddress(m_reportAddress, m_ticket);
    if (address.empty() || !::OpenClipboard(m_hWnd))
        return 0;
    ::EmptyClipboard();
    // Counts the terminating null, which CF_UNICODETEXT needs: 20 characters take 42 bytes.
    const size_t bytes = (address.size() + 1) * sizeof(wchar_t);
    if (HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE, bytes)) {
        if (void* data = ::GlobalLock(block)) {
            std::memcpy(data, address.c_str(), bytes);
            ::GlobalUnlock(block);
            // Once SetClipboardData succeeds the system owns the block, so it is freed here only
            // on failure. The clipboard needs a movable block, and it must be unlocked before it
            // is handed over.
            if (!::SetClipboardData(CF_UNICODETEXT, block))
                ::GlobalFree(block);
        } else {
            ::GlobalFree(block);
        }
    }
    ::CloseClipboard();
    return 0;
}

LRESULT TCrashTicketDialog::OnOpenLink(WORD, WORD, HWND, BOOL&)
{
    const std::wstring address = BuildTicketPageAddress(m_reportAddress, m_ticket);
    wchar_t system[MAX_PATH] = L"";
    const UINT length = ::GetSystemDirectoryW(system, MAX_PATH);
    // A length of MAX_PATH or more is the size the buffer would have needed, not a path that was
    // written.
    if (address.empty() || length == 0 || length >= MAX_PATH)
        return 0;
    // The full system path keeps the program from being looked up in the current folder or the
    // search path.
    const std::wstring rundll = std::wstring(system, length) + L"\\rundll32.exe";
    const std::wstring parameters = L"url.dll,FileProtocolHandler " + address;
    ::ShellExecuteW(m_hWnd, L"open", rundll.c_str(), parameters.c_str(), nullptr, SW_SHOWNORMAL);
    return 0;
}

} // namespace halyard::crash
