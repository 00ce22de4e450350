// Fails the test that leaves a visible top-level window of the test thread
// behind: a later test's driver, which finds its dialog or box by caption
// among the thread's windows, could take that window for its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>
#include <windows.h>

#include "BoxDriver.h"

namespace {

std::vector<HWND> VisibleThreadWindows()
{
    std::vector<HWND> windows;
    ::EnumThreadWindows(
        ::GetCurrentThreadId(),
        [](HWND window, LPARAM param) {
            if (::IsWindowVisible(window))
                reinterpret_cast<std::vector<HWND>*>(param)->push_back(window);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&windows));
    return windows;
}

class LeftWindowsCheck : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { m_before = VisibleThreadWindows(); }
    void OnTestEnd(const ::testing::TestInfo&) override
    {
        for (HWND window : VisibleThreadWindows()) {
            if (std::find(m_before.begin(), m_before.end(), window) != m_before.end())
                continue;
            ADD_FAILURE() << "the test left a visible window: class " << ::testing::PrintToString(ClassOf(window))
                          << ", caption " << ::testing::PrintToString(WindowText(window));
        }
    }
    std::vector<HWND> m_before;
};

const bool g_registered = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new LeftWindowsCheck);
    return true;
}();

} // namespace
