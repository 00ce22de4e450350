/*
 * Checks that WindowText returns the whole text of a control when that text changes between the
 * length query and the read. A subclassed static answers with its old length and then takes the
 * next text, so the reader's first estimate is out of date. The cases cover growth by one
 * character, growth far past the old length, shrinking, and a start from empty.
 */
#include <gtest/gtest.h>

#include <string>
#include <windows.h>

#include "BoxDriver.h"

namespace {

// A static whose text changes right after it answered its length, as a
// worker's status can between a reader's two calls.
struct Changing {
    static WNDPROC original;
    static const wchar_t* next;
    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        const LRESULT result = ::CallWindowProcW(original, window, message, wParam, lParam);
        if (message == WM_GETTEXTLENGTH && next) {
            const wchar_t* text = next;
            // Cleared before the text is set, so the swap happens once and a repeated length query
            // finds a stable text.
            next = nullptr;
            ::SetWindowTextW(window, text);
        }
        return result;
    }
};
WNDPROC Changing::original = nullptr;
const wchar_t* Changing::next = nullptr;

TEST(WindowTextTest, ATextChangedBetweenItsLengthAndItsReadComesBackWhole)
{
    const struct {
        const wchar_t* before;
        const wchar_t* after;
    } cases[] = {
        {L"Hashing (9 of 1024 pieces done)...", L"Hashing (10 of 1024 pieces done)..."},
        {L"Hashing (99 of 1024 pieces done)...", L"Hashing (100 of 1024 pieces done)..."},
        {L"a", L"a line, then the whole log that came after it while it was read"},
        {L"Hashing (100 of 1024 pieces done)...", L"Done"},
        {L"", L"the first line"},
    };
    HWND window = ::CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 100, 20, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    Changing::original = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Changing::Proc)));
    for (const auto& c : cases) {
        ::SetWindowTextW(window, c.before);
        // Armed only after the old text is in place.
        Changing::next = c.after;
        EXPECT_EQ(WindowText(window), c.after) << "was " << testing::PrintToString(std::wstring(c.before));
        EXPECT_EQ(Changing::next, nullptr) << "the length was asked";
    }
    ::DestroyWindow(window);
}

} // namespace
