#include "core/InstallerDownload.h"

#include <softpub.h>
#include <wintrust.h>

#include <atomic>

#include "core/MessageSink.h"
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

std::atomic<InstallerTrustCheck> g_trustCheck{&VerifyAuthenticode};
std::atomic<InstallerStart> g_start{&ShellStart};

void ReportCannotStart(HWND owner, const std::wstring& path, HRESULT hr)
{
    ReportMessage(owner,
                  FormatString(IDS_CANNOT_START_SETUP, {path, static_cast<unsigned long>(hr), GetSystemErrorText(hr)}),
                  MB_ICONWARNING);
}

} // namespace

HRESULT VerifyAuthenticode(HANDLE file, const wchar_t* path)
{
    using WinVerifyTrustFunction = LONG(WINAPI*)(HWND, GUID*, LPVOID);
    static const WinVerifyTrustFunction verify = [] {
        HMODULE module = platform::LoadSystemLibrary(L"wintrust.dll");
        return module ? reinterpret_cast<WinVerifyTrustFunction>(
                            reinterpret_cast<void*>(::GetProcAddress(module, "WinVerifyTrust")))
                      : nullptr;
    }();
    if (!verify)
        return TRUST_E_PROVIDER_UNKNOWN;
    WINTRUST_FILE_INFO info{};
    info.cbStruct = sizeof(info);
    info.pcwszFilePath = path;
    info.hFile = file; // the open handle is what is checked
    WINTRUST_DATA data{};
    data.cbStruct = sizeof(data);
    data.dwUIChoice = WTD_UI_NONE;
    data.fdwRevocationChecks = WTD_REVOKE_NONE;
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &info;
    data.dwStateAction = WTD_STATEACTION_VERIFY;
    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    const LONG result = verify(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
    data.dwStateAction = WTD_STATEACTION_CLOSE;
    verify(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
    return static_cast<HRESULT>(result);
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
    if (length == 0 || length > MAX_PATH)
        return std::wstring();
    std::wstring folder(temp, length);
    if (folder.back() != L'\\')
        folder += L'\\';
    folder += L"CRV.$$$\\";
    ::CreateDirectoryW(folder.c_str(), nullptr);
    return folder + L"CRVSetup.exe";
}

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
        hr = HttpDownloadToFile(BuildInstallerUrl(version), file.Get(), kInstallerCap, progress);
        if (SUCCEEDED(hr) && !::FlushFileBuffers(file.Get()))
            hr = platform::HResultFromLastError();
    }
    if (FAILED(hr)) {
        ::DeleteFileW(path.c_str());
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
    hr = g_trustCheck.load()(locked.Get(), path.c_str());
    if (FAILED(hr) || hr != S_OK) {
        locked.Reset();
        ::DeleteFileW(path.c_str());
        ReportCannotStart(owner, path, FAILED(hr) ? hr : TRUST_E_FAIL);
        return false;
    }
    hr = g_start.load()(path.c_str(), kInstallerParameters, !IsUserAdmin());
    locked.Reset(); // the started installer has its own handle now
    if (SUCCEEDED(hr))
        return true;
    if (hr != HRESULT_FROM_WIN32(ERROR_CANCELLED)) // a declined elevation prompt is not reported
        ReportCannotStart(owner, path, hr);
    return false;
}
