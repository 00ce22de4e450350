#pragma once
// The record of one crash report: written by the report thread before the
// dialogs run, read by the dialogs and the upload; lives on the report
// thread's stack (the upload worker takes a copy).
#include <string>

namespace halyard::crash {

struct CrashContext {
    std::wstring dumpPath;    // empty when no dump was written
    std::wstring logPath;     // the trace-log file of this report
    std::wstring systemInfo;  // WriteSystemInfo's text
    std::wstring reportAddress;  // where SubmitCrashReport sends the report
    bool reportSent = false;  // the server returned a ticket
    bool continuable = false;
};

} // namespace halyard::crash
