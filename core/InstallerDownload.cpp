/*
 * Downloads the setup program of a given version to the temp folder, checks its Authenticode
 * signature and starts it. DownloadAndRunUpdate drives the sequence: write under an exclusive
 * handle, close, reopen with a lock, check through that lock, start while it is still held.
 * VerifyAuthenticode does the check and also compares the signer with that of the running
 * executable. The signature query, the trust check and the start are reached through replaceable
 * atomic pointers.
 */
#include "core/InstallerDownload.h"

#include <softpub.h>
#include <wintrust.h>

#include <atomic>

#include "core/MessageSink.h"
#include "core/Paths.h"
#include "core/PlaceholderFormat.h"
#include "core/ShellExecute.h"
#include "core/UpdateCheck.h"
#include "core/UserAdmin.h"
#include "core/WinException.h"
#include "platform/Handle.h"
#include "platform/Hresult.h"
#include "platform/SystemLibrary.h"
#include "resources/resource.h"

namespace {

HRESULT ShellStart(const wchar_t* path, const wchar_t* parameters, bool elevate)
{
    return ShellExecuteAndWait(path, parameters, nullptr, elevate);
}

// WinVerifyTrust and the helpers that read its state, from wintrust.dll of
// the system folder.
struct WinTrustFunctions {
    LONG(WINAPI* verify)(HWND, GUID*, LPVOID) = nullptr;
    CRYPT_PROVIDER_DATA*(WINAPI* providerData)(HANDLE) = nullptr;
    CRYPT_PROVIDER_SGNR*(WINAPI* signer)(CRYPT_PROVIDER_DATA*, DWORD, BOOL, DWORD) = nullptr;
    CRYPT_PROVIDER_CERT*(WINAPI* certificate)(CRYPT_PROVIDER_SGNR*, DWORD) = nullptr;
};

template <class Function>
void Resolve(HMODULE module, const char* name, Function& function)
{
    function = reinterpret_cast<Function>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
}

// Resolved once and then constant. A missing library or export leaves null pointers, which
// QueryWinVerifyTrust tests before using them.
const WinTrustFunctions& WinTrust()
{
    static const WinTrustFunctions functions = [] {
        WinTrustFunctions f;
        if (HMODULE module = platform::LoadSystemLibrary(L"wintrust.dll")) {
            Resolve(module, "WinVerifyTrust", f.verify);
            Resolve(module, "WTHelperProvDataFromStateData", f.providerData);
            Resolve(module, "WTHelperGetProvSignerFromChain", f.signer);
            Resolve(module, "WTHelperGetProvCertFromChain", f.certificate);
        }
        return f;
    }();
    return functions;
}

// Runs one verification and hands out a copy of the signer's certificate. The signer may be set
// even when the result is an error, so callers must look at the result separately. If the helper
// exports are missing, the signer stays empty.
LONG QueryWinVerifyTrust(WINTRUST_DATA& data, CertificatePtr& signer)
{
    const WinTrustFunctions& f = WinTrust();
    if (!f.verify)
        return TRUST_E_PROVIDER_UNKNOWN;
    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    // This value instead of a window tells WinVerifyTrust that there is no interactive user.
    const HWND noWindow = static_cast<HWND>(INVALID_HANDLE_VALUE);
    data.dwStateAction = WTD_STATEACTION_VERIFY;
    const LONG result = f.verify(noWindow, &action, &data);
    if (data.hWVTStateData && f.providerData && f.signer && f.certificate) {
        CRYPT_PROVIDER_DATA* provider = f.providerData(data.hWVTStateData);
        CRYPT_PROVIDER_SGNR* first = provider ? f.signer(provider, 0, FALSE, 0) : nullptr;
        CRYPT_PROVIDER_CERT* own = first ? f.certificate(first, 0) : nullptr; // the signer's, not its issuer's
        // The certificate belongs to the provider state, which the close call below frees; the
        // duplicate holds its own reference.
        if (own && own->pCert)
            signer.reset(::CertDuplicateCertificateContext(own->pCert));
    }
    // Each verify action needs a matching close with the same data, also after a failed
    // verification, or its state leaks. The result was saved before, so the close does not replace
    // it.
    data.dwStateAction = WTD_STATEACTION_CLOSE;
    f.verify(noWindow, &action, &data);
    return result;
}

// Current targets of the three seams. The setters swap in a new function, take null as the default
// named here, and return the previous one. Replacing the query keeps the logic of
// VerifyAuthenticode in play; replacing the trust check bypasses it altogether.
std::atomic<AuthenticodeQuery> g_authenticodeQuery{&QueryWinVerifyTrust};
std::atomic<InstallerTrustCheck> g_trustCheck{&VerifyAuthenticode};
std::atomic<InstallerStart> g_start{&ShellStart};

void ReportCannotStart(HWND owner, const std::wstring& path, HRESULT hr)
{
    ReportMessage(owner,
                  FormatString(IDS_CANNOT_START_SETUP, {path, static_cast<unsigned long>(hr), GetSystemErrorText(hr)}),
                  MB_ICONWARNING);
}

} // namespace

