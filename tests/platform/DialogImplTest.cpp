/*
 * Opens real dialogs through platform::CDialogImpl, one modal and one modeless. The handlers
 * record what they saw in public fields of the dialog object, which outlives its window, so the
 * tests can read them after it has closed. The endOnInit flag decides whether the dialog ends
 * itself, as the modal test needs in order to return.
 */
#include <gtest/gtest.h>

#include "platform/AppModule.h"
#include "platform/DialogImpl.h"
#include "platform/MessageLoop.h"

namespace {

constexpr int IDD_PLATFORM_TEST = 9001;
constexpr int IDC_TEST_EDIT = 9002;

class TestDialog : public platform::CDialogImpl<TestDialog> {
public:
    enum { IDD = IDD_PLATFORM_TEST };

    BEGIN_MSG_MAP(TestDialog)
        MESSAGE_HANDLER(WM_SETFONT, OnSetFont)
        MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
        MESSAGE_HANDLER(WM_APP, OnEnd)
        COMMAND_ID_HANDLER(IDCANCEL, OnCancel)
    END_MSG_MAP()

    void OnFinalMessage(HWND) override { ++finalCalls; }

    bool boundAtSetFont = false;
    LPARAM initParam = 0;
    int finalCalls = 0;
    bool endOnInit = true;
    int cancels = 0;

private:
    LRESULT OnSetFont(UINT, WPARAM, LPARAM, BOOL& handled)
    {
        // A dialog gets WM_SETFONT before WM_INITDIALOG, so this shows that the window was already
        // attached to the object for the earlier message.
        boundAtSetFont = m_hWnd != nullptr;
        handled = FALSE;
        return 0;
    }
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM lParam, BOOL&)
    {
        initParam = lParam;
        SetDlgItemText(IDC_TEST_EDIT, L"hello");
        // Posting lets initialization finish first; EndDialog then runs from the dialog's message
        // loop.
        if (endOnInit)
            PostMessage(WM_APP);
        return TRUE;
    }
    LRESULT OnEnd(UINT, WPARAM, LPARAM, BOOL&)
    {
        EndDialog(42);
        return 0;
    }
    LRESULT OnCancel(WORD, WORD, HWND, BOOL&)
    {
        ++cancels;
        return 0;
    }
};

TEST(DialogImplTest, ModalWithInitParameter)
{
    TestDialog dialog;
    EXPECT_EQ(dialog.DoModal(nullptr, 0x1234), 42);
    EXPECT_TRUE(dialog.boundAtSetFont);
    EXPECT_EQ(dialog.initParam, 0x1234);
    EXPECT_EQ(dialog.finalCalls, 1);
}

TEST(DialogImplTest, ModelessTakesPartInTheMessageLoop)
{
    platform::CMessageLoop loop;
    // The loop is registered before the dialog is created, and removed at the end because it is a
    // local object.
    platform::AppModule().AddMessageLoop(&loop);
    TestDialog dialog;
    dialog.endOnInit = false;
    HWND window = dialog.Create(nullptr, 7);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(dialog.initParam, 7);
    EXPECT_EQ(platform::CWindow(dialog.GetDlgItem(IDC_TEST_EDIT)).GetWindowText(), L"hello");

    // Escape becomes IDCANCEL only through IsDialogMessage in the loop's filter step.
    MSG key{};
    key.hwnd = dialog.GetDlgItem(IDC_TEST_EDIT);
    key.message = WM_KEYDOWN;
    key.wParam = VK_ESCAPE;
    EXPECT_TRUE(loop.PreTranslateMessage(&key));
    // Dispatches whatever the filter step left in the queue, so that a posted command is counted
    // before the check.
    MSG pending;
    while (::PeekMessageW(&pending, nullptr, 0, 0, PM_REMOVE))
        ::DispatchMessageW(&pending);
    EXPECT_EQ(dialog.cancels, 1);

    dialog.DestroyWindow();
    EXPECT_EQ(dialog.finalCalls, 1);
    MSG after = key;
    EXPECT_FALSE(loop.PreTranslateMessage(&after)); // unregistered with its window
    platform::AppModule().RemoveMessageLoop();
}

} // namespace
