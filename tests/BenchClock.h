#pragma once
// The benches' clock: seconds from the performance counter. Any thread.
#include <windows.h>

inline double BenchSeconds()
{
    LARGE_INTEGER counter, frequency;
    ::QueryPerformanceCounter(&counter);
    ::QueryPerformanceFrequency(&frequency);
    return static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}
