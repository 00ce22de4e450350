#include <gtest/gtest.h>

#include <string>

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

const wchar_t kSleeper[] = L"--gtest_also_run_disabled_tests --gtest_filter=ShellExecuteChild.DISABLED_SleepsFiveSeconds";
const wchar_t kQuick[] = L"--gtest_also_run_disabled_tests --gtest_filter=ShellExecuteChild.DISABLED_EndsAtOnce";

TEST(ShellExecuteTest, WithoutEventReturnsOnceStarted)
{
    const DWORD start = ::GetTickCount();
    EXPECT_EQ(ShellExecuteAndWait(Self().c_str(), kSleeper, nullptr, false), S_OK);
    EXPECT_LT(::GetTickCount() - start, 4000u);
}

TEST(ShellExecuteTest, EventEndsTheWaitWhileMessagesFlow)
{
    platform::CHandle event(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    // The event is set by a timer: only a wait that dispatches messages sees it.
    static HANDLE s_event;
    s_event = event.Get();
    const UINT_PTR timer = ::SetTimer(nullptr, 0, 300, [](HWND, UINT, UINT_PTR, DWORD) { ::SetEvent(s_event); });
    const DWORD start = ::GetTickCount();
    EXPECT_EQ(ShellExecuteAndWait(Self().c_str(), kSleeper, event.Get(), false), S_OK);
    EXPECT_LT(::GetTickCount() - start, 4500u);
    EXPECT_EQ(::WaitForSingleObject(event.Get(), 0), WAIT_OBJECT_0);
    ::KillTimer(nullptr, timer);
}

TEST(ShellExecuteTest, WaitEndsWithTheProcessAndKeepsQuit)
{
    platform::CHandle event(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    ::PostQuitMessage(3);
    EXPECT_EQ(ShellExecuteAndWait(Self().c_str(), kQuick, event.Get(), false), S_OK);
    MSG msg;
    ASSERT_TRUE(::PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 3u);
}

TEST(ShellExecuteTest, FailureIsTheLastErrorAsHresult)
{
    const HRESULT hr = ShellExecuteAndWait(L"C:\\no\\such\\program.exe", nullptr, nullptr, false);
    EXPECT_TRUE(FAILED(hr));
    EXPECT_EQ(HRESULT_FACILITY(hr), FACILITY_WIN32);
}

} // namespace
