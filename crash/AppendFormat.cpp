/*
 * Appends printf-style text to a string; if formatting fails, the string keeps its former content.
 */
#include "crash/AppendFormat.h"

#include <cstdarg>
#include <cstdio>
#include <cwchar>

namespace halyard::crash {

void AppendFormat(std::string& out, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // Measuring uses up an argument list, so it gets a copy and args stays fresh for the second
    // pass.
    va_list measure;
    va_copy(measure, args);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (length > 0) {
        const size_t start = out.size();
        // The extra character is room for the terminator, which the last resize drops again.
        out.resize(start + static_cast<size_t>(length) + 1);
        std::vsnprintf(&out[start], static_cast<size_t>(length) + 1, format, args);
        out.resize(start + static_cast<size_t>(length));
    }
    va_end(args);
}

void AppendFormatW(std::wstring& out, const wchar_t* format, ...)
{
    // vswprintf cannot measure (it fails on a short buffer), so the buffer
    // grows until the text fits; bounded at 1 MiB characters.
    const size_t start = out.size();
    // The room grows 256, 1024, 4096 and so on: a text of 300 characters fits at the second try.
    // The arguments are started anew each time.
    for (size_t room = 256; room <= (1u << 20); room *= 4) {
        out.resize(start + room);
        va_list args;
        va_start(args, format);
        const int length = std::vswprintf(&out[start], room, format, args);
        va_end(args);
        if (length >= 0 && static_cast<size_t>(length) < room) {
            out.resize(start + static_cast<size_t>(length));
            return;
        }
    }
    out.resize(start);
}

} // namespace halyard::crash
