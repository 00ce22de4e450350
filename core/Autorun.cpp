/*
 * Writes, deletes and checks a single command string in the Run key below the settings' root key.
 * SetAutorun builds the string and IsAutorunEnabled takes it apart again, so both must agree on
 * its form: the path, a blank, and the option at the very end.
 */
#include "core/Autorun.h"

#include <windows.h>

#include "core/Paths.h"
#include "core/RegistrySettings.h"
#include "platform/Handle.h"

namespace {

constexpr wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr wchar_t kRunValue[] = L"Corvane";
constexpr wchar_t kAutorunOption[] = L"--autorun";

std::wstring StartCommandPath()
{
    std::wstring folder;
    // The installed copy goes before the running one. No separator is added, so the folder must
    // already end in a backslash.
    if (CRegistrySettings::ReadInstalledCopy(&folder, nullptr) && !folder.empty())
        return folder + L"CRV.exe";
    std::wstring module;
    if (FAILED(GetModulePath(nullptr, module)))
        return std::wstring();
    return module;
}

std::wstring Trim(const std::wstring& text)
{
    const size_t first = text.find_first_not_of(L' ');
    if (first == std::wstring::npos)
        return std::wstring();
    return text.substr(first, text.find_last_not_of(L' ') - first + 1);
}

void WriteStartCommand(HKEY key, const std::wstring& path)
{
    // C:\Apps\CRV.exe becomes "C:\Apps\CRV.exe" --autorun. The size passed below is in bytes and
    // includes the terminating null, as REG_SZ expects.
    const std::wstring command = L"\"" + path + L"\" " + kAutorunOption;
    ::RegSetValueExW(key, kRunValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                     static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
}

} // namespace

void SetAutorun(const CRegistrySettings* settings, bool enable)
{
    platform::CRegKey key;
    if (::RegCreateKeyExW(settings->GetRootKey(), kRunKey, 0, nullptr, 0, KEY_READ | KEY_CREATE_SUB_KEY | KEY_SET_VALUE,
                          nullptr, key.Receive(), nullptr) != ERROR_SUCCESS)
        return;
    if (!enable) {
        ::RegDeleteValueW(key.Get(), kRunValue);
        return;
    }
    const std::wstring path = StartCommandPath();
    if (path.empty())
        return;
    WriteStartCommand(key.Get(), path);
}

bool IsAutorunEnabled(const CRegistrySettings* settings)
{
    platform::CRegKey key;
    // Write access serves only the rewrite at the end. Where it is refused, a read-only key still
    // gives the answer, and the failed rewrite does not change it.
    if (::RegOpenKeyExW(settings->GetRootKey(), kRunKey, 0, KEY_READ | KEY_SET_VALUE, key.Receive()) != ERROR_SUCCESS &&
        ::RegOpenKeyExW(settings->GetRootKey(), kRunKey, 0, KEY_READ, key.Receive()) != ERROR_SUCCESS)
        return false;
    std::wstring command;
    if (FAILED(QueryRegString(key.Get(), kRunValue, command)) || command.empty())
        return false;
    // The array size less the null: 9 characters.
    const size_t option = sizeof(kAutorunOption) / sizeof(wchar_t) - 1;
    if (command.size() < option || command.compare(command.size() - option, option, kAutorunOption) != 0)
        return false;
    // Cutting off the option leaves the blank before it, which Trim removes; otherwise the closing
    // quote would not be the last character.
    std::wstring path = Trim(command.substr(0, command.size() - option));
    const bool quoted = path.size() >= 2 && path.front() == L'"' && path.back() == L'"';
    if (quoted)
        path = path.substr(1, path.size() - 2);
    if (path.empty())
        return false;
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    // An older copy wrote the path bare: with a blank in it, Windows would
    // start the first part of the path as a program of its own.
    if (!quoted)
        WriteStartCommand(key.Get(), path);
    return true;
}
