#pragma once
// One line per exception caught at a boundary (the window and dialog
// dispatchers, COM entry points, the catch blocks of the layers above). The
// composition root installs a logger once; until then, and after it is
// removed, the line goes to OutputDebugStringW. Any thread may call; the
// logger must accept calls from any thread.
#include <windows.h>

namespace platform {

using ExceptionLogger = void (*)(const wchar_t* text);

// Null removes the logger. Returns the previous one.
ExceptionLogger SetExceptionLogger(ExceptionLogger logger) noexcept;

// Writes one line through the logger (or OutputDebugStringW).
void WriteExceptionLine(const wchar_t* text) noexcept;

// Only inside a catch block: writes "<where>: <what()>" for a std::exception,
// "<where>: unknown exception" for anything else.
void LogCurrentException(const wchar_t* where) noexcept;

} // namespace platform
