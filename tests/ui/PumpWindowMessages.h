#pragma once
// The window tests' pump: runs what is queued for the test thread's windows
// (posted messages, timers due, paints) in three rounds a few milliseconds
// apart, so what a handler posts on the way is run too. Test thread only.
#include <windows.h>

inline void Pump()
{
    MSG msg;
    for (int round = 0; round < 3; ++round) {
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
        ::Sleep(5);
    }
}
