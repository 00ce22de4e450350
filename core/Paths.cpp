/*
 * Asks Windows for well-known paths and returns each as a wide string with an HRESULT.
 * GetModuleFolder builds on GetModulePath, and GetTempPathBuffer finishes with AddBackslash, so a
 * file name can be joined directly to either result. No state is shared between the functions.
 */
#include "core/Paths.h"

#include <shlobj.h>
#include <vector>

#include "platform/Hresult.h"

HRESULT GetModulePath(HMODULE module, std::wstring& out)
{
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(module, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0)
            return platform::HResultFromLastError();
        // A return equal to the buffer size means the path was cut, so only a smaller one is
        // accepted. Otherwise the buffer doubles, 260 to 520 characters at first, and the call is
        // repeated.
        if (length < buffer.size()) {
            out.assign(buffer.data(), length);
            return S_OK;
        }
        buffer.resize(buffer.size() * 2);
    }
}

HRESULT GetModuleFolder(HMODULE module, std::wstring& out)
{
    std::wstring path;
    const HRESULT hr = GetModulePath(module, path);
    if (FAILED(hr))
        return hr;
    const size_t slash = path.find_last_of(L"\\/");
    if (slash == std::wstring::npos)
        return E_FAIL;
    out = path.substr(0, slash + 1);
    return S_OK;
}

std::wstring& AddBackslash(std::wstring& path)
{
    if (path.empty() || path.back() != L'\\')
        path += L'\\';
    return path;
}

HRESULT GetTempPathBuffer(unsigned length, std::wstring& out)
{
    std::vector<wchar_t> buffer(length + 1u, L'\0');
    const DWORD got = ::GetTempPathW(static_cast<DWORD>(buffer.size()), buffer.data());
    if (got == 0)
        return platform::HResultFromLastError();
    // For a buffer that is too small the call returns the size it needs, so this case sets its own
    // error code.
    if (got >= buffer.size())
        return platform::HResultFromWin32(ERROR_INSUFFICIENT_BUFFER);
    out.assign(buffer.data(), got);
    AddBackslash(out);
    return S_OK;
}

HRESULT GetDocumentsFolder(std::wstring& out)
{
    out.clear();
    PWSTR path = nullptr;
    const HRESULT hr = ::SHGetKnownFolderPath(FOLDERID_Documents, KF_FLAG_CREATE, nullptr, &path);
    if (SUCCEEDED(hr) && path)
        out = path;
    ::CoTaskMemFree(path);
    return hr;
}
