#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "core/RegistrySettings.h"
#include "core/SessionLock.h"

namespace {

// Byte-range locks belong to a handle, so two handles in one process contend
// exactly as two processes do.
TEST(SessionLockTest, SecondHolderWaitsForTheFirst)
{
    HANDLE first = INVALID_HANDLE_VALUE;
    ASSERT_TRUE(LockSessionFile(first));
    const DWORD attributes = ::GetFileAttributesW((GetSettings()->GetDataFolder() + L"session.lock").c_str());
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(attributes & FILE_ATTRIBUTE_HIDDEN);

    std::atomic<bool> granted{false};
    std::thread second([&] {
        CSessionLock lock;
        granted = lock.IsLocked();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(granted);
    UnlockSessionFile(first);
    second.join();
    EXPECT_TRUE(granted);
    EXPECT_EQ(first, INVALID_HANDLE_VALUE);
}

TEST(SessionLockTest, GivesUpAfterItsBound)
{
    CSessionLock holder;
    ASSERT_TRUE(holder.IsLocked());
    HANDLE other = INVALID_HANDLE_VALUE;
    EXPECT_FALSE(LockSessionFile(other, 200));
    EXPECT_NE(other, INVALID_HANDLE_VALUE); // stays open, as the callers expect
    UnlockSessionFile(other);
    EXPECT_EQ(other, INVALID_HANDLE_VALUE);
}

TEST(SessionLockTest, RelockingReleasesTheOldHold)
{
    HANDLE lock = INVALID_HANDLE_VALUE;
    ASSERT_TRUE(LockSessionFile(lock));
    ASSERT_TRUE(LockSessionFile(lock)); // the same holder again: no self-deadlock
    HANDLE other = INVALID_HANDLE_VALUE;
    EXPECT_FALSE(LockSessionFile(other, 100));
    UnlockSessionFile(other);
    UnlockSessionFile(lock);
    EXPECT_TRUE(CSessionLock(100).IsLocked());
}

} // namespace
