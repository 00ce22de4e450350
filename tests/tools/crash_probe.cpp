// Installs the crash handler with the program's hooks, as CRV.exe does, and
// crashes the way its first argument says; run by the end-to-end tests.
//   crash_probe MODE OUTCOME REPORT
// MODE: main-av (null write), raise-av (RaiseException, continuable),
// worker-av, throw (uncaught C++ exception), twice (a worker crashes while
// the report runs), report-crash (the report itself faults).
// OUTCOME: what the dialogs answer (0 ignore, 1 debug, 2 restart, 3 exit).
// REPORT: a text file the stand-in dialogs and the hooks append lines to.
// The dumps go to the folder in CRASH_PROBE_DUMPS.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>

#include "core/Application.h"
#include "core/RunMarker.h"
#include "core/TraceLog.h"
#include "crash/CrashContext.h"
#include "crash/CrashHandler.h"
#include "platform/StringConv.h"

namespace {

std::wstring g_mode;
int g_outcome = 3;
std::wstring g_report;

void Append(const std::wstring& line)
{
    if (FILE* file = ::_wfopen(g_report.c_str(), L"ab")) {
        const std::string utf8 = platform::WideToUtf8(line + L"\n");
        std::fwrite(utf8.data(), 1, utf8.size(), file);
        std::fclose(file);
    }
}

void NullWrite()
{
    volatile int* volatile target = nullptr;
    *target = 1;
}

std::wstring DumpFolder()
{
    wchar_t folder[MAX_PATH] = L"";
    const DWORD length = ::GetEnvironmentVariableW(L"CRASH_PROBE_DUMPS", folder, MAX_PATH);
    return length > 0 && length < MAX_PATH ? std::wstring(folder, length) : std::wstring();
}

int StandInDialogs(halyard::crash::CrashContext& context)
{
    Append(L"dialogs thread=" + std::to_wstring(::GetCurrentThreadId()));
    Append(L"dump=" + context.dumpPath);
    Append(L"log=" + context.logPath);
    Append(L"continuable=" + std::to_wstring(context.continuable ? 1 : 0));
    Append(L"sysinfo=" + context.systemInfo);
    if (g_mode == L"report-crash")
        NullWrite();
    if (g_mode == L"twice") {
        std::thread([] { NullWrite(); }).detach();
        ::Sleep(1000); // the second crash waits for the lock meanwhile
    }
    return g_outcome;
}

void ReportDone(bool sent)
{
    Append(L"done sent=" + std::to_wstring(sent ? 1 : 0));
}

void Restart(const wchar_t* path)
{
    Append(std::wstring(L"restart ") + path);
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 4)
        return 2;
    g_mode = argv[1];
    g_outcome = std::wcstol(argv[2], nullptr, 10);
    g_report = argv[3];

    halyard::crash::CrashHooks hooks;
    hooks.dumpFolder = &DumpFolder;
    hooks.versionString = &GetCrashVersionString;
    hooks.reportDone = &ReportDone;
    hooks.restart = &Restart;
    hooks.traceFile = &TraceGetFile;
    hooks.traceSetFile = &TraceSetFile;
    hooks.traceFlush = &TraceFlush;
    hooks.traceLockOutput = &TraceLockOutput;
    hooks.traceUnlockOutput = &TraceUnlockOutput;
    hooks.runDialogs = &StandInDialogs;
    halyard::crash::InstallCrashHandler(hooks);
    TraceScope started = TraceEvent(7);
    TraceEventCommit(started);

    Append(L"main thread=" + std::to_wstring(::GetCurrentThreadId()));
    if (g_mode == L"main-av" || g_mode == L"report-crash" || g_mode == L"twice") {
        if (g_mode == L"twice")
            ::RaiseException(EXCEPTION_ACCESS_VIOLATION, 0, 0, nullptr);
        else
            NullWrite();
        Append(L"continued");
        ::Sleep(g_mode == L"twice" ? 10000 : 0);
        return 7;
    }
    if (g_mode == L"raise-av") {
        ::RaiseException(EXCEPTION_ACCESS_VIOLATION, 0, 0, nullptr);
        Append(L"continued");
        return 7;
    }
    if (g_mode == L"worker-av") {
        std::thread worker([] {
            Append(L"worker thread=" + std::to_wstring(::GetCurrentThreadId()));
            NullWrite();
        });
        worker.join();
        return 7;
    }
    if (g_mode == L"throw")
        throw std::runtime_error("uncaught");
    return 2;
}
