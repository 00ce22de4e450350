#pragma once
// Runs the test thread's messages (sent and posted) for a while, so the job
// manager's window serves what its worker threads send.
#include <windows.h>

inline void PumpMessages(DWORD ms, bool* sawQuit = nullptr)
{
    const ULONGLONG end = ::GetTickCount64() + ms;
    while (::GetTickCount64() < end) {
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT && sawQuit)
                *sawQuit = true;
            ::DispatchMessageW(&msg);
        }
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}
