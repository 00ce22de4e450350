/*
 * Opens a real file dialog, has a helper thread record its rectangle and cancel it, then checks
 * that it was centred in the work area of the cursor's monitor.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include "ui/CenteredFileDialog.h"
#include "ui/MultiMonitorSystemWindow.h"
#include "DialogDriver.h"

namespace {

TEST(CenteredFileDialogTest, OpensCentredOnTheCursorsMonitor)
{
    ::SetCursorPos(10, 10);
    CCenteredFileDialogImpl dialog(true, L"torrent", L"", OFN_HIDEREADONLY | OFN_FILEMUSTEXIST,
                                   L"Torrent files|*.torrent|All files|*.*||");
    RECT placed{};
    DialogDriver driver(L"Open", [&](HWND w) {
        ::GetWindowRect(w, &placed);
        ::PostMessageW(w, WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_EQ(dialog.DoModal(nullptr), IDCANCEL);
    // The helper writes placed, so it is read only after this.
    driver.Join();
    ASSERT_TRUE(driver.found);
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    ::GetMonitorInfoW(::MonitorFromPoint({10, 10}, MONITOR_DEFAULTTOPRIMARY), &info);
    // The expected position is worked out from the dialog's measured size.
    const POINT expected = ComputeCenteredPosition(placed.right - placed.left, placed.bottom - placed.top,
                                                   info.rcWork, info.rcWork);
    EXPECT_EQ(placed.left, expected.x);
    EXPECT_EQ(placed.top, expected.y);
}

} // namespace
