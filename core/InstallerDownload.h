#pragma once
// The installer download of the update: "CRVSetup.exe" in "CRV.$$$" of the
// temporary folder, its Authenticode signature checked, then started with
// "/S /R=1" by its full path. From the signature check until it has been
// started the file stays open with write and delete sharing denied, so it
// cannot be swapped in between. Tests replace the trust check (Wine's
// refuses every file) and the start, so they never run anything.
#include <memory>
#include <string>
#include <windows.h>

#include <wintrust.h>

#include "core/HttpGet.h"
#include "core/VersionTriple.h"

constexpr wchar_t kInstallerParameters[] = L"/S /R=1";
// Far above any installer: the server does not choose how much is written.
constexpr uint64_t kInstallerCap = 512ull << 20;

// S_OK for a validly signed file that the system trusts, revocation checked
// for every certificate of its chain, and, when this program's own file is
// signed, signed by the same publisher (the same subject or public key); the
// check's code otherwise (TRUST_E_SUBJECT_NOT_TRUSTED for another publisher).
using InstallerTrustCheck = HRESULT (*)(HANDLE file, const wchar_t* path);
HRESULT VerifyAuthenticode(HANDLE file, const wchar_t* path);

struct CertificateFree {
    void operator()(const CERT_CONTEXT* certificate) const { ::CertFreeCertificateContext(certificate); }
};
using CertificatePtr = std::unique_ptr<const CERT_CONTEXT, CertificateFree>;

// One WinVerifyTrust verification of data (VERIFY, then CLOSE): its result,
// and a copy of the first signer's certificate in `signer` whenever the
// signature could be read, even when it is not trusted. Tests stand in for it
// (Wine's refuses every file and reads no signer); null restores it; returns
// the previous one.
using AuthenticodeQuery = LONG (*)(WINTRUST_DATA& data, CertificatePtr& signer);
AuthenticodeQuery SetAuthenticodeQuery(AuthenticodeQuery query);

// Same subject name or same public key.
bool IsSamePublisher(const CERT_CONTEXT& a, const CERT_CONTEXT& b);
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
