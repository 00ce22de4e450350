/*
 * Shows up to three modal dialogs in turn: the user's choice, the sending and the thanks with the
 * ticket. The first dialog's result alone fixes the return value, so a cancelled or failed sending
 * does not change the outcome.
 */
#include "crash/RunCrashDialogs.h"

#include "crash/CrashContext.h"
#include "crash/CrashDialog.h"
#include "crash/CrashSendingDialog.h"
#include "crash/CrashTicketDialog.h"
#include "crash/ReportReply.h"

namespace halyard::crash {

int OutcomeOfCrashDialog(int result)
{
    switch (result) {
    case IDC_CRASH_RESTART: return 2;
    case IDC_CRASH_IGNORE: return 0;
    case IDC_CRASH_DEBUG: return 1;
    default: return 3;
    }
}

int RunCrashDialogs(CrashContext& context)
{
    TCrashDialog crash(context);
    const int result = static_cast<int>(crash.DoModal(::GetActiveWindow()));
    // A result of -1 or 0 skips sending and falls to outcome 3.
    if (result > 0 && crash.Send()) {
        TCrashSendingDialog sending(context, crash.Email());
        sending.DoModal(::GetActiveWindow());
        // Cancelling ends quietly, with no error box and reportSent left as it was.
        if (!sending.Cancelled()) {
            const std::wstring ticket = sending.Ticket();
            if (sending.FinalState() == THTTPUpload::kReceived && IsValidTicket(ticket)) {
                TCrashTicketDialog thanks(ticket, context.reportAddress, result, sending.Rect());
                thanks.DoModal(::GetActiveWindow());
                context.reportSent = true;
            } else {
                ::MessageBoxW(nullptr, L"Connection to developer center was failed.", L"Error", MB_ICONERROR);
            }
        }
    }
    return OutcomeOfCrashDialog(result);
}

} // namespace halyard::crash
