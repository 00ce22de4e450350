#pragma once
// Conversions between UTF-16 and multibyte code pages (UTF-8, ANSI).
#include <string>
#include <string_view>
#include <windows.h>

namespace platform {

// Invalid input yields false and leaves out untouched.
bool MultiByteToWide(UINT codePage, std::string_view in, std::wstring& out);
bool WideToMultiByte(UINT codePage, std::wstring_view in, std::string& out);

// Lenient forms: invalid sequences become replacement characters.
std::wstring Utf8ToWide(std::string_view in);
std::string WideToUtf8(std::wstring_view in);
std::wstring AnsiToWide(std::string_view in);   // CP_THREAD_ACP
std::string WideToAnsi(std::wstring_view in);   // CP_THREAD_ACP

} // namespace platform
