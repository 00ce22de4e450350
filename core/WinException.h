#pragma once
// An error of a platform call (Win32 code or HRESULT) with the system's text.
#include <exception>
#include <string>

class CWinException : public std::exception {
public:
    // The text is the system's message for the code in the thread's ANSI
    // code page; empty when the system has none.
    explicit CWinException(long code);
    CWinException(long code, std::string message);

    const char* what() const noexcept override { return message.c_str(); }
    std::wstring GetText() const;

    long code;
    std::string message;
};

// The system's text for a Win32 code or HRESULT, without the trailing line break.
std::wstring GetSystemErrorText(long code);
