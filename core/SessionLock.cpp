/*
 * Guards the data folder across processes by locking a byte range of one file. LockSessionFile
 * opens the file and retries until the range is granted or time runs out; UnlockSessionFile
 * releases the range and closes the handle. Both take the range from LockLength, so the file's
 * size must not change while it is locked.
 */
#include "core/SessionLock.h"

#include "core/RegistrySettings.h"

namespace {

ULARGE_INTEGER LockLength(HANDLE file)
{
    LARGE_INTEGER size{};
    ::GetFileSizeEx(file, &size);
    ULARGE_INTEGER length;
    // One byte past the end, so that an empty file still gives a range of length 1.
    length.QuadPart = static_cast<ULONGLONG>(size.QuadPart) + 1;
    return length;
}

} // namespace

bool LockSessionFile(HANDLE& lock, DWORD timeoutMs)
{
    // Locking again first gives up the old lock; another process may take it in between.
    if (lock != INVALID_HANDLE_VALUE)
        UnlockSessionFile(lock);
    const std::wstring path = GetSettings()->GetDataFolder() + L"session.lock";
    lock = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_ALWAYS, FILE_ATTRIBUTE_HIDDEN, nullptr);
    if (lock == INVALID_HANDLE_VALUE)
        return false;
    // Poll instead of blocking: a holder that hangs must not hang us for good.
    const ULONGLONG deadline = ::GetTickCount64() + timeoutMs;
    for (;;) {
        const ULARGE_INTEGER length = LockLength(lock);
        OVERLAPPED overlapped{};
        if (::LockFileEx(lock, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, length.LowPart,
                         length.HighPart, &overlapped))
            return true;
        // The deadline is tested after an attempt, so a timeout of 0 still tries once.
        if (::GetLastError() != ERROR_LOCK_VIOLATION || ::GetTickCount64() >= deadline)
            return false;
        ::Sleep(20);
    }
}

void UnlockSessionFile(HANDLE& lock)
{
    if (lock == INVALID_HANDLE_VALUE)
        return;
    // After a timed-out attempt nothing is held; the unlock then fails without effect and the
    // handle is still closed.
    const ULARGE_INTEGER length = LockLength(lock);
    ::UnlockFile(lock, 0, 0, length.LowPart, length.HighPart);
    ::CloseHandle(lock);
    lock = INVALID_HANDLE_VALUE;
}
