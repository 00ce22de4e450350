#include "core/SingleInstance.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>

#include "core/CommandLineOptions.h"
#include "core/JobManagerMessages.h"
#include "core/MessageSink.h"
#include "core/RegistrySettings.h"
#include "resources/resource.h"

namespace {

HANDLE g_instanceMutex = nullptr;
std::atomic<ForegroundGrant> g_foregroundGrant{&::AllowSetForegroundWindow};

void CloseInstanceMutex()
{
    if (g_instanceMutex) {
        ::CloseHandle(g_instanceMutex);
        g_instanceMutex = nullptr;
    }
}

void KeepInstanceMutex(HANDLE mutex)
{
    g_instanceMutex = mutex;
    static const bool registered = [] { return std::atexit(CloseInstanceMutex) == 0; }();
    (void)registered;
}

} // namespace

ForegroundGrant SetForegroundGrant(ForegroundGrant grant)
{
    return g_foregroundGrant.exchange(grant ? grant : &::AllowSetForegroundWindow);
}

void ReleaseSingleInstance()
{
    if (g_instanceMutex)
        ::ReleaseMutex(g_instanceMutex);
    CloseInstanceMutex();
}

bool ClaimSingleInstance()
{
    HANDLE mutex = ::CreateMutexW(nullptr, TRUE, kSingleInstanceMutexName);
    const DWORD error = ::GetLastError();
    if (!mutex)
        return false;
    if (error == ERROR_ALREADY_EXISTS) {
        ::CloseHandle(mutex);
        return false;
    }
    KeepInstanceMutex(mutex);
    return true;
}

HWND FindFirstInstanceWindow()
{
    return ::FindWindowW(kJobManagerWindowClass, nullptr);
}

bool SendToFirstInstance(HWND window, UINT message, WPARAM wParam, LPARAM lParam, DWORD_PTR* result)
{
    DWORD_PTR reply = 0;
    const ULONGLONG start = ::GetTickCount64();
    LRESULT sent =
        ::SendMessageTimeoutW(window, message, wParam, lParam, SMTO_ABORTIFHUNG, kFirstInstanceTimeoutMs, &reply);
    const ULONGLONG waited = ::GetTickCount64() - start;
    // Refused at once as hung: Wine also calls a thread hung that has read no
    // message for 5 s because it is still starting (Windows does not), and
    // such an instance answers once its message loop runs. The rest of the
    // bound is waited for it.
    if (!sent && waited < kFirstInstanceTimeoutMs && ::IsWindow(window))
        sent = ::SendMessageTimeoutW(window, message, wParam, lParam, SMTO_NORMAL,
                                     static_cast<UINT>(kFirstInstanceTimeoutMs - waited), &reply);
    if (result)
        *result = reply;
    return sent != 0;
}

bool HandOffToFirstInstance(const CommandLineOptions& options, CRegistrySettings& settings, DWORD waitMs)
{
    // Opened without claiming it: the handle keeps the mutex in existence, so
    // the first instance's end (release or abandon) hands its ownership here.
    HANDLE mutex = ::CreateMutexW(nullptr, FALSE, kSingleInstanceMutexName);
    const ULONGLONG end = ::GetTickCount64() + waitMs;
    const auto done = [mutex] {
        if (mutex)
            ::CloseHandle(mutex);
        return true;
    };
    for (;;) {
        if (HWND window = FindFirstInstanceWindow()) {
            DWORD_PTR reply = 0;
            if (!SendToFirstInstance(window, WM_JM_PING, 0, 0, &reply)) {
                // A window gone while it was asked is an instance ending:
                // the mutex below tells when it is over.
                if (::IsWindow(window)) {
                    ReportMessage(nullptr, IDS_NOT_RESPONDING, MB_ICONWARNING);
                    return done();
                }
            } else if (static_cast<LRESULT>(reply) != kPingReplyStopping) {
                if (!options.autorun && options.sfx.empty() && options.inputFile.empty()) {
                    // Only the foreground process may pass the right on:
                    // without it the window would come up behind the active one.
                    g_foregroundGrant.load()(static_cast<DWORD>(reply));
                    ::PostMessageW(window, WM_JM_SHOW_MAIN_WINDOW, 0, 0);
                }
                return done();
            }
        }
        // Starting (no window yet) or ending: the mutex tells which comes first.
        const ULONGLONG now = ::GetTickCount64();
        const DWORD slice = now >= end ? 0 : static_cast<DWORD>(std::min<ULONGLONG>(end - now, 250));
        const DWORD waited = mutex ? ::WaitForSingleObject(mutex, slice) : WAIT_FAILED;
        if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) {
            KeepInstanceMutex(mutex);
            settings.TakeFolderLock(kFolderLockTakeoverWaitMs);
            return false;
        }
        if (waited == WAIT_FAILED || now >= end)
            return done(); // a placed torrent waits for that instance's watcher or the next start
    }
}
