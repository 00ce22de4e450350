/*
 * Looks up the system's text for an error code and carries it in an exception, stored as ANSI for
 * what() and widened again by GetText.
 */
#include "core/WinException.h"

#include <windows.h>

#include "platform/StringConv.h"

std::wstring GetSystemErrorText(long code)
{
    wchar_t* buffer = nullptr;
    // With ALLOCATE_BUFFER the system allocates the text and stores its address in buffer, hence
    // the cast and the LocalFree below. IGNORE_INSERTS is needed because no arguments are passed
    // for placeholders such as %1.
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        static_cast<DWORD>(code), MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<LPWSTR>(&buffer), 0,
        nullptr);
    std::wstring text;
    if (length && buffer)
        text.assign(buffer, length);
    if (buffer)
        ::LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r'))
        text.pop_back();
    return text;
}

CWinException::CWinException(long code_)
    : code(code_), message(platform::WideToAnsi(GetSystemErrorText(code_)))
{
}

CWinException::CWinException(long code_, std::string message_) : code(code_), message(std::move(message_)) {}

std::wstring CWinException::GetText() const
{
    return platform::AnsiToWide(message);
}
