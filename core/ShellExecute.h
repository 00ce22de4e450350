#pragma once
// Starting another program through the shell.
#include <windows.h>

#include <shellapi.h>

// Starts file with parameters ("runas" when elevate, else "open"), returning
// once the shell has started it (SEE_MASK_NOASYNC). Without a wait event it
// returns then; with one it waits until the program ends or the event is set,
// dispatching this thread's messages meanwhile (callers must bear re-entrant
// messages). When the shell gives no process to wait for, the wait for the
// event ends after kShellWaitWithoutProcessMs. The exit code is not read.
HRESULT ShellExecuteAndWait(const wchar_t* file, const wchar_t* parameters, HANDLE waitEvent, bool elevate);

constexpr DWORD kShellWaitWithoutProcessMs = 5000;

// Tests stand in for ShellExecuteExW (Wine's always gives a process and runs
// what it is given). Null restores it; returns the previous one.
using ShellExecuteExFunction = BOOL(WINAPI*)(SHELLEXECUTEINFOW* info);
ShellExecuteExFunction SetShellExecuteEx(ShellExecuteExFunction function);
