#include "core/ShellExecute.h"

#include <atomic>

#include "platform/Handle.h"
#include "platform/Hresult.h"
#include "platform/QuitKeepingPump.h"

namespace {

std::atomic<ShellExecuteExFunction> g_shellExecuteEx{&::ShellExecuteExW};

} // namespace

ShellExecuteExFunction SetShellExecuteEx(ShellExecuteExFunction function)
{
    return g_shellExecuteEx.exchange(function ? function : &::ShellExecuteExW);
}

HRESULT ShellExecuteAndWait(const wchar_t* file, const wchar_t* parameters, HANDLE waitEvent, bool elevate)
{
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC | (waitEvent ? SEE_MASK_NOCLOSEPROCESS : 0);
    info.lpVerb = elevate ? L"runas" : L"open";
    info.lpFile = file;
    info.lpParameters = parameters;
    info.nShow = SW_SHOWNORMAL;
    if (!g_shellExecuteEx.load()(&info))
        return platform::HResultFromLastError();
    if (!waitEvent)
        return S_OK;
    // A start through DDE may give no process to wait for: then only the
    // event ends the wait, which nobody may set, so it is bounded.
    platform::CHandle process(info.hProcess);
    const HANDLE handles[2] = {process.Get(), waitEvent};
    const DWORD count = process ? 2 : 1;
    const HANDLE* first = process ? handles : handles + 1;
    const ULONGLONG end = ::GetTickCount64() + kShellWaitWithoutProcessMs;
    platform::CQuitKeepingPump pump; // a WM_QUIT is posted again on the way out
    for (;;) {
        DWORD timeout = INFINITE;
        if (!process) {
            const ULONGLONG now = ::GetTickCount64();
            if (now >= end)
                break;
            timeout = static_cast<DWORD>(end - now);
        }
        const DWORD result = ::MsgWaitForMultipleObjects(count, first, FALSE, timeout, QS_ALLINPUT);
        if (result < WAIT_OBJECT_0 + count)
            break;
        if (result == WAIT_OBJECT_0 + count) {
            pump.DispatchQueued();
            continue;
        }
        if (result == WAIT_TIMEOUT || result == WAIT_FAILED)
            break;
        // Abandoned: wait again.
    }
    return S_OK;
}
