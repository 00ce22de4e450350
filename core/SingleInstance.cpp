#include "core/SingleInstance.h"

#include <cstdlib>

#include "core/CommandLineOptions.h"
#include "core/JobManagerMessages.h"
#include "resources/resource.h"
#include "core/MessageSink.h"

namespace {

HANDLE g_instanceMutex = nullptr;

void CloseInstanceMutex()
{
    if (g_instanceMutex) {
        ::CloseHandle(g_instanceMutex);
        g_instanceMutex = nullptr;
    }
}

} // namespace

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
    g_instanceMutex = mutex;
    std::atexit(CloseInstanceMutex);
    return true;
}

HWND FindFirstInstanceWindow()
{
    return ::FindWindowW(kJobManagerWindowClass, nullptr);
}

bool SendToFirstInstance(HWND window, UINT message, WPARAM wParam, LPARAM lParam, DWORD_PTR* result)
{
    DWORD_PTR reply = 0;
    const LRESULT sent =
        ::SendMessageTimeoutW(window, message, wParam, lParam, SMTO_ABORTIFHUNG, kFirstInstanceTimeoutMs, &reply);
    if (result)
        *result = reply;
    return sent != 0;
}

int HandOffToFirstInstance(const CommandLineOptions& options)
{
    HWND window = FindFirstInstanceWindow();
    if (!window)
        return 0; // still starting or already stopping: its watcher finds a placed torrent later
    if (!SendToFirstInstance(window, WM_JM_PING, 0, 0, nullptr)) {
        ReportMessage(nullptr, IDS_NOT_RESPONDING, MB_ICONWARNING);
        return 0;
    }
    if (!options.autorun && options.sfx.empty() && options.inputFile.empty())
        ::PostMessageW(window, WM_JM_SHOW_MAIN_WINDOW, 0, 0);
    return 0;
}
