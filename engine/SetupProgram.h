#pragma once
// The setup program that the install offer starts: "CRVSetup.exe" by its full
// path only, so the shell never searches the current folder or PATH for it.
// Tests replace the start, so that they never run anything.
#include <string>
#include <windows.h>

constexpr wchar_t kSetupProgramName[] = L"CRVSetup.exe";

// The registered install folder's "CRVSetup.exe" when a full folder is
// registered (installed version or not), else the one beside the running
// executable; empty when neither folder is known. The file may not exist.
std::wstring GetSetupProgramPath();

// Starts the program without waiting ("runas" when elevate); the shell's
// result, HRESULT_FROM_WIN32(ERROR_CANCELLED) when the user declined the
// elevation prompt.
using SetupLauncher = HRESULT (*)(const wchar_t* path, bool elevate);
HRESULT LaunchSetupProgram(const wchar_t* path, bool elevate);
// Null restores the shell start; returns the previous launcher (null for the shell's).
SetupLauncher SetSetupLauncher(SetupLauncher launcher);

// The setup program of GetSetupProgramPath (written to `path`) started by its
// full path, elevated unless the user is an administrator; a missing file is
// HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), a declined elevation
// HRESULT_FROM_WIN32(ERROR_CANCELLED).
HRESULT StartSetupProgram(std::wstring& path);
