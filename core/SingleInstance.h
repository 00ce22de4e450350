#pragma once
// One running instance per user session, and the hand-off of a second start
// to the first.
#include <windows.h>

class CRegistrySettings;
struct CommandLineOptions;

constexpr wchar_t kSingleInstanceMutexName[] = L"Local\\CRV{8CDBA238-4266-4AF5-B8F8-7ECD106423DC}";
constexpr UINT kFirstInstanceTimeoutMs = 5000;
// How long a second instance waits for a first one that is starting (no
// window yet) or ending (its ping says so, or its window is gone).
constexpr DWORD kFirstInstanceEndWaitMs = 60000;
constexpr DWORD kFolderLockTakeoverWaitMs = 5000;

// Claims the mutex; true for the first instance (the handle is kept until exit).
bool ClaimSingleInstance();

// The first instance's hidden job-manager window, or null.
HWND FindFirstInstanceWindow();

// Every message to the other process goes through here: bounded by 5 seconds
// in all. False on failure or time-out.
bool SendToFirstInstance(HWND window, UINT message, WPARAM wParam, LPARAM lParam, DWORD_PTR* result);

// The second instance's part: ping the first, ask it to show its main window
// when started without a torrent, autorun or sfx (passing it the right to
// come to the foreground first: its process id is the ping's reply). True:
// done, exit with 0.
// False: the first instance was ending and has gone within `waitMs`; this one
// now holds the mutex and the data folder's lock file of `settings` (waiting
// up to kFolderLockTakeoverWaitMs for the ending one's handle to close) and
// runs as the first (a torrent it was given is in the data folder already,
// for its own watcher).
bool HandOffToFirstInstance(const CommandLineOptions& options, CRegistrySettings& settings,
                            DWORD waitMs = kFirstInstanceEndWaitMs);

// Tests stand in for AllowSetForegroundWindow (Wine brings any window to
// the front). Null restores it; returns the previous one.
using ForegroundGrant = BOOL(WINAPI*)(DWORD processId);
ForegroundGrant SetForegroundGrant(ForegroundGrant grant);

// Closes the mutex of this instance (at exit; tests).
void ReleaseSingleInstance();
