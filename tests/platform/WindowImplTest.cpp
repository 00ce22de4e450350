/*
 * Checks how a window object and its window are tied together: when the handle is bound, when the
 * final callback comes, and what happens when one of the two goes first. A recording window notes
 * in its handlers what it sees, and the tests read those fields after creating, messaging or
 * destroying it. Another class attaches to an existing edit control to check the order in which
 * object and control get a message.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>
#include <vector>

#include "platform/WindowImpl.h"

namespace {

class RecordingWindow : public platform::CWindowImpl<RecordingWindow> {
public:
    static platform::WndClassInfo& GetWndClassInfo()
    {
        // Built once, on the first call; later calls return the same object.
        static platform::WndClassInfo info = [] {
            platform::WndClassInfo i;
            i.className = L"CorvaneTest.RecordingWindow";
            return i;
        }();
        return info;
    }

    BEGIN_MSG_MAP(RecordingWindow)
        MESSAGE_HANDLER(WM_NCCREATE, OnNcCreate)
        MESSAGE_HANDLER(WM_CREATE, OnCreate)
        MESSAGE_HANDLER(WM_APP + 1, OnDestroyMe)
        MESSAGE_HANDLER(WM_APP + 2, OnPassOn)
        MESSAGE_HANDLER(WM_SETTEXT, OnSetText)
    END_MSG_MAP()

    void OnFinalMessage(HWND window) override
    {
        ++finalCalls;
        finalWindow = window;
        // Would become true if this call came nested inside OnDestroyMe, before that handler had
        // returned.
        stillInsideHandler = insideHandler;
    }

    bool boundAtNcCreate = false;
    bool boundAtCreate = false;
    int finalCalls = 0;
    HWND finalWindow = nullptr;
    bool insideHandler = false;
    bool stillInsideHandler = false;
    int passedOn = 0;

private:
    LRESULT OnNcCreate(UINT, WPARAM, LPARAM, BOOL& handled)
    {
        // WM_NCCREATE arrives while Create is still running, so the handle must be bound by the
        // dispatcher, not from Create's result.
        boundAtNcCreate = m_hWnd != nullptr;
        handled = FALSE; // DefWindowProc must see it too
        return TRUE;
    }
    LRESULT OnCreate(UINT, WPARAM, LPARAM, BOOL&)
    {
        boundAtCreate = IsWindow() != FALSE;
        return 0;
    }
    LRESULT OnDestroyMe(UINT, WPARAM, LPARAM, BOOL&)
    {
        insideHandler = true;
        DestroyWindow(); // WM_NCDESTROY arrives nested inside this handler
        insideHandler = false;
        // The sender must still get this value although the window is already gone.
        return 7;
    }
    LRESULT OnPassOn(UINT, WPARAM, LPARAM, BOOL& handled)
    {
        ++passedOn;
        handled = FALSE;
        return 0;
    }
    LRESULT OnSetText(UINT, WPARAM, LPARAM, BOOL& handled)
    {
        handled = FALSE; // the default procedure stores the text
        return 0;
    }
};

TEST(WindowImplTest, BoundBeforeCreate)
{
    RecordingWindow window;
    ASSERT_NE(window.Create(nullptr, nullptr, L"t", WS_OVERLAPPEDWINDOW), nullptr);
    EXPECT_TRUE(window.boundAtNcCreate);
    EXPECT_TRUE(window.boundAtCreate);
    // Passes through OnSetText, which leaves the message unhandled, so the new text is stored and
    // can be read back.
    window.SetWindowText(L"changed");
    EXPECT_EQ(window.GetWindowText(), L"changed");
    window.DestroyWindow();
    EXPECT_EQ(window.finalCalls, 1);
}

// The final callback may let go of the object, so it has to wait until the handler that destroyed
// the window has returned. It still gets the old handle, while m_hWnd is already null.
TEST(WindowImplTest, FinalMessageWaitsForTheOutermostMessage)
{
    RecordingWindow window;
    HWND hwnd = window.Create(nullptr, nullptr, L"t", WS_OVERLAPPEDWINDOW);
    ASSERT_NE(hwnd, nullptr);
    EXPECT_EQ(::SendMessageW(hwnd, WM_APP + 1, 0, 0), 7);
    EXPECT_EQ(window.finalCalls, 1);
    EXPECT_FALSE(window.stillInsideHandler);
    EXPECT_EQ(window.finalWindow, hwnd);
    EXPECT_EQ(window.m_hWnd, nullptr);
    EXPECT_FALSE(::IsWindow(hwnd));
}

TEST(WindowImplTest, UnhandledMessagesReachTheDefaultProcedure)
{
    RecordingWindow window;
    HWND hwnd = window.Create(nullptr, nullptr, L"t", WS_OVERLAPPEDWINDOW);
    // The handler runs first; the 0 is the default procedure's answer to a message it does not
    // know.
    EXPECT_EQ(::SendMessageW(hwnd, WM_APP + 2, 0, 0), 0);
    EXPECT_EQ(window.passedOn, 1);
    window.DestroyWindow();
}

TEST(WindowImplTest, ObjectGoneBeforeWindowIsSafe)
{
    HWND hwnd;
    {
        RecordingWindow window;
        hwnd = window.Create(nullptr, nullptr, L"t", WS_OVERLAPPEDWINDOW);
    }
    // The window still exists but no longer reaches the freed object.
    ::SendMessageW(hwnd, WM_APP + 2, 0, 0);
    // Succeeds only if the window survived its object, so the destructor must not have destroyed
    // it.
    EXPECT_TRUE(::DestroyWindow(hwnd));
}

class EditSubclass : public platform::CWindowImpl<EditSubclass> {
public:
    BEGIN_MSG_MAP(EditSubclass)
        MESSAGE_HANDLER(WM_CHAR, OnChar)
    END_MSG_MAP()
    int chars = 0;

private:
    LRESULT OnChar(UINT, WPARAM wParam, LPARAM, BOOL& handled)
    {
        ++chars;
        // Only a handled message is kept from the control's own procedure.
        handled = wParam == L'x'; // swallow x, let the control take the rest
        return 0;
    }
};

TEST(WindowImplTest, SubclassedControlSeesMessagesFirst)
{
    HWND edit = ::CreateWindowW(L"EDIT", L"", WS_POPUP, 0, 0, 100, 20, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(edit, nullptr);
    EditSubclass subclass;
    ASSERT_TRUE(subclass.SubclassWindow(edit));
    ::SendMessageW(edit, WM_CHAR, L'a', 0);
    ::SendMessageW(edit, WM_CHAR, L'x', 0);
    ::SendMessageW(edit, WM_CHAR, L'b', 0);
    // All of a, x and b are counted, but x is swallowed, so the control holds "ab".
    EXPECT_EQ(subclass.chars, 3);
    EXPECT_EQ(platform::CWindow(edit).GetWindowText(), L"ab");

    // After this the control gets its messages directly: the next x is stored and the count stays
    // at 3.
    EXPECT_EQ(subclass.UnsubclassWindow(), edit);
    ::SendMessageW(edit, WM_CHAR, L'x', 0);
    EXPECT_EQ(subclass.chars, 3);
    EXPECT_EQ(platform::CWindow(edit).GetWindowText(), L"abx");
    ::DestroyWindow(edit);
}

// Win32's InvalidateRect takes a null handle to mean all windows, so a wrapper without a window
// has to return FALSE instead of passing it on.
TEST(WindowImplTest, InvalidateWithoutWindowDoesNothing)
{
    platform::CWindow none;
    EXPECT_FALSE(none.Invalidate());
}

} // namespace