// Two queries decide. The first must succeed and yield a signer for the installer; the second
// merely reads the signer of the running executable. If that one has no readable signer, no
// publisher comparison takes place and the first query alone decides. The file handle must stay
// open during the call.
HRESULT VerifyAuthenticode(HANDLE file, const wchar_t* path)
{
    WINTRUST_FILE_INFO info{};
    info.cbStruct = sizeof(info);
    info.pcwszFilePath = path;
    info.hFile = file; // the open handle is what is checked
    WINTRUST_DATA data{};
    data.cbStruct = sizeof(data);
    data.dwUIChoice = WTD_UI_NONE;
    // A revoked signer or intermediate is refused, not only a revoked leaf.
    data.fdwRevocationChecks = WTD_REVOKE_WHOLECHAIN;
    data.dwProvFlags = WTD_REVOCATION_CHECK_CHAIN;
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &info;
    CertificatePtr installerSigner;
    const LONG result = g_authenticodeQuery.load()(data, installerSigner);
    if (result != ERROR_SUCCESS)
        return static_cast<HRESULT>(result);
    // Success without a certificate gives nothing to compare, so it is refused.
    if (!installerSigner)
        return TRUST_E_NOSIGNATURE;

    // A signed copy takes updates only from its own publisher; its own
    // signature is read, not judged (no revocation look-up).
    std::wstring self;
    const HRESULT hr = GetModulePath(nullptr, self);
    if (FAILED(hr))
        return hr;
    WINTRUST_FILE_INFO selfInfo{};
    selfInfo.cbStruct = sizeof(selfInfo);
    selfInfo.pcwszFilePath = self.c_str();
    // The copy takes over the structure size, the suppressed dialogs and the choice of a file.
    // What must differ is replaced: the file, the revocation flags and the state handle, which the
    // first query has already closed.
    WINTRUST_DATA selfData = data;
    selfData.fdwRevocationChecks = WTD_REVOKE_NONE;
    // With cached data only, reading our own signature does not wait for the network.
    selfData.dwProvFlags = WTD_REVOCATION_CHECK_NONE | WTD_CACHE_ONLY_URL_RETRIEVAL;
    selfData.pFile = &selfInfo;
    selfData.hWVTStateData = nullptr;
    CertificatePtr ownSigner;
    // The return value is dropped on purpose; just ownSigner counts.
    g_authenticodeQuery.load()(selfData, ownSigner);
    if (ownSigner && !IsSamePublisher(*ownSigner, *installerSigner))
        return TRUST_E_SUBJECT_NOT_TRUSTED;
    return S_OK;
}

bool IsSamePublisher(const CERT_CONTEXT& a, const CERT_CONTEXT& b)
{
    const DWORD encoding = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;
    // Either match is enough: a certificate renewed with a new key still matches by its subject,
    // and one issued under a changed subject matches by its key.
    return ::CertCompareCertificateName(encoding, &a.pCertInfo->Subject, &b.pCertInfo->Subject) ||
           ::CertComparePublicKeyInfo(encoding, &a.pCertInfo->SubjectPublicKeyInfo, &b.pCertInfo->SubjectPublicKeyInfo);
}

AuthenticodeQuery SetAuthenticodeQuery(AuthenticodeQuery query)
{
    return g_authenticodeQuery.exchange(query ? query : &QueryWinVerifyTrust);
}

