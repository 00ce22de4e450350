#pragma once
// The installer download of the update: "CRVSetup.exe" in "CRV.$$$" of the
// temporary folder, its Authenticode signature checked, then started with
// "/S /R=1" by its full path. From the signature check until it has been
// started the file stays open with write and delete sharing denied, so it
// cannot be swapped in between. Tests replace the trust check (Wine's
// refuses every file) and the start, so they never run anything.
#include <string>
#include <windows.h>

#include "core/HttpGet.h"
#include "core/VersionTriple.h"

constexpr wchar_t kInstallerParameters[] = L"/S /R=1";
// Far above any installer: the server does not choose how much is written.
constexpr uint64_t kInstallerCap = 512ull << 20;

// S_OK for a validly signed file that the system trusts; the check's code otherwise.
using InstallerTrustCheck = HRESULT (*)(HANDLE file, const wchar_t* path);
HRESULT VerifyAuthenticode(HANDLE file, const wchar_t* path);
// Null restores VerifyAuthenticode; returns the previous check.
InstallerTrustCheck SetInstallerTrustCheck(InstallerTrustCheck check);

// Starts the program without waiting ("runas" when elevate).
using InstallerStart = HRESULT (*)(const wchar_t* path, const wchar_t* parameters, bool elevate);
// Null restores the shell start; returns the previous one.
InstallerStart SetInstallerStart(InstallerStart start);

// "<TEMP>CRV.$$$\CRVSetup.exe"; the folder is created. Empty when the
// temporary folder is unknown.
std::wstring GetInstallerPath();

// The download thread's work: downloads the installer of version (an older
// file is deleted first), checks and starts it. Failures are reported to
// owner: string 532 when the download fails, 530 when the file is not validly
// signed (it is then deleted) or cannot be started; nothing when progress
// cancelled or the user declined the elevation prompt. True once started.
bool DownloadAndRunUpdate(const VersionTriple& version, HWND owner, const HttpProgress& progress);
