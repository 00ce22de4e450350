/*
 * Checks how a thread started with CWorkerThread is joined: the joining thread must answer
 * messages the worker sends to its windows, a timed-out join must leave the thread running for
 * another try, and the name given at start must be on the thread. The windows belong to the test
 * thread, so a SendMessageW from the worker returns only while that thread serves sent messages.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <windows.h>

#include "platform/WorkerThread.h"

namespace {

HWND MakeMessageWindow()
{
    // A message-only window is never shown but belongs to the calling thread, which is all that
    // sends and posts to it need.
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
    // Manual reset keeps the event signalled, so the worker ends even if its wait begins late.
    HANDLE release = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ::PostMessageW(window, WM_USER + 5, 0, 0);
    platform::CWorkerThread worker;
    ASSERT_TRUE(worker.Start([release] { ::WaitForSingleObject(release, 10000); }));
    EXPECT_FALSE(worker.JoinServingSentMessages(100));
    EXPECT_FALSE(worker.HasEnded());
    MSG msg;
    // The post was queued before the timed-out join, so finding it here shows that the join took
    // only sent messages.
    EXPECT_TRUE(::PeekMessageW(&msg, window, WM_USER + 5, WM_USER + 5, PM_REMOVE)) << "posted messages stay queued";
    ::SetEvent(release);
    EXPECT_TRUE(worker.JoinServingSentMessages(10000));
    ::CloseHandle(release);
    ::DestroyWindow(window);

    platform::CWorkerThread never;
    EXPECT_TRUE(never.JoinServingSentMessages(0));
}

// The name is the thread's own description, seen from inside its body; the
// body runs whether or not there is a name.
TEST(WorkerThreadTest, ThreadCarriesTheNameItWasStartedWith)
{
    using GetDescription = HRESULT(WINAPI*)(HANDLE, PWSTR*);
    const auto get = reinterpret_cast<GetDescription>(reinterpret_cast<void*>(
        ::GetProcAddress(::GetModuleHandleW(L"kernel32"), "GetThreadDescription")));
    if (!get)
        GTEST_SKIP() << "no thread descriptions on this system";
    const struct {
        const wchar_t* name;
        const wchar_t* seen;
    } cases[] = {
        {L"crv-test-worker", L"crv-test-worker"},
        {nullptr, L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seen);
        // This start value tells a body that never ran from one that found an empty name.
        std::wstring seen = L"(body not run)";
        platform::CWorkerThread worker;
        ASSERT_TRUE(worker.Start(
            [&] {
                PWSTR description = nullptr;
                if (SUCCEEDED(get(::GetCurrentThread(), &description)) && description) {
                    seen = description;
                    ::LocalFree(description);
                }
            },
            THREAD_PRIORITY_NORMAL, c.name));
        ASSERT_TRUE(worker.JoinServingSentMessages(10000));
        EXPECT_EQ(seen, c.seen);
    }
}

} // namespace
