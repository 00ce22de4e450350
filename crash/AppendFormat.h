#pragma once
// printf-style formatting appended to a string: one pass measures, the
// string grows, a second pass formats into it. Any thread. Formats are the
// program's own texts, never text from outside.
#include <string>

namespace halyard::crash {

void AppendFormat(std::string& out, const char* format, ...);
void AppendFormatW(std::wstring& out, const wchar_t* format, ...);

} // namespace halyard::crash
