#pragma once
// Chains the crash dialogs on the report thread and turns the user's choice
// into the crash's outcome: 0 ignore, 1 debug, 2 restart, 3 exit. Sets the
// context's reportSent when the server returned a valid ticket.
namespace halyard::crash {

struct CrashContext;

int RunCrashDialogs(CrashContext& context);

// The outcome of the first dialog's result (1001, 1003, 1004, 1057, -1).
int OutcomeOfCrashDialog(int result);

} // namespace halyard::crash
