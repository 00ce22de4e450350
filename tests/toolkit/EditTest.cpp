/*
 * Covers the edit control that a click on a qbxUiEditWindow opens over its caption: where it sits,
 * which keys commit or cancel, how it treats a lost capture, and what happens when its field or
 * host goes first. The fixture puts one field in a shown host; Open clicks it and Type sets a text
 * and sends a key. Closing hides the edit at once but its window lives on until a timer destroys
 * it, so several tests wait for that.
 */
#include <gtest/gtest.h>

#include "ToolkitTestIds.h"
#include "ToolkitTestSupport.h"
#include "toolkit/qbxUiBitmap.h"
#include "toolkit/qbxUiEditWindow.h"

using namespace toolkit_test;

namespace {

class CountingEdit : public qbxUiEditWindow {
public:
    void OnTextChanged() override { ++changes; }
    int changes = 0;
};

// Pumps messages until the edit window is gone (its one-second timer), with a
// generous bound so that a fault fails instead of hanging.
bool WaitUntilDestroyed(HWND window)
{
    for (int i = 0; i < 1000 && ::IsWindow(window); ++i) {
        PumpMessages();
        ::Sleep(10);
    }
    return !::IsWindow(window);
}

// A field 100,50 38 x 16 with caption "10" in a shown host at 200,200.
class EditTest : public ::testing::Test {
protected:
    EditTest() : strip(IDB_TEST_BUTTON_STRIP)
    {
        hosted.host.SetRoot(&root);
        root.AddChild(&field);
        hosted.host.UpdateLayout();
        field.Setup(L"10", 1091, &strip, 0, 0, 0);
        field.SetTextMargins(2, 2, -2, -1);
        field.SetRect(100, 50, 38, 16);
        ::SetCursorPos(210 + 100, 200 + 55); // over the field
    }
    // An edit left open holds the mouse capture, which would otherwise carry over into the next
    // test.
    ~EditTest() override { ::ReleaseCapture(); }

    HWND Open()
    {
        field.OnClick();
        auto* edit = field.GetInPlaceEdit();
        return edit ? edit->m_hWnd : nullptr;
    }
    void Type(HWND edit, const wchar_t* text, WPARAM key)
    {
        ::SetWindowTextW(edit, text);
        ::SendMessageW(edit, WM_KEYDOWN, key, 0);
    }

    qbxUiBitmap strip;
    qbxUiWindow root;
    CountingEdit field;
    HostedWindow hosted{400, 300, true, 200, 200};
};

TEST_F(EditTest, OpensOverTheCaptionWithItsText)
{
    HWND edit = Open();
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(::GetParent(edit), hosted.host.m_hWnd);
    EXPECT_TRUE(::IsWindowVisible(edit));
    EXPECT_EQ(::GetCapture(), edit);
    EXPECT_TRUE(::GetWindowLongW(edit, GWL_STYLE) & ES_NUMBER);
    wchar_t text[8] = {};
    ::GetWindowTextW(edit, text, 8);
    EXPECT_STREQ(text, L"10");
    RECT r;
    ::GetWindowRect(edit, &r);
    ::MapWindowPoints(nullptr, hosted.host, reinterpret_cast<POINT*>(&r), 2);
    // The field spans 100 to 138 by 50 to 66. The margins move the left side to 100 + 2, the right
    // to 138 - 2 and the bottom to 66 - 1, while the top stays at 50.
    EXPECT_EQ(r.left, 102);
    EXPECT_EQ(r.top, 50);
    EXPECT_EQ(r.right, 136);
    EXPECT_EQ(r.bottom, 65);
    // Asks for all keys so that a dialog's navigation does not take Tab, Enter and Escape.
    EXPECT_EQ(::SendMessageW(edit, WM_GETDLGCODE, 0, 0), DLGC_WANTALLKEYS);
}

TEST_F(EditTest, CommitAndCancel)
{
    // An empty text counts as no change, and 33 digits are cut to the first 30.
    struct Case {
        const wchar_t* typed;
        WPARAM key;
        const wchar_t* caption;
        int changes;
    } cases[] = {
        {L"42", VK_RETURN, L"42", 1},
        {L"42", VK_TAB, L"42", 1},
        {L"42", VK_ESCAPE, L"10", 0},
        {L"", VK_RETURN, L"10", 0},
        {L"123456789012345678901234567890123", VK_RETURN, L"123456789012345678901234567890", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.typed)) + " key " + std::to_string(c.key));
        field.SetText(L"10");
        field.changes = 0;
        HWND edit = Open();
        ASSERT_NE(edit, nullptr);
        Type(edit, c.typed, c.key);
        EXPECT_EQ(field.GetText(), c.caption);
        EXPECT_EQ(field.changes, c.changes);
        EXPECT_FALSE(::IsWindowVisible(edit)); // hidden at once
        EXPECT_TRUE(::IsWindow(edit));         // destroyed on its timer
        EXPECT_NE(::GetCapture(), edit);
        EXPECT_TRUE(WaitUntilDestroyed(edit));
        EXPECT_EQ(field.GetInPlaceEdit(), nullptr);
    }
}

