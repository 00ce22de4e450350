#pragma once
// The character classes of the linear address checks (web addresses,
// tracker URLs): one place for what both read as a regular expression's
// classes. Any thread.
#include <cwchar>

bool IsAsciiAlnum(wchar_t c);
bool IsAsciiDigit(wchar_t c);
// \w as the regex library's Win32 traits classify it.
bool IsWordChar(wchar_t c);
// [-.\w]
bool IsHostChar(wchar_t c);
// Whether pred holds for every character of [first, last).
bool AllOf(const wchar_t* first, const wchar_t* last, bool (*pred)(wchar_t));