InstallerTrustCheck SetInstallerTrustCheck(InstallerTrustCheck check)
{
    return g_trustCheck.exchange(check ? check : &VerifyAuthenticode);
}

InstallerStart SetInstallerStart(InstallerStart start)
{
    return g_start.exchange(start ? start : &ShellStart);
}

std::wstring GetInstallerPath()
{
    wchar_t temp[MAX_PATH + 1] = L"";
    const DWORD length = ::GetTempPathW(MAX_PATH + 1, temp);
    // On success the length excludes the NUL; a larger value is the size that would have been
    // needed, and temp then holds no path.
    if (length == 0 || length > MAX_PATH)
        return std::wstring();
    std::wstring folder(temp, length);
    if (folder.back() != L'\\')
        folder += L'\\';
    // The folder usually exists after the first update, so the result of creating it is not
    // examined. If it really cannot be created, the caller fails when it creates the file.
    folder += L"CRV.$$$\\";
    ::CreateDirectoryW(folder.c_str(), nullptr);
    return folder + L"CRVSetup.exe";
}

// Returns true once the installer was started; its caller may then make way for it. A leftover
// from an earlier run is removed first, with its attributes reset because a read-only file cannot
// be deleted. Failures are shown to the owner window here, except a cancelled download and a
// declined elevation.
bool DownloadAndRunUpdate(const VersionTriple& version, HWND owner, const HttpProgress& progress)
{
    const std::wstring path = GetInstallerPath();
    if (path.empty()) {
        ReportMessage(owner, IDS_UPDATE_DOWNLOAD_FAILED, MB_ICONWARNING);
        return false;
    }
    ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    ::DeleteFileW(path.c_str());
    HRESULT hr;
    {
        // Nobody else writes while it downloads; a file left in the way fails here.
        platform::CFileHandle file(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                                 FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file) {
            ReportCannotStart(owner, path, platform::HResultFromLastError());
            return false;
        }
        // The handle lives in this block alone: it shares nothing, so it must be closed before the
        // file can be deleted or reopened below.
        hr = HttpDownloadToFile(BuildInstallerUrl(version), file.Get(), kInstallerCap, progress);
        // A write error that surfaces only on flushing counts as a failed download.
        if (SUCCEEDED(hr) && !::FlushFileBuffers(file.Get()))
            hr = platform::HResultFromLastError();
    }
    if (FAILED(hr)) {
        ::DeleteFileW(path.c_str());
        // E_ABORT comes from the progress callback, so the user already knows.
        if (hr != E_ABORT)
            ReportMessage(owner, IDS_UPDATE_DOWNLOAD_FAILED, MB_ICONWARNING);
        return false;
    }
    // Read access, shared for reading only: from the check to the start the
    // file can be neither written, renamed nor deleted.
    platform::CFileHandle locked(
        ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                      nullptr));
    if (!locked) {
        hr = platform::HResultFromLastError();
        ::DeleteFileW(path.c_str());
        ReportCannotStart(owner, path, hr);
        return false;
    }
    // The check runs on the locked handle, so a change made between closing the download and
    // taking the lock is part of what gets checked.
    hr = g_trustCheck.load()(locked.Get(), path.c_str());
    // Only S_OK passes. A positive code is no failure by the FAILED macro, so it is refused
    // explicitly and reported as TRUST_E_FAIL.
    if (FAILED(hr) || hr != S_OK) {
        // Our own lock does not share deletion, so it has to go before the file can be deleted.
        locked.Reset();
        ::DeleteFileW(path.c_str());
        ReportCannotStart(owner, path, FAILED(hr) ? hr : TRUST_E_FAIL);
        return false;
    }
    // Elevation is requested only when the user is not an administrator yet. The file stays on
    // disk whatever the outcome, and the next call clears it away.
    hr = g_start.load()(path.c_str(), kInstallerParameters, !IsUserAdmin());
    locked.Reset(); // the started installer has its own handle now
    if (SUCCEEDED(hr))
        return true;
    if (hr != HRESULT_FROM_WIN32(ERROR_CANCELLED)) // a declined elevation prompt is not reported
        ReportCannotStart(owner, path, hr);
    return false;
}
