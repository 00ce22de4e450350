/*
 * Converts text by calling the system twice, first to measure and then to fill a buffer of that
 * size. The public functions differ in the code page and flags they pass to Decode and Encode, and
 * in whether a failure is reported or gives an empty string.
 */
#include "platform/StringConv.h"

#include <climits>

namespace platform {
namespace {

bool Decode(UINT codePage, DWORD flags, std::string_view in, std::wstring& out)
{
    // The system call treats a length of zero as an error, but empty text is valid and converts to
    // empty text.
    if (in.empty()) {
        out.clear();
        return true;
    }
    if (in.size() > INT_MAX)
        return false;
    // The length is explicit, so no terminator is counted: the two UTF-8 bytes C3 A9 give n = 1.
    const int n = ::MultiByteToWideChar(codePage, flags, in.data(), static_cast<int>(in.size()), nullptr, 0);
    if (n <= 0)
        return false;
    std::wstring result(static_cast<size_t>(n), L'\0');
    ::MultiByteToWideChar(codePage, flags, in.data(), static_cast<int>(in.size()), result.data(), n);
    out.swap(result);
    return true;
}

bool Encode(UINT codePage, DWORD flags, std::wstring_view in, std::string& out)
{
    if (in.empty()) {
        out.clear();
        return true;
    }
    if (in.size() > INT_MAX)
        return false;
    const int n = ::WideCharToMultiByte(codePage, flags, in.data(), static_cast<int>(in.size()), nullptr, 0, nullptr, nullptr);
    if (n <= 0)
        return false;
    std::string result(static_cast<size_t>(n), '\0');
    ::WideCharToMultiByte(codePage, flags, in.data(), static_cast<int>(in.size()), result.data(), n, nullptr, nullptr);
    // Swapped in only here, so the failure returns above leave out unchanged.
    out.swap(result);
    return true;
}

} // namespace

bool MultiByteToWide(UINT codePage, std::string_view in, std::wstring& out)
{
    const DWORD flags = (codePage == CP_UTF8) ? MB_ERR_INVALID_CHARS : 0;
    return Decode(codePage, flags, in, out);
}

bool WideToMultiByte(UINT codePage, std::wstring_view in, std::string& out)
{
    // The ANSI code pages do not accept this flag and the call would fail, so they get 0.
    const DWORD flags = (codePage == CP_UTF8) ? WC_ERR_INVALID_CHARS : 0;
    return Encode(codePage, flags, in, out);
}

std::wstring Utf8ToWide(std::string_view in)
{
    std::wstring out;
    Decode(CP_UTF8, 0, in, out);
    return out;
}

std::string WideToUtf8(std::wstring_view in)
{
    std::string out;
    Encode(CP_UTF8, 0, in, out);
    return out;
}

std::wstring AnsiToWide(std::string_view in)
{
    std::wstring out;
    Decode(CP_THREAD_ACP, 0, in, out);
    return out;
}

std::string WideToAnsi(std::wstring_view in)
{
    std::string out;
    Encode(CP_THREAD_ACP, 0, in, out);
    return out;
}

} // namespace platform
