#pragma once
// Runs a thread's queued messages while it waits for something, keeping a
// WM_QUIT for the caller's own loop: taken off the queue (the wait would
// otherwise see it again at once) and posted again when the pump goes.
// The waiting thread only; its handlers run re-entrantly.
#include <windows.h>

namespace platform {

class CQuitKeepingPump {
public:
    CQuitKeepingPump() = default;
    CQuitKeepingPump(const CQuitKeepingPump&) = delete;
    CQuitKeepingPump& operator=(const CQuitKeepingPump&) = delete;
    ~CQuitKeepingPump()
    {
        if (m_quit)
            ::PostQuitMessage(static_cast<int>(m_quitCode));
    }

    // Translates and dispatches every queued message but WM_QUIT, which is kept.
    void DispatchQueued()
    {
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                m_quit = true;
                m_quitCode = msg.wParam;
                continue;
            }
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
    }

private:
    bool m_quit = false;
    WPARAM m_quitCode = 0;
};

} // namespace platform