TEST_F(EditTest, FirstCloseWins)
{
    HWND edit = Open();
    ASSERT_NE(edit, nullptr);
    Type(edit, L"42", VK_RETURN);
    // The hidden window still receives keys until its timer runs, so later closes must find it
    // already closed.
    Type(edit, L"55", VK_ESCAPE);
    Type(edit, L"66", VK_RETURN);
    EXPECT_EQ(field.GetText(), L"42");
    EXPECT_EQ(field.changes, 1);
    EXPECT_TRUE(WaitUntilDestroyed(edit));
}

TEST_F(EditTest, CaptureLostOverTheEditIsTakenBackElsewhereCommits)
{
    HWND edit = Open();
    ASSERT_NE(edit, nullptr);
    ::SetWindowTextW(edit, L"7");
    // The control's own click handling takes and drops the capture.
    ::ReleaseCapture();
    // The cursor is at client (110, 55), over the edit, so the capture comes back and nothing is
    // committed.
    EXPECT_EQ(::GetCapture(), edit);
    EXPECT_TRUE(::IsWindowVisible(edit));
    EXPECT_EQ(::SendMessageW(edit, WM_RBUTTONDOWN, 0, MAKELPARAM(2, 2)), 0);
    EXPECT_TRUE(::IsWindowVisible(edit));

    ::SetCursorPos(10, 10); // away from the edit
    ::SetCapture(hosted.parent);
    EXPECT_EQ(field.GetText(), L"7");
    EXPECT_EQ(field.changes, 1);
    EXPECT_FALSE(::IsWindowVisible(edit));
    EXPECT_TRUE(WaitUntilDestroyed(edit));
}

TEST_F(EditTest, OwnerDeletedWhileOpenIsNeverTouched)
{
    auto* owner = new CountingEdit;
    owner->Setup(L"5", 1091, &strip, 0, 0, 0);
    owner->SetRect(10, 10, 38, 16);
    root.AddChild(owner);
    owner->OnClick();
    ASSERT_NE(owner->GetInPlaceEdit(), nullptr);
    // Taken before the delete, since the test reaches the edit only through its owner.
    HWND edit = owner->GetInPlaceEdit()->m_hWnd;
    delete owner; // the row refresh removed the row
    EXPECT_FALSE(::IsWindowVisible(edit));
    ::SendMessageW(edit, WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_TRUE(WaitUntilDestroyed(edit));
}

TEST_F(EditTest, DestroyingTheHostFreesAnOpenEdit)
{
    HWND edit = Open();
    ASSERT_NE(edit, nullptr);
    hosted.parent.DestroyWindow();
    // Here the window goes with its parent at once, without waiting for the timer.
    EXPECT_FALSE(::IsWindow(edit));
    EXPECT_EQ(field.GetInPlaceEdit(), nullptr);
}

TEST_F(EditTest, UnhostedFieldOpensNothing)
{
    CountingEdit loose;
    loose.Setup(L"1", 1, &strip, 0, 0, 0);
    // With no host there is no window to put an edit in.
    loose.OnClick();
    EXPECT_EQ(loose.GetInPlaceEdit(), nullptr);
}

} // namespace
