/*
 * Turns the system's 100 ns tick count into Unix seconds by integer division and a fixed shift
 * between the two epochs.
 */
#include "platform/SystemClock.h"

namespace platform {

namespace {

constexpr int64_t kTicksPerSecond = 10000000;
constexpr int64_t kSecondsFrom1601To1970 = 11644473600LL;

} // namespace

int64_t UnixSecondsOf(const FILETIME& time)
{
    const uint64_t ticks = static_cast<uint64_t>(time.dwHighDateTime) << 32 | time.dwLowDateTime;
    // 116444736000000000 ticks give 11644473600 - 11644473600 = 0; times before 1970 come out
    // negative.
    return static_cast<int64_t>(ticks / kTicksPerSecond) - kSecondsFrom1601To1970;
}

int64_t UnixSecondsNow()
{
    FILETIME now{};
    ::GetSystemTimeAsFileTime(&now);
    return UnixSecondsOf(now);
}

} // namespace platform
