#pragma once
// The crash reporter's unhandled-exception filter. Installed once per
// process by the program (never by unit-test executables, where a modal
// dialog would hang the run); the first crash runs a report on a thread of
// its own while the crashing thread waits; a crash during the report
// terminates the process without a second report.
#include <windows.h>

#include <ctime>
#include <string>

#include "crash/CrashHooks.h"

namespace halyard::crash {

// Keeps the hooks, initialises the crash lock, installs the filter (keeping
// the previous one) and a terminate handler that reports an uncaught C++
// exception (MinGW's start-up frame keeps those from the filter), and
// registers UninstallCrashHandler to run at exit.
void InstallCrashHandler(const CrashHooks& hooks);
// Puts the previous filter back unless someone replaced ours meanwhile.
void UninstallCrashHandler();
LONG WINAPI TopLevelExceptionFilter(EXCEPTION_POINTERS* pointers);

// Parts of this executable's path (GetModuleFileNameW): folder without the
// last backslash, base name without the last extension, the extension.
struct ModulePath {
    std::wstring folder;
    std::wstring baseName;
    std::wstring extension;
};
ModulePath SplitModulePath(const std::wstring& path);
ModulePath SplitModulePath();
std::wstring GetTempFolder();  // %TEMP%; empty when not set

// "CRV-2.0.120.amd64-261214_090507-1234_5678" (without ".dmp").
std::wstring FormatDumpName(const std::wstring& baseName, const std::wstring& version, const std::tm& time,
                            unsigned long processId, unsigned long threadId);

// Writes the dump into the first folder that takes a new file; returns its
// path (empty when none did). Fills the log path beside it.
std::wstring WriteDumpFile(const std::wstring* folders, size_t count, const std::wstring& name,
                           EXCEPTION_POINTERS* pointers, unsigned long threadId, std::wstring& logPath);

} // namespace halyard::crash
