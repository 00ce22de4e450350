#include "platform/ExceptionLog.h"

#include <atomic>
#include <exception>
#include <string>

#include "platform/StringConv.h"

namespace platform {
namespace {

std::atomic<ExceptionLogger> g_logger{nullptr};

} // namespace

ExceptionLogger SetExceptionLogger(ExceptionLogger logger) noexcept
{
    return g_logger.exchange(logger);
}

void WriteExceptionLine(const wchar_t* text) noexcept
{
    if (!text)
        return;
    if (ExceptionLogger logger = g_logger.load()) {
        try {
            logger(text);
            return;
        } catch (...) {
            // The logger itself failed: the debugger output below is all that is left.
        }
    }
    ::OutputDebugStringW(text);
    ::OutputDebugStringW(L"\n");
}

void LogCurrentException(const wchar_t* where) noexcept
{
    const wchar_t* place = where ? where : L"";
    try {
        try {
            throw;
        } catch (const std::exception& e) {
            WriteExceptionLine((std::wstring(place) + L": " + Utf8ToWide(e.what())).c_str());
        } catch (...) {
            WriteExceptionLine((std::wstring(place) + L": unknown exception").c_str());
        }
    } catch (...) {
        // Building the text failed (out of memory, or no exception in flight).
        WriteExceptionLine(place);
    }
}

} // namespace platform
