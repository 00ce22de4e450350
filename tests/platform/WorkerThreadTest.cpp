#include <gtest/gtest.h>

#include <atomic>
#include <windows.h>

#include "platform/WorkerThread.h"

namespace {

HWND MakeMessageWindow()
{
    return ::CreateWindowW(L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
}

TEST(WorkerThreadTest, JoinServesTheWorkersSentMessages)
{
    const HWND window = MakeMessageWindow();
    ASSERT_TRUE(window);
    std::atomic<bool> sent{false};
    platform::CWorkerThread worker;
    ASSERT_TRUE(worker.Start([&] {
        // Blocks until the joining thread serves it.
        ::SendMessageW(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"served"));
        sent = true;
    }));
    EXPECT_TRUE(worker.JoinServingSentMessages(10000));
    EXPECT_TRUE(sent);
    EXPECT_TRUE(worker.HasEnded());
    wchar_t text[16] = L"";
    ::GetWindowTextW(window, text, 16);
    EXPECT_STREQ(text, L"served");
    ::DestroyWindow(window);
}

TEST(WorkerThreadTest, JoinGivesUpAfterItsTimeAndLeavesPostsQueued)
{
    const HWND window = MakeMessageWindow();
    HANDLE release = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ::PostMessageW(window, WM_USER + 5, 0, 0);
    platform::CWorkerThread worker;
    ASSERT_TRUE(worker.Start([release] { ::WaitForSingleObject(release, 10000); }));
    EXPECT_FALSE(worker.JoinServingSentMessages(100));
    EXPECT_FALSE(worker.HasEnded());
    MSG msg;
    EXPECT_TRUE(::PeekMessageW(&msg, window, WM_USER + 5, WM_USER + 5, PM_REMOVE)) << "posted messages stay queued";
    ::SetEvent(release);
    EXPECT_TRUE(worker.JoinServingSentMessages(10000));
    ::CloseHandle(release);
    ::DestroyWindow(window);

    platform::CWorkerThread never;
    EXPECT_TRUE(never.JoinServingSentMessages(0));
}

} // namespace
