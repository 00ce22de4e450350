#include "platform/WorkerThread.h"

#include <memory>
#include <process.h>

namespace platform {

namespace {

unsigned __stdcall ThreadMain(void* parameter)
{
    std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(parameter));
    (*body)();
    return 0;
}

} // namespace

bool CWorkerThread::Start(std::function<void()> body, int priority)
{
    auto owned = std::make_unique<std::function<void()>>(std::move(body));
    const uintptr_t thread =
        ::_beginthreadex(nullptr, 0, ThreadMain, owned.get(), CREATE_SUSPENDED, nullptr);
    if (!thread)
        return false;
    owned.release(); // the thread deletes its body
    m_thread.Reset(reinterpret_cast<HANDLE>(thread));
    ::SetThreadPriority(m_thread.Get(), priority);
    ::ResumeThread(m_thread.Get());
    return true;
}

bool CWorkerThread::HasEnded() const
{
    return !m_thread || ::WaitForSingleObject(m_thread.Get(), 0) == WAIT_OBJECT_0;
}

bool CWorkerThread::JoinServingSentMessages(DWORD timeoutMs)
{
    if (!m_thread)
        return true;
    return WaitServingSentMessages(m_thread.Get(), timeoutMs) == WAIT_OBJECT_0;
}

DWORD WaitServingSentMessages(HANDLE handle, DWORD timeoutMs)
{
    const ULONGLONG deadline = ::GetTickCount64() + timeoutMs;
    for (;;) {
        const ULONGLONG now = ::GetTickCount64();
        const DWORD left = now >= deadline ? 0 : static_cast<DWORD>(deadline - now);
        const DWORD result = ::MsgWaitForMultipleObjects(1, &handle, FALSE, left, QS_SENDMESSAGE);
        if (result == WAIT_OBJECT_0)
            return WAIT_OBJECT_0;
        if (result != WAIT_OBJECT_0 + 1)
            return WAIT_TIMEOUT;
        MSG msg;
        ::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE); // runs the sent messages
    }
}

} // namespace platform
