/*
 * Checks how a resizable dialog lays out its controls as its window grows, shrinks, is maximized
 * and is restored. The dialog gives platform::CDialogResize a map of control flags and starts it
 * from WM_INITDIALOG. The test measures the controls in client coordinates before and after each
 * change and compares the differences with the change in window size.
 */
#include <gtest/gtest.h>

#include <iterator>

#include "platform/DialogImpl.h"
#include "platform/DialogResize.h"

namespace {

constexpr int IDD_RESIZE_TEST = 9003;
// kStays is absent from the resize map, so it stands for a control that must not move or grow.
constexpr int kStays = 9004, kWidens = 9005, kGrows = 9006;

class ResizeDialog : public platform::CDialogImpl<ResizeDialog>,
                     public platform::CDialogResize<ResizeDialog> {
public:
    enum { IDD = IDD_RESIZE_TEST };

    static const platform::DlgResizeEntry* GetDlgResizeMap(size_t& count)
    {
        // The map is static because the caller gets a pointer to it that must stay valid after the
        // return.
        static const platform::DlgResizeEntry map[] = {
            {kWidens, platform::DLSZ_SIZE_X},
            {kGrows, platform::DLSZ_SIZE_X | platform::DLSZ_SIZE_Y},
            {IDOK, platform::DLSZ_MOVE_X | platform::DLSZ_MOVE_Y},
        };
        count = std::size(map);
        return map;
    }

    BEGIN_MSG_MAP(ResizeDialog)
        CHAIN_MSG_MAP(platform::CDialogResize<ResizeDialog>)
        MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    END_MSG_MAP()

private:
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&)
    {
        DlgResize_Init();
        return TRUE;
    }
};

// MapWindowPoints converts the rectangle as two points from screen to client coordinates, so
// moving the dialog doesn't affect the comparison.
RECT RectIn(HWND dialog, int id)
{
    RECT rect;
    ::GetWindowRect(::GetDlgItem(dialog, id), &rect);
    ::MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

SIZE WindowSize(HWND window)
{
    RECT rect;
    ::GetWindowRect(window, &rect);
    return {rect.right - rect.left, rect.bottom - rect.top};
}

TEST(DialogResizeTest, ControlsFollowTheSizeAndTheInitialSizeIsTheMinimum)
{
    ResizeDialog dialog;
    ASSERT_NE(dialog.Create(nullptr), nullptr);
    dialog.ShowWindow(SW_SHOWNORMAL);
    const SIZE initial = WindowSize(dialog);
    // The starting rectangles have to be taken before the first resize; the expectations below are
    // offsets from them.
    const RECT stays = RectIn(dialog, kStays), widens = RectIn(dialog, kWidens), grows = RectIn(dialog, kGrows),
               ok = RectIn(dialog, IDOK);
    HWND gripper = dialog.GetResizeGripper();
    ASSERT_NE(gripper, nullptr);

    ::SetWindowPos(dialog, nullptr, 0, 0, initial.cx + 100, initial.cy + 60, SWP_NOMOVE | SWP_NOZORDER);
    const RECT stays2 = RectIn(dialog, kStays), widens2 = RectIn(dialog, kWidens), grows2 = RectIn(dialog, kGrows),
               ok2 = RectIn(dialog, IDOK);
    EXPECT_TRUE(::EqualRect(&stays, &stays2));
    EXPECT_EQ(widens2.left, widens.left);
    EXPECT_EQ(widens2.right, widens.right + 100);
    EXPECT_EQ(widens2.bottom, widens.bottom);
    EXPECT_EQ(grows2.right, grows.right + 100);
    EXPECT_EQ(grows2.bottom, grows.bottom + 60);
    // A moved control shifts by the full growth, 100 across and 60 down, and keeps its width.
    EXPECT_EQ(ok2.left, ok.left + 100);
    EXPECT_EQ(ok2.top, ok.top + 60);
    EXPECT_EQ(ok2.right - ok2.left, ok.right - ok.left);

    // The gripper sits in the bottom-right corner of the client area.
    RECT client, grip;
    ::GetClientRect(dialog, &client);
    grip = RectIn(dialog, platform::CDialogResizeCore::kGripperId);
    EXPECT_EQ(grip.right, client.right);
    EXPECT_EQ(grip.bottom, client.bottom);
    EXPECT_TRUE(::IsWindowVisible(gripper));

    // Smaller than at the start is refused.
    ::SetWindowPos(dialog, nullptr, 0, 0, initial.cx - 80, initial.cy - 40, SWP_NOMOVE | SWP_NOZORDER);
    // The window stood 100 by 60 above its initial size when it was asked to go 80 by 40 below it.
    // It must land exactly on the initial size, so a request that was simply ignored would fail
    // too.
    const SIZE shrunk = WindowSize(dialog);
    EXPECT_EQ(shrunk.cx, initial.cx);
    EXPECT_EQ(shrunk.cy, initial.cy);

    ::ShowWindow(dialog, SW_SHOWMAXIMIZED);
    // A maximized window can't be dragged larger, so the gripper is hidden until the window is
    // restored.
    EXPECT_FALSE(::IsWindowVisible(gripper));
    ::ShowWindow(dialog, SW_RESTORE);
    EXPECT_TRUE(::IsWindowVisible(gripper));
    dialog.DestroyWindow();
}

} // namespace
