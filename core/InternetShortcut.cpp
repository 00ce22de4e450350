#include "core/InternetShortcut.h"

#include <windows.h>

namespace {

std::wstring ReadKey(const wchar_t* key, const std::wstring& file)
{
    wchar_t buffer[520] = L"";
    ::GetPrivateProfileStringW(L"InternetShortcut", key, L"", buffer, 520, file.c_str());
    return buffer;
}

} // namespace

InternetShortcut ReadInternetShortcut(const std::wstring& file)
{
    return InternetShortcut{ReadKey(L"URL", file), ReadKey(L"URLPost", file)};
}

void WriteInternetShortcut(const InternetShortcut& shortcut, const std::wstring& file)
{
    ::WritePrivateProfileStringW(L"InternetShortcut", L"URL", shortcut.url.c_str(), file.c_str());
    ::WritePrivateProfileStringW(L"InternetShortcut", L"URLPost", shortcut.urlPost.c_str(), file.c_str());
}
