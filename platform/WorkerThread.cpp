#include "platform/WorkerThread.h"

#include <memory>
#include <process.h>
#include <string>

namespace platform {

namespace {

unsigned __stdcall ThreadMain(void* parameter)
{
    std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(parameter));
    (*body)();
    return 0;
}

} // namespace

bool SetThreadName(HANDLE thread, const wchar_t* name)
{
    // Windows 10 1607 and later; Wine passes it on as the Linux thread name.
    using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
    static const auto set = reinterpret_cast<SetDescription>(reinterpret_cast<void*>(
        ::GetProcAddress(::GetModuleHandleW(L"kernel32"), "SetThreadDescription")));
    return set && name && SUCCEEDED(set(thread, name));
}

bool CWorkerThread::Start(std::function<void()> body, int priority, const wchar_t* name)
{
    // Named by the thread itself: Wine passes a name on only once the thread runs.
    std::wstring description = name ? name : L"";
    auto owned = std::make_unique<std::function<void()>>([body = std::move(body), description] {
        if (!description.empty())
            SetThreadName(::GetCurrentThread(), description.c_str());
        body();
    });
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

namespace {

// One wait of at most `ms` for the handle (none: only the time), then the
// sent messages that arrived are run; posted ones stay queued.
DWORD WaitOnce(HANDLE handle, DWORD ms)
{
    const DWORD count = handle ? 1 : 0;
    const DWORD result = ::MsgWaitForMultipleObjects(count, handle ? &handle : nullptr, FALSE, ms, QS_SENDMESSAGE);
    if (result == WAIT_OBJECT_0 + count) {
        MSG msg;
        ::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
    return result;
}

DWORD TimeLeft(ULONGLONG deadline)
{
    const ULONGLONG now = ::GetTickCount64();
    return now >= deadline ? 0 : static_cast<DWORD>(deadline - now);
}

} // namespace

DWORD WaitServingSentMessages(HANDLE handle, DWORD timeoutMs)
{
    const ULONGLONG deadline = ::GetTickCount64() + timeoutMs;
    for (;;) {
        const DWORD result = WaitOnce(handle, TimeLeft(deadline));
        if (result == WAIT_OBJECT_0)
            return WAIT_OBJECT_0;
        if (result != WAIT_OBJECT_0 + 1)
            return WAIT_TIMEOUT;
    }
}

bool WaitServingSentMessagesUntil(const std::function<bool()>& done, DWORD timeoutMs)
{
    const ULONGLONG deadline = ::GetTickCount64() + timeoutMs;
    while (!done()) {
        const DWORD left = TimeLeft(deadline);
        if (left == 0)
            return false;
        WaitOnce(nullptr, left < 50 ? left : 50);
    }
    return true;
}

} // namespace platform
