/*
 * Stores typed settings in the registry and chooses, creates and locks the folder for the
 * program's data. Construction asks GetDataRoot for a root, which depends on whether an installed
 * copy is registered, then creates the data folder below it and tries once to take its lock file.
 * The getters and setters go through OpenSubkey, which joins the subkey to the base path and opens
 * it for that call alone. The installed-copy functions are static and read a fixed key, so they
 * work while the settings object is still being built.
 */
#include "core/RegistrySettings.h"

#include <shlobj.h>
#include <vector>

#include "core/Paths.h"
#include "platform/Hresult.h"

using platform::HResultFromWin32;

const wchar_t kSettingsKeyPath[] = L"Software\\CorvaneWorks\\Corvane\\";

CRegistrySettings* GetSettings()
{
    // Code that runs inside this constructor must not call GetSettings, because the static object
    // would then be entered again during its own initialization.
    static CRegistrySettings settings(HKEY_CURRENT_USER, kSettingsKeyPath);
    return &settings;
}

CRegistrySettings::CRegistrySettings(HKEY root, std::wstring baseKeyPath)
    : m_baseKeyPath(std::move(baseKeyPath)), m_root(root)
{
    std::wstring root_ = GetDataRoot();
    std::wstring candidate = AddBackslash(root_) + L"Corvane\\Torrents\\";
    // Creates missing parent folders too. "Already exists" can also mean a file of that name, so
    // the attributes decide whether the path is accepted; otherwise m_dataFolder stays empty.
    const int result = ::SHCreateDirectoryExW(nullptr, candidate.c_str(), nullptr);
    if (result == ERROR_SUCCESS || result == ERROR_ALREADY_EXISTS) {
        const DWORD attributes = ::GetFileAttributesW(candidate.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
            m_dataFolder = candidate;
    }
    // The result is not kept: a lock held by another instance does not stop construction, and
    // HoldsFolderLock and TakeFolderLock deal with that case later.
    OpenFolderLock();
}

DWORD CRegistrySettings::OpenFolderLock()
{
    if (m_folderLock)
        return ERROR_SUCCESS;
    if (m_dataFolder.empty())
        return ERROR_PATH_NOT_FOUND;
    // Exactly the extension as its name: the watcher's "?*.torrent" never takes it.
    const std::wstring lockPath = m_dataFolder + L".torrent";
    // Share mode 0 makes a second open fail with a sharing violation, which is what signals
    // another holder. Delete-on-close removes the file with the handle, even when the process is
    // killed.
    m_folderLock.Reset(::CreateFileW(lockPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                     FILE_FLAG_DELETE_ON_CLOSE | FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN,
                                     nullptr));
    return m_folderLock ? ERROR_SUCCESS : ::GetLastError();
}

bool CRegistrySettings::TakeFolderLock(DWORD waitMs)
{
    // An ending instance's handle may close only after its mutex was given up.
    const ULONGLONG end = ::GetTickCount64() + waitMs;
    // Only a sharing violation is worth waiting for; any other error ends the loop at once. With
    // waitMs 0 there is a single attempt.
    while (OpenFolderLock() == ERROR_SHARING_VIOLATION && ::GetTickCount64() < end)
        ::Sleep(50);
    return static_cast<bool>(m_folderLock);
}

HRESULT CRegistrySettings::OpenSubkey(const wchar_t* subkey, REGSAM access, platform::CRegKey& key) const
{
    const std::wstring path = m_baseKeyPath + (subkey ? subkey : L"");
    // Creates the key when it is absent, so even a getter can leave an empty subkey behind. The
    // missing value is then reported by the query, not by the open.
    const LONG error = ::RegCreateKeyExW(m_root, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr,
                                         key.Receive(), nullptr);
    return HResultFromWin32(error);
}

HRESULT CRegistrySettings::QueryDword(const wchar_t* subkey, const wchar_t* name, DWORD& value) const
{
    platform::CRegKey key;
    HRESULT hr = OpenSubkey(subkey, KEY_READ, key);
    if (FAILED(hr))
        return hr;
    DWORD type = 0;
    DWORD data = 0;
    DWORD size = sizeof(data);
    const LONG error = ::RegQueryValueExW(key.Get(), name, nullptr, &type, reinterpret_cast<BYTE*>(&data), &size);
    if (error != ERROR_SUCCESS)
        return HResultFromWin32(error);
    // Accepts only a real DWORD of full size. The caller's value is assigned after this check,
    // which keeps it unchanged on every failure.
    if (type != REG_DWORD || size != sizeof(data))
        return HResultFromWin32(ERROR_INVALID_DATA);
    value = data;
    return S_OK;
}

HRESULT CRegistrySettings::GetBool(const wchar_t* subkey, const wchar_t* name, bool* out) const
{
    DWORD value = 0;
    const HRESULT hr = QueryDword(subkey, name, value);
    // A null out is allowed and turns the call into a test for a readable value. Any nonzero
    // number counts as true.
    if (SUCCEEDED(hr) && out)
        *out = value != 0;
    return hr;
}

HRESULT CRegistrySettings::GetDword(const wchar_t* subkey, const wchar_t* name, DWORD* out) const
{
    DWORD value = 0;
    const HRESULT hr = QueryDword(subkey, name, value);
    if (SUCCEEDED(hr) && out)
        *out = value;
    return hr;
}

HRESULT CRegistrySettings::GetString(const wchar_t* subkey, const wchar_t* name, std::wstring& out) const
{
    platform::CRegKey key;
    HRESULT hr = OpenSubkey(subkey, KEY_READ, key);
    if (FAILED(hr))
        return hr;
    return QueryRegString(key.Get(), name, out);
}

HRESULT CRegistrySettings::SetBool(const wchar_t* subkey, const wchar_t* name, bool value) const
{
    return SetDword(subkey, name, value ? 1u : 0u);
}

HRESULT CRegistrySettings::SetDword(const wchar_t* subkey, const wchar_t* name, DWORD value) const
{
    platform::CRegKey key;
    HRESULT hr = OpenSubkey(subkey, KEY_READ | KEY_CREATE_SUB_KEY | KEY_SET_VALUE, key);
    if (FAILED(hr))
        return hr;
    return HResultFromWin32(
        ::RegSetValueExW(key.Get(), name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value)));
}

