/*
 * Turns an unhandled exception or a std::terminate call into one crash report per process.
 * TopLevelExceptionFilter runs on the failing thread: it takes the crash lock, starts
 * CrashReportThread and waits, while that thread writes the dump, fills the context, runs the
 * dialogs and leaves the choice in the shared CrashRequest. The filter then continues, passes the
 * exception on, restarts the program or ends it. InstallCrashHandler must come first, since it
 * supplies the hooks and the lock. OnTerminate enters the same path with an exception record it
 * builds itself.
 */
#include "crash/CrashHandler.h"

#include <atomic>
#include <cstdlib>
#include <exception>

#include "crash/AppendFormat.h"
#include "crash/CrashContext.h"
#include "crash/ExceptionText.h"
#include "crash/RunCrashDialogs.h"
#include "crash/SystemInfo.h"
#include "crash/SystemLibrary.h"

namespace halyard::crash {

namespace {

// Shared by the filter and the report thread; lives on the crashing thread's stack.
struct CrashRequest {
    // May be null; the dump is then written without exception information and the crash counts as
    // not continuable.
    EXCEPTION_POINTERS* pointers;
    unsigned long threadId;
    // Starts as kIgnore and keeps that value when the report thread can't be created.
    int outcome;
};

// The dialogs must return these numbers. The filter treats any other value like kExit.
enum Outcome { kIgnore = 0, kDebug = 1, kRestart = 2, kExit = 3 };

CRITICAL_SECTION g_crashLock;
bool g_installed = false;
// Guarded by g_crashLock and never cleared: after an ignored crash, the next one ends the process
// without a second report.
bool g_handled = false;
LPTOP_LEVEL_EXCEPTION_FILTER g_previous = nullptr;
// Each hook may be null and is tested before use; where a value is expected, an empty string takes
// its place.
CrashHooks g_hooks;
// The report thread's id: a fault on it cannot wait for the crash lock,
// which the crashing thread holds while it waits for the report.
std::atomic<DWORD> g_reportThread{0};
std::terminate_handler g_previousTerminate = nullptr;

// g++'s code for a thrown C++ exception ("\0GCC").
constexpr DWORD kGccThrowCode = 0x20474343;

using MiniDumpWriter = BOOL(WINAPI*)(HANDLE, DWORD, HANDLE, MINIDUMP_TYPE, PMINIDUMP_EXCEPTION_INFORMATION,
                                     PMINIDUMP_USER_STREAM_INFORMATION, PMINIDUMP_CALLBACK_INFORMATION);

std::wstring ModuleFileName()
{
    wchar_t path[MAX_PATH] = L"";
    const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    // A path that fills the buffer was cut off, and an empty result is preferred to a wrong path.
    return length > 0 && length < MAX_PATH ? std::wstring(path, length) : std::wstring();
}

DWORD WINAPI CrashReportThread(void* parameter)
{
    auto* request = static_cast<CrashRequest*>(parameter);
    CrashContext context;
    const EXCEPTION_RECORD* record = request->pointers ? request->pointers->ExceptionRecord : nullptr;
    context.continuable = record && !(record->ExceptionFlags & EXCEPTION_NONCONTINUABLE);

    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // If the time can't be converted, local stays zero and the dump name carries 000100_000000.
    if (const std::tm* converted = std::localtime(&now))
        local = *converted;
    const ModulePath module = SplitModulePath();
    const std::wstring version = g_hooks.versionString ? g_hooks.versionString() : std::wstring();
    const std::wstring name =
        FormatDumpName(module.baseName, version, local, ::GetCurrentProcessId(), request->threadId);

    // Folders in order of preference. An empty entry, such as a missing hook's, is skipped by
    // WriteDumpFile.
    const std::wstring folders[3] = {g_hooks.dumpFolder ? g_hooks.dumpFolder() : std::wstring(), module.folder,
                                     GetTempFolder()};
    context.dumpPath = WriteDumpFile(folders, 3, name, request->pointers, request->threadId, context.logPath);
    WriteSystemInfo(context.systemInfo, version);
    context.reportAddress = g_hooks.reportAddress ? g_hooks.reportAddress() : std::wstring();

    bool setTraceFile = false;
    const std::wstring traceFile = g_hooks.traceFile ? g_hooks.traceFile() : std::wstring();
    // A trace file already in use becomes the report's log. Otherwise tracing is sent to the log
    // beside the dump, and setTraceFile remembers to undo that at the end.
    if (!traceFile.empty()) {
        context.logPath = traceFile;
    } else if (!context.logPath.empty() && g_hooks.traceSetFile) {
        g_hooks.traceSetFile(context.logPath.c_str());
        setTraceFile = true;
        if (g_hooks.traceFlush)
            g_hooks.traceFlush();
    }

    if (g_hooks.traceLockOutput)
        g_hooks.traceLockOutput();
    // Written before this thread ends, and read by the filter only after its wait on the thread.
    request->outcome = g_hooks.runDialogs ? g_hooks.runDialogs(context) : RunCrashDialogs(context);
    if (g_hooks.traceUnlockOutput)
        g_hooks.traceUnlockOutput();

    if (g_hooks.reportDone)
        g_hooks.reportDone(context.reportSent);
    // Only a file set above is taken away again; one the program had chosen stays.
    if (setTraceFile)
        g_hooks.traceSetFile(nullptr);
    return 0;
}

// An uncaught C++ exception never reaches the unhandled-exception filter:
// MinGW's start-up frame continues g++'s exception (code 0x20474343) so that
// the runtime calls std::terminate. Report it from there as that exception.
[[noreturn]] void OnTerminate()
{
    EXCEPTION_RECORD record{};
    CONTEXT context{};
    ::RtlCaptureContext(&context);
    record.ExceptionCode = kGccThrowCode;
    // Execution can't resume after std::terminate, so this flag makes context.continuable false,
    // which rules out Ignore in the crash dialog.
    record.ExceptionFlags = EXCEPTION_NONCONTINUABLE;
    record.ExceptionAddress = reinterpret_cast<void*>(context.Rip);
    EXCEPTION_POINTERS pointers{&record, &context};
    // Restart and Exit end the process inside this call.
    TopLevelExceptionFilter(&pointers);
    // Ignore or Debug: the runtime's own ending.
    if (g_previousTerminate)
        g_previousTerminate();
    std::abort();
}

} // namespace

ModulePath SplitModulePath(const std::wstring& path)
{
    ModulePath parts;
    if (path.empty())
        return parts;
    // For "C:\app\tool.v2.exe" the folder is "C:\app", the base name "tool.v2" and the extension
    // ".exe", since both searches run from the end.
    const size_t slash = path.rfind(L'\\');
    std::wstring file = path;
    if (slash != std::wstring::npos) {
        parts.folder = path.substr(0, slash);
        file = path.substr(slash + 1);
    }
    const size_t dot = file.rfind(L'.');
    // Without a dot the count is npos, and the whole file name becomes the base name.
    parts.baseName = file.substr(0, dot);
    if (dot != std::wstring::npos)
        parts.extension = file.substr(dot);
    return parts;
}

ModulePath SplitModulePath()
{
    return SplitModulePath(ModuleFileName());
}

std::wstring GetTempFolder()
{
    wchar_t temp[MAX_PATH] = L"";
    const DWORD length = ::GetEnvironmentVariableW(L"TEMP", temp, MAX_PATH);
    // For a value that doesn't fit, the call returns the size it needs, which is above MAX_PATH,
    // so the length test catches that too.
    return length > 0 && length < MAX_PATH ? std::wstring(temp, length) : std::wstring();
}

std::wstring FormatDumpName(const std::wstring& baseName, const std::wstring& version, const std::tm& time,
                            unsigned long processId, unsigned long threadId)
{
    std::wstring name;
    // The tm fields need adjusting: tm_year 124 gives 24 and tm_mon 0 gives 01. The process and
    // thread ids keep apart the names of crashes within the same second.
    AppendFormatW(name, L"%ls-%ls%ls-%02d%02d%02d_%02d%02d%02d-%lu_%lu", baseName.c_str(), version.c_str(),
                  L".amd64", time.tm_year % 100, time.tm_mon + 1, time.tm_mday, time.tm_hour, time.tm_min,
                  time.tm_sec, processId, threadId);
    return name;
}

std::wstring WriteDumpFile(const std::wstring* folders, size_t count, const std::wstring& name,
                           EXCEPTION_POINTERS* pointers, unsigned long threadId, std::wstring& logPath)
{
    for (size_t i = 0; i < count; ++i) {
        if (folders[i].empty())
            continue;
        const std::wstring path = folders[i] + L"\\" + name;
        const std::wstring dumpPath = path + L".dmp";
        // CREATE_NEW fails when the name exists, so an earlier dump is never overwritten. Any
        // failure to create the file moves on to the next folder.
        HANDLE file = ::CreateFileW(dumpPath.c_str(), GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            continue;
        // Set as soon as a file could be created, so the caller has a log path in a writable
        // folder even if the dump itself fails.
        logPath = path + L".log";
        HMODULE dbghelp = LoadSystemLibrary(L"dbghelp.dll");
        MiniDumpWriter writer = dbghelp ? reinterpret_cast<MiniDumpWriter>(reinterpret_cast<void*>(
                                              ::GetProcAddress(dbghelp, "MiniDumpWriteDump")))
                                        : nullptr;
        // Without the library's function, WriteExceptionText writes to the same file. It must keep
        // the same signature as MiniDumpWriteDump.
        if (!writer)
            writer = &WriteExceptionText;
        // Names the crashing thread, not the report thread that runs this code. FALSE says that
        // the pointers belong to the process making the call.
        MINIDUMP_EXCEPTION_INFORMATION exception{threadId, pointers, FALSE};
        const BOOL written = writer(::GetCurrentProcess(), ::GetCurrentProcessId(), file, MiniDumpNormal,
                                    pointers ? &exception : nullptr, nullptr, nullptr);
        ::CloseHandle(file);
        if (dbghelp)
            ::FreeLibrary(dbghelp);
        // A failed write removes its file and ends the search; later folders are tried only when
        // the file can't be created. The handle is closed before that, because the file was opened
        // without delete sharing.
        if (written)
            return dumpPath;
        ::DeleteFileW(dumpPath.c_str());
        return std::wstring();
    }
    return std::wstring();
}

LONG WINAPI TopLevelExceptionFilter(EXCEPTION_POINTERS* pointers)
{
    if (!g_installed)
        return EXCEPTION_CONTINUE_SEARCH; // after UninstallCrashHandler: no lock any more
    if (::GetCurrentThreadId() == g_reportThread.load())
        ::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(-1));

    ::EnterCriticalSection(&g_crashLock);
    // Lives on this stack while the report thread uses it, which is why the filter waits for that
    // thread.
    CrashRequest request{pointers, ::GetCurrentThreadId(), kIgnore};
    // A second thread that crashes meanwhile waits at the lock, then finds the report done and
    // ends the process.
    if (g_handled) {
        request.outcome = kExit;
    } else {
        g_handled = true;
        DWORD id = 0;
        // Started suspended so that g_reportThread is set before the thread runs. Otherwise an
        // early fault on it would pass the check above and wait for the lock forever.
        HANDLE thread = ::CreateThread(nullptr, 0, CrashReportThread, &request, CREATE_SUSPENDED, &id);
        if (thread) {
            g_reportThread = id;
            ::ResumeThread(thread);
            for (;;) {
                const DWORD wait = ::WaitForSingleObject(thread, INFINITE);
                if (wait == WAIT_OBJECT_0 || wait == WAIT_FAILED)
                    break;
            }
            ::CloseHandle(thread);
        }
    }
    ::LeaveCriticalSection(&g_crashLock);

    const EXCEPTION_RECORD* record = pointers ? pointers->ExceptionRecord : nullptr;
    const bool continuable = record && !(record->ExceptionFlags & EXCEPTION_NONCONTINUABLE);
    switch (request.outcome) {
    case kIgnore:
        // Resuming is possible only for a continuable exception; any other is passed on to the
        // system's handling.
        return continuable ? EXCEPTION_CONTINUE_EXECUTION : EXCEPTION_CONTINUE_SEARCH;
    case kDebug:
        return EXCEPTION_CONTINUE_SEARCH;
    case kRestart:
        // The new instance must be started first, because nothing in this process runs after
        // TerminateProcess.
        if (g_hooks.restart)
            g_hooks.restart(ModuleFileName().c_str());
        ::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(-1));
        return EXCEPTION_CONTINUE_SEARCH;
    default:
        ::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(-1));
        return EXCEPTION_CONTINUE_SEARCH;
    }
}

