#pragma once
// The stand-in for MiniDumpWriteDump when DbgHelp cannot be loaded: a text
// description of the exception (code, address, flags, registers) written
// into the dump file with one WriteFile. Same parameters as the real one.
#include <windows.h>
#include <dbghelp.h>

namespace halyard::crash {

BOOL WINAPI WriteExceptionText(HANDLE process, DWORD processId, HANDLE file, MINIDUMP_TYPE type,
                               PMINIDUMP_EXCEPTION_INFORMATION exception,
                               PMINIDUMP_USER_STREAM_INFORMATION userStream,
                               PMINIDUMP_CALLBACK_INFORMATION callback);

} // namespace halyard::crash
