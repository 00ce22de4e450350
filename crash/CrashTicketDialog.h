#pragma once
// Dialog 103: the report was received; shows the ticket (its field and the
// link buttons stay hidden, as the template makes them) and an OK button
// named after the first dialog's choice. Runs modally on the report thread.
#include <windows.h>

#include <string>

#include "platform/DialogImpl.h"
#include "resources/resource.h"

namespace halyard::crash {

class TCrashTicketDialog : public platform::CDialogImpl<TCrashTicketDialog> {
public:
    enum { IDD = IDD_CRASH_TICKET };

    // ticket: valid digits (IsValidTicket); reportAddress: the ticket page's host.
    TCrashTicketDialog(const std::wstring& ticket, const std::wstring& reportAddress, int firstResult,
                       const RECT& sendingRect)
        : m_ticket(ticket), m_reportAddress(reportAddress), m_firstResult(firstResult), m_sendingRect(sendingRect)
    {
    }

    BEGIN_MSG_MAP(TCrashTicketDialog)
        MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
        MESSAGE_HANDLER(WM_CTLCOLORSTATIC, OnCtlColorStatic)
        MESSAGE_HANDLER(WM_CLOSE, OnClose)
        MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
        COMMAND_ID_HANDLER(IDOK, OnOk)
        COMMAND_ID_HANDLER(IDC_CRASH_COPY_LINK, OnCopyLink)
        COMMAND_ID_HANDLER(IDC_CRASH_OPEN_LINK, OnOpenLink)
    END_MSG_MAP()

private:
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnCtlColorStatic(UINT, WPARAM wParam, LPARAM lParam, BOOL& handled);
    LRESULT OnClose(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnOk(WORD, WORD, HWND, BOOL&);
    LRESULT OnCopyLink(WORD, WORD, HWND, BOOL&);
    LRESULT OnOpenLink(WORD, WORD, HWND, BOOL&);

    std::wstring m_ticket;
    std::wstring m_reportAddress;
    int m_firstResult;
    RECT m_sendingRect;
    HWND m_ticketEdit = nullptr;
    HBRUSH m_brush = nullptr;
};

} // namespace halyard::crash
