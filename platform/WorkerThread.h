#pragma once
// A worker thread the user-interface thread can join without deadlock: while
// it waits, messages the worker sends to this thread's windows are served.
#include <functional>
#include <windows.h>

#include "platform/Handle.h"

namespace platform {

class CWorkerThread {
public:
    CWorkerThread() = default;
    ~CWorkerThread() = default; // never waits: a worker still running keeps its own body
    CWorkerThread(const CWorkerThread&) = delete;
    CWorkerThread& operator=(const CWorkerThread&) = delete;

    // `name` (optional) is the thread's description, shown by debuggers and
    // profilers.
    bool Start(std::function<void()> body, int priority = THREAD_PRIORITY_NORMAL, const wchar_t* name = nullptr);
    bool IsStarted() const { return static_cast<bool>(m_thread); }
    bool HasEnded() const;
    // True when the thread ended within the time (or never started). Sent
    // messages are dispatched meanwhile; posted ones stay queued.
    bool JoinServingSentMessages(DWORD timeoutMs);

private:
    CHandle m_thread;
};

// Gives a thread a description (SetThreadDescription, where the system has
// it); false when it could not.
bool SetThreadName(HANDLE thread, const wchar_t* name);

// Waits for one handle, serving sent messages: WAIT_OBJECT_0 or WAIT_TIMEOUT.
DWORD WaitServingSentMessages(HANDLE handle, DWORD timeoutMs);
// Waits until `done` holds (checked at least every 50 ms), serving sent
// messages; false when the time ran out first.
bool WaitServingSentMessagesUntil(const std::function<bool()>& done, DWORD timeoutMs);

} // namespace platform
