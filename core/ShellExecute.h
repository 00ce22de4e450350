#pragma once
// Starting another program through the shell.
#include <windows.h>

// Starts file with parameters ("runas" when elevate, else "open"). Without a
// wait event it returns once the program started; with one it waits until
// the program ends or the event is set, dispatching this thread's messages
// meanwhile (callers must bear re-entrant messages). The exit code is not read.
HRESULT ShellExecuteAndWait(const wchar_t* file, const wchar_t* parameters, HANDLE waitEvent, bool elevate);
