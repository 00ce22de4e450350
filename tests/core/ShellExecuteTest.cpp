/*
 * Checks how ShellExecuteAndWait starts a program, what ends its wait and what it returns, and how
 * RestartApplication asks the shell for a new start. Some tests start this test program again as a
 * real child, with a filter that picks one disabled test to run. The others derive from
 * ShellStandInTest, which puts RecordShellExecute in place of the shell call and reads the request
 * back from g_shellCall.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/Application.h"
#include "core/ShellExecute.h"
#include "platform/Handle.h"

namespace {

std::wstring Self()
{
    wchar_t path[MAX_PATH];
    ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    return path;
}

// Run only as the child of the tests below.
TEST(ShellExecuteChild, DISABLED_SleepsFiveSeconds)
{
    ::Sleep(5000);
}

TEST(ShellExecuteChild, DISABLED_EndsAtOnce)
{
}

// The prefix DISABLED_ keeps the child tests out of ordinary runs, so the command line must both
// allow disabled tests and name the one to run.
const wchar_t kSleeper[] = L"--gtest_also_run_disabled_tests --gtest_filter=ShellExecuteChild.DISABLED_SleepsFiveSeconds";
const wchar_t kQuick[] = L"--gtest_also_run_disabled_tests --gtest_filter=ShellExecuteChild.DISABLED_EndsAtOnce";

TEST(ShellExecuteTest, WithoutEventReturnsOnceStarted)
{
    const DWORD start = ::GetTickCount();
    EXPECT_EQ(ShellExecuteAndWait(Self().c_str(), kSleeper, nullptr, false), S_OK);
    // The child sleeps 5 s, so less than 4 s shows that its end was not awaited. The unsigned
    // difference stays right when the tick count wraps.
    EXPECT_LT(::GetTickCount() - start, 4000u);
}

TEST(ShellExecuteTest, EventEndsTheWaitWhileMessagesFlow)
{
    platform::CHandle event(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    // The event is set by a timer: only a wait that dispatches messages sees it.
    static HANDLE s_event;
    // A timer callback has no context pointer and its lambda may capture nothing, so the handle
    // travels through a static.
    s_event = event.Get();
    const UINT_PTR timer = ::SetTimer(nullptr, 0, 300, [](HWND, UINT, UINT_PTR, DWORD) { ::SetEvent(s_event); });
    const DWORD start = ::GetTickCount();
    EXPECT_EQ(ShellExecuteAndWait(Self().c_str(), kSleeper, event.Get(), false), S_OK);
    // The timer fires after 300 ms and the child runs for 5 s, so staying under 4.5 s means the
    // event ended the wait.
    EXPECT_LT(::GetTickCount() - start, 4500u);
    // The event is manual-reset, so it is still set after the wait has seen it.
    EXPECT_EQ(::WaitForSingleObject(event.Get(), 0), WAIT_OBJECT_0);
    ::KillTimer(nullptr, timer);
}

TEST(ShellExecuteTest, WaitEndsWithTheProcessAndKeepsQuit)
{
    platform::CHandle event(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    ::PostQuitMessage(3);
    // Nothing sets the event, so the end of the child is what ends this wait. The quit message is
    // already pending when it begins.
    EXPECT_EQ(ShellExecuteAndWait(Self().c_str(), kQuick, event.Get(), false), S_OK);
    MSG msg;
    // The wait must leave WM_QUIT in the queue with its exit code 3, or the caller's message loop
    // would never learn of it.
    ASSERT_TRUE(::PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 3u);
}

// A stand-in for the shell: records what it was asked and starts nothing;
// a start through DDE gives no process.
struct ShellCall {
    int calls = 0;
    ULONG mask = 0;
    std::wstring verb, file, parameters;
};
ShellCall g_shellCall;

BOOL WINAPI RecordShellExecute(SHELLEXECUTEINFOW* info)
{
    ++g_shellCall.calls;
    g_shellCall.mask = info->fMask;
    g_shellCall.verb = info->lpVerb ? info->lpVerb : L"";
    g_shellCall.file = info->lpFile ? info->lpFile : L"";
    g_shellCall.parameters = info->lpParameters ? info->lpParameters : L"";
    info->hProcess = nullptr;
    return TRUE;
}

class ShellStandInTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The record is global, so it is cleared before each test to make the call counts start at
        // 0.
        g_shellCall = ShellCall{};
        SetShellExecuteEx(&RecordShellExecute);
    }
    void TearDown() override { SetShellExecuteEx(nullptr); }
};

TEST_F(ShellStandInTest, WaitWithoutAProcessIsBounded)
{
    // Nothing sets the event (the elevated firewall run's case); the wait
    // runs on a thread of its own so that an endless one fails here.
    HANDLE event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE done = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    struct Wait {
        HANDLE event, done;
        HRESULT result = E_PENDING;
    };
    // On the heap because the thread may outlive the test: if the wait never ends, the ASSERT
    // below returns early and the thread still uses this object and both events. They are freed
    // only after the thread has signalled.
    auto* wait = new Wait{event, done};
    HANDLE thread = ::CreateThread(
        nullptr, 0,
        [](void* context) -> DWORD {
            auto* w = static_cast<Wait*>(context);
            // The last argument asks for elevation, which the test sees as the verb "runas".
            w->result = ShellExecuteAndWait(L"C:\\some\\program.exe", L"--firewall=true", w->event, true);
            ::SetEvent(w->done);
            return 0;
        },
        wait, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    // The 30 s on top of the bound allow for a slow machine.
    const bool ended = ::WaitForSingleObject(done, kShellWaitWithoutProcessMs + 30000) == WAIT_OBJECT_0;
    ::CloseHandle(thread);
    ASSERT_TRUE(ended) << "the wait for an event nobody sets did not end";
    // Giving up after the bound counts as success, not as an error.
    EXPECT_EQ(wait->result, S_OK);
    EXPECT_EQ(g_shellCall.calls, 1);
    EXPECT_EQ(g_shellCall.verb, L"runas");
    EXPECT_TRUE(g_shellCall.mask & SEE_MASK_NOCLOSEPROCESS);
    delete wait;
    ::CloseHandle(done);
    ::CloseHandle(event);
}

TEST_F(ShellStandInTest, RestartWaitsForTheShellToStartTheProcess)
{
    RestartApplication(L"ignored");
    ASSERT_EQ(g_shellCall.calls, 1) << "the restart did not go through ShellExecuteEx";
    // SEE_MASK_NOASYNC makes the shell finish the start before it returns. Without it the start
    // could be lost when the calling process ends right after.
    EXPECT_TRUE(g_shellCall.mask & SEE_MASK_NOASYNC);
    EXPECT_EQ(g_shellCall.verb, L"open");
    EXPECT_EQ(g_shellCall.file, Self());
    EXPECT_EQ(g_shellCall.parameters, L"--restart");
}

TEST(ShellExecuteTest, FailureIsTheLastErrorAsHresult)
{
    const HRESULT hr = ShellExecuteAndWait(L"C:\\no\\such\\program.exe", nullptr, nullptr, false);
    EXPECT_TRUE(FAILED(hr));
    EXPECT_EQ(HRESULT_FACILITY(hr), FACILITY_WIN32);
}

} // namespace
