#include "core/InternetShortcut.h"

#include <windows.h>

#include "core/AtomicFile.h"

namespace {

std::wstring ReadKey(const wchar_t* key, const std::wstring& file)
{
    wchar_t buffer[520] = L"";
    ::GetPrivateProfileStringW(L"InternetShortcut", key, L"", buffer, 520, file.c_str());
    return buffer;
}

std::wstring OneLine(const std::wstring& value)
{
    return value.substr(0, value.find_first_of(L"\r\n"));
}

bool EndsWithNoCase(const std::wstring& text, const wchar_t* suffix)
{
    const size_t length = wcslen(suffix);
    return text.size() >= length && _wcsicmp(text.c_str() + text.size() - length, suffix) == 0;
}

} // namespace

InternetShortcut ReadInternetShortcut(const std::wstring& file)
{
    return InternetShortcut{ReadKey(L"URL", file), ReadKey(L"URLPost", file)};
}

void WriteInternetShortcut(const InternetShortcut& shortcut, const std::wstring& file)
{
    // WritePrivateProfileStringW would create a new file in ANSI; the platform
    // keeps a file's UTF-16 form once it has its byte-order mark, and so do we.
    const std::wstring text = L"\xFEFF[InternetShortcut]\r\nURL=" + OneLine(shortcut.url) + L"\r\nURLPost=" +
                              OneLine(shortcut.urlPost) + L"\r\n";
    const std::string bytes(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
    WriteFileAtomically(file, bytes);
}

bool IsSplashPagePath(const std::wstring& path, const std::wstring& folder)
{
    if (folder.empty() || folder.back() != L'\\' || path.size() <= folder.size() ||
        _wcsnicmp(path.c_str(), folder.c_str(), folder.size()) != 0)
        return false;
    if (path.find_first_of(L"/*?\"<>|") != std::wstring::npos || path.find(L':', 2) != std::wstring::npos)
        return false;
    if (!EndsWithNoCase(path, L".htm") && !EndsWithNoCase(path, L".html"))
        return false;
    // Canonical: the platform's own full form of the path is the path itself.
    wchar_t full[MAX_PATH];
    const DWORD length = ::GetFullPathNameW(path.c_str(), MAX_PATH, full, nullptr);
    if (length == 0 || length >= MAX_PATH || _wcsicmp(full, path.c_str()) != 0)
        return false;
    const std::wstring inside = path.substr(folder.size() - 1); // from the folder's last backslash
    return inside.find(L"\\\\") == std::wstring::npos && inside.find(L"\\.") == std::wstring::npos;
}
