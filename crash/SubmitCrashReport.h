#pragma once
// Sends one crash report (e-mail when typed, system information, dump, log)
// to the context's report address and reads the ticket from the reply.
// Runs on the sending dialog's worker thread.
#include <string>

#include "crash/HTTPUpload.h"

namespace halyard::crash {

struct CrashContext;

// True when the server registered the report; ticket then holds its
// ticket, empty or not valid digits counting as none for the dialogs.
bool SubmitCrashReport(const CrashContext& context, const wchar_t* email, THTTPUpload::TStatusInfo* sink,
                       std::wstring& ticket);

} // namespace halyard::crash
