/*
 * Runs the crash dialog: a countdown during which the buttons do nothing, then a choice that ends
 * the dialog with a button's id as its result. m_timer holds the state, since Counting() is true
 * exactly while it is not zero. The handlers for restart, exit and ignore store the send choice
 * before EndDialog, and OnDestroy saves the e-mail text, so Send() and Email() can be read once
 * the dialog has closed.
 */
#include "crash/CrashDialog.h"

#include "crash/AppendFormat.h"
#include "crash/DialogText.h"

namespace halyard::crash {

namespace {

constexpr const wchar_t* kProduct = L"Corvane";

} // namespace

LRESULT TCrashDialog::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&)
{
    HWND message = GetDlgItem(IDC_CRASH_MESSAGE);
    ::SetWindowTextW(message,
                     L"%s has encountered a problem and needs to be closed. We apologize for the inconvenience."
                     L"\r\n\r\nPlease help us to make this program better by submitting the information regarding "
                     L"this.\r\n\r\n");
    SetWindowTextFormat(m_hWnd, kProduct);
    SetWindowTextFormat(message, kProduct);
    // Read after the title has been formatted, because each countdown caption is built from this
    // text.
    m_caption = GetWindowText();

    m_count = 3;
    // If no timer can be had, m_timer is 0 and the next call goes straight to the end of the
    // countdown, so the buttons aren't left disabled.
    m_timer = SetTimer(kCountdownTimer, 1000) ? kCountdownTimer : 0;
    CountdownStep();

    HICON icon = ::LoadIconW(nullptr, IDI_ERROR);
    SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
    ::CheckDlgButton(m_hWnd, IDC_CRASH_SEND, BST_CHECKED);
    if (Counting()) {
        for (int id : {IDC_CRASH_RESTART, IDC_CRASH_EXIT, IDC_CRASH_IGNORE, IDC_CRASH_SEND, IDC_CRASH_EMAIL})
            ::EnableWindow(GetDlgItem(id), FALSE);
    }
    CenterDialog(m_hWnd);
    ::MessageBeep(MB_ICONERROR);
    return TRUE;
}

void TCrashDialog::CountdownStep()
{
    // Shows (3) at once, then (2) and (1) a second apart; the third tick finds m_count at 0 and
    // unlocks the dialog.
    if (Counting() && m_count > 0) {
        std::wstring caption = m_caption;
        AppendFormatW(caption, L" (%d)", m_count);
        SetWindowText(caption.c_str());
        --m_count;
        return;
    }
    if (m_timer)
        KillTimer(m_timer);
    m_timer = 0;
    for (int id : {IDC_CRASH_RESTART, IDC_CRASH_EXIT, IDC_CRASH_SEND, IDC_CRASH_EMAIL})
        ::EnableWindow(GetDlgItem(id), TRUE);
    ::EnableWindow(GetDlgItem(IDC_CRASH_IGNORE), m_context.continuable);
    SetWindowText(m_caption.c_str());
}

LRESULT TCrashDialog::OnTimer(UINT, WPARAM, LPARAM, BOOL&)
{
    CountdownStep();
    return 0;
}

bool TCrashDialog::Checked() const
{
    return ::IsDlgButtonChecked(m_hWnd, IDC_CRASH_SEND) == BST_CHECKED;
}

LRESULT TCrashDialog::OnRestart(WORD, WORD, HWND, BOOL&)
{
    // The disabled buttons aren't the only guard: a command that arrives by another way during the
    // countdown is dropped here too.
    if (Counting())
        return 0;
    m_send = Checked();
    // Holding Shift turns Restart or Exit into the debug result, while the send choice still
    // counts.
    EndDialog(ShiftHeld() ? IDC_CRASH_DEBUG : IDC_CRASH_RESTART);
    return 0;
}

LRESULT TCrashDialog::OnExit(WORD code, WORD, HWND, BOOL&)
{
    if (Counting())
        return 0;
    m_send = Checked() && code != 2; // 2: the close box, which never sends
    EndDialog(ShiftHeld() ? IDC_CRASH_DEBUG : IDC_CRASH_EXIT);
    return 0;
}

LRESULT TCrashDialog::OnIgnore(WORD, WORD, HWND, BOOL&)
{
    if (Counting() || !m_context.continuable)
        return 0;
    m_send = Checked();
    EndDialog(IDC_CRASH_IGNORE);
    return 0;
}

LRESULT TCrashDialog::OnClose(UINT, WPARAM, LPARAM, BOOL&)
{
    // Closing takes the same path as Exit, with 2 as the notification code to tell it from a
    // button click, whose code is 0.
    if (!Counting())
        PostMessage(WM_COMMAND, MAKEWPARAM(IDC_CRASH_EXIT, 2), 0);
    return 0;
}

LRESULT TCrashDialog::OnDestroy(UINT, WPARAM, LPARAM, BOOL& handled)
{
    // The parent gets WM_DESTROY before its child windows go, so the field can still be read; up
    // to 511 characters are kept.
    wchar_t email[512] = L"";
    ::GetDlgItemTextW(m_hWnd, IDC_CRASH_EMAIL, email, 512);
    m_email = email;
    if (m_timer)
        KillTimer(m_timer);
    m_timer = 0;
    // Marks the message as not handled, so that the base class still sees it.
    handled = FALSE;
    return 0;
}

} // namespace halyard::crash