HRESULT CRegistrySettings::SetString(const wchar_t* subkey, const wchar_t* name, const std::wstring& value) const
{
    platform::CRegKey key;
    HRESULT hr = OpenSubkey(subkey, KEY_READ | KEY_CREATE_SUB_KEY | KEY_SET_VALUE, key);
    if (FAILED(hr))
        return hr;
    // A REG_SZ size is in bytes and includes the NUL: "abc" is stored as 8 bytes.
    const DWORD bytes = static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t));
    return HResultFromWin32(
        ::RegSetValueExW(key.Get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), bytes));
}

HRESULT QueryRegString(HKEY key, const wchar_t* name, std::wstring& out)
{
    std::vector<wchar_t> buffer(260);
    // Repeats because the value can grow between two calls, so one enlargement need not be enough.
    for (;;) {
        DWORD type = 0;
        DWORD size = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
        const LONG error = ::RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &size);
        if (error == ERROR_MORE_DATA) {
            // The call has put the needed byte count in size. The extra element covers an odd
            // count: 601 bytes give 301 characters, which hold 602 bytes.
            buffer.resize(size / sizeof(wchar_t) + 1);
            continue;
        }
        if (error != ERROR_SUCCESS)
            return HResultFromWin32(error);
        if (type != REG_SZ && type != REG_EXPAND_SZ)
            return HResultFromWin32(ERROR_INVALID_DATA);
        const size_t chars = size / sizeof(wchar_t);
        // The registry does not guarantee a terminating NUL, so the search is bounded by the
        // returned size: 6 bytes "abc" without a NUL still give three characters.
        size_t length = 0;
        while (length < chars && buffer[length] != L'\0')
            ++length;
        out.assign(buffer.data(), length);
        return S_OK;
    }
}

bool CRegistrySettings::ReadInstalledCopy(std::wstring* folder, VersionTriple* version)
{
    platform::CRegKey key;
    // Opens without creating, so asking about an installed copy leaves no key behind.
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, kSettingsKeyPath, 0, KEY_READ, key.Receive()) != ERROR_SUCCESS)
        return false;
    std::wstring path;
    // The null name reads the key's default value, which holds the installation folder.
    if (FAILED(QueryRegString(key.Get(), nullptr, path)))
        return false;
    std::wstring versionText;
    // A missing version is not a failure here; IsInstalledCopyRegistered is the stricter test.
    QueryRegString(key.Get(), L"Version", versionText);
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    if (folder)
        *folder = AddBackslash(path);
    if (version)
        *version = ParseVersion(versionText);
    return true;
}

bool CRegistrySettings::IsInstalledCopyRegistered(std::wstring* folder)
{
    std::wstring path;
    VersionTriple version{0, 0, 0};
    // Requires a version above 0.0.0, so 0.0.1 passes and 0.0.0 does not.
    if (!ReadInstalledCopy(&path, &version) || path.empty() || !VersionLess(VersionTriple{0, 0, 0}, version))
        return false;
    if (folder)
        *folder = path;
    return true;
}

std::wstring GetDataRoot()
{
    std::wstring root;
    if (CRegistrySettings::IsInstalledCopyRegistered(nullptr)) {
        wchar_t buffer[520] = L"";
        ::SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, buffer);
        root = buffer;
        return AddBackslash(root);
    }
    // With a zero size the call only returns the length needed, including the NUL.
    const DWORD length = ::GetTempPathW(0, nullptr);
    if (length != 0)
        GetTempPathBuffer(length, root);
    return root;
}
