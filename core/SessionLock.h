#pragma once
// The session lock: an exclusive byte-range lock on "session.lock" in the
// data folder, shared by every process of the program. Held while a torrent
// file is placed into the folder, while the watcher scans and while a torrent
// is removed.
#include <windows.h>

constexpr DWORD kSessionLockWaitMs = 30000;

// Opens (creating it hidden) and locks the file. Waits at most `timeoutMs`
// for another holder, then gives up: false, and the handle stays open.
bool LockSessionFile(HANDLE& lock, DWORD timeoutMs = kSessionLockWaitMs);
void UnlockSessionFile(HANDLE& lock);

// Holds the lock for a scope; callers go on unlocked when it was not granted.
class CSessionLock {
public:
    explicit CSessionLock(DWORD timeoutMs = kSessionLockWaitMs) { m_locked = LockSessionFile(m_handle, timeoutMs); }
    ~CSessionLock() { UnlockSessionFile(m_handle); }
    CSessionLock(const CSessionLock&) = delete;
    CSessionLock& operator=(const CSessionLock&) = delete;
    bool IsLocked() const { return m_locked; }
    void Unlock()
    {
        UnlockSessionFile(m_handle);
        m_locked = false;
    }
    void Relock(DWORD timeoutMs = kSessionLockWaitMs) { m_locked = LockSessionFile(m_handle, timeoutMs); }

private:
    HANDLE m_handle = INVALID_HANDLE_VALUE;
    bool m_locked = false;
};
