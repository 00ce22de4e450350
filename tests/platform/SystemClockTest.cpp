/*
 * Checks the conversion from FILETIME to Unix seconds against fixed values, and the current time
 * against the C runtime.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <windows.h>

#include "platform/SystemClock.h"

namespace {

FILETIME FromTicks(uint64_t ticks)
{
    // The cast keeps the low 32 bits, and the shift brings down the high ones.
    FILETIME time;
    time.dwLowDateTime = static_cast<DWORD>(ticks);
    time.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    return time;
}

// A tick is 100 ns, counted from 1601, so 10,000,000 make a second. The second row lies 9,999,999
// ticks past 1970 and still gives 0.
TEST(SystemClockTest, FileTimesGiveUnixSeconds)
{
    struct Case {
        uint64_t ticks;
        int64_t seconds;
    };
    const Case cases[] = {
        {116444736000000000ULL, 0},                     // 1970-01-01 00:00:00
        {116444736009999999ULL, 0},                     // the fraction is cut, not rounded
        {116444736010000000ULL, 1},
        {126444736000000000ULL, 1000000000},            // 2001-09-09 01:46:40
        {137919572470000000ULL, 2147483647},            // 2038-01-19 03:14:07
        {137919572480000000ULL, 2147483648LL},          // past 32 bits
        {116444735990000000ULL, -1},                    // before 1970
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ticks);
        EXPECT_EQ(platform::UnixSecondsOf(FromTicks(c.ticks)), c.seconds);
    }
}

// Two runtime readings enclose the tested one, so a second that turns over between the calls does
// not fail the test.
TEST(SystemClockTest, NowAgreesWithTheRuntime)
{
    const int64_t before = _time64(nullptr);
    const int64_t now = platform::UnixSecondsNow();
    const int64_t after = _time64(nullptr);
    EXPECT_LE(before, now);
    EXPECT_LE(now, after);
}

} // namespace