void InstallCrashHandler(const CrashHooks& hooks)
{
    // A second call changes nothing, and its hooks are dropped.
    if (g_installed)
        return;
    // The hooks, the lock and the flag must be ready before the filter is set, because a crash may
    // reach it immediately afterwards.
    g_hooks = hooks;
    ::InitializeCriticalSection(&g_crashLock);
    g_installed = true;
    g_previous = ::SetUnhandledExceptionFilter(TopLevelExceptionFilter);
    g_previousTerminate = std::set_terminate(OnTerminate);
    // Covers a normal exit. If the handler has already been removed by then, the call returns at
    // once.
    std::atexit(UninstallCrashHandler);
}

void UninstallCrashHandler()
{
    if (!g_installed)
        return;
    if (g_previous) {
        // Setting a filter returns the one it displaces, so the current filter is learned by
        // swapping and put back if it isn't this file's.
        LPTOP_LEVEL_EXCEPTION_FILTER current = ::SetUnhandledExceptionFilter(g_previous);
        if (current != TopLevelExceptionFilter)
            ::SetUnhandledExceptionFilter(current); // someone replaced ours: keep theirs
        g_previous = nullptr;
    }
    ::DeleteCriticalSection(&g_crashLock);
    g_installed = false;
}

} // namespace halyard::crash
