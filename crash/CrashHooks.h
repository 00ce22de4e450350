#pragma once
// What the crash reporter needs of the application, given once to
// InstallCrashHandler (the hooks are copied; each may be null). They run on
// the report thread while the crashing thread waits.
#include <string>

namespace halyard::crash {

struct CrashContext;

struct CrashHooks {
    std::wstring (*dumpFolder)() = nullptr;     // first folder to try; empty: none
    std::wstring (*versionString)() = nullptr;  // "2.0.120"
    void (*reportDone)(bool reportSent) = nullptr;
    void (*restart)(const wchar_t* executablePath) = nullptr;
    std::wstring (*reportAddress)() = nullptr;  // the report server's address
    // The trace log: its current file (empty: none), set (null: none), flush,
    // and the output lock held while the dialogs run.
    std::wstring (*traceFile)() = nullptr;
    void (*traceSetFile)(const wchar_t* path) = nullptr;
    bool (*traceFlush)() = nullptr;
    void (*traceLockOutput)() = nullptr;
    void (*traceUnlockOutput)() = nullptr;
    // The dialogs; null: RunCrashDialogs. Returns the outcome (0 ignore,
    // 1 debug, 2 restart, 3 exit). Test programs replace it.
    int (*runDialogs)(CrashContext& context) = nullptr;
};

} // namespace halyard::crash
