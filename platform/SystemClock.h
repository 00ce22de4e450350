#pragma once
// The system clock as Unix time, read without the C runtime: under Wine the
// runtime's time() asks for the time-zone on every call (a file check), and
// logs read the clock for every line. Any thread.
#include <cstdint>
#include <windows.h>

namespace platform {

// Seconds since 1970-01-01 UTC of a FILETIME (100 ns units since 1601).
int64_t UnixSecondsOf(const FILETIME& time);
// The current time in those seconds, as time() gives it.
int64_t UnixSecondsNow();

} // namespace platform
