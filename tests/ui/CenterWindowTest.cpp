/*
 * Checks the centring arithmetic on fixed rectangles, then the placing of real windows. A child is
 * expected in the middle of its parent's client area, and a top-level window in the middle of the
 * work area of the cursor's monitor, computed with the same function the table tests.
 */
#include <gtest/gtest.h>

#include "core/LanguageManager.h"
#include "platform/WindowImpl.h"
#include "ui/MultiMonitorSystemWindow.h"

namespace {

TEST(CenterWindowTest, PositionTable)
{
    struct Case {
        int w, h;
        RECT centre;
        RECT area;
        POINT expected;
    };
    // In the first row x is 500 - 50 = 450. In the first edge row the centre is -25, so x would be
    // -125 and is raised to 0; in the second, 950 - 100 = 850 is lowered to 1000 - 200 = 800.
    const Case cases[] = {
        {100, 50, {0, 0, 1000, 800}, {0, 0, 1000, 800}, {450, 375}},
        // Odd sizes truncate toward zero.
        {101, 51, {0, 0, 1001, 801}, {0, 0, 1001, 801}, {450, 375}},
        // Centre near an edge: kept inside the area.
        {200, 100, {-100, -50, 50, 20}, {0, 0, 1000, 800}, {0, 0}},
        {200, 100, {900, 700, 1000, 800}, {0, 0, 1000, 800}, {800, 700}},
        // Larger than the area: the top-left corner stays on it (title bar reachable).
        {1200, 900, {0, 0, 1000, 800}, {0, 0, 1000, 800}, {0, 0}},
        // Negative coordinates (a monitor left of the primary one).
        {100, 100, {-1280, 0, 0, 1024}, {-1280, 0, 0, 1024}, {-690, 462}},
    };
    for (const Case& c : cases) {
        const POINT at = ComputeCenteredPosition(c.w, c.h, c.centre, c.area);
        EXPECT_EQ(at.x, c.expected.x) << c.w << "x" << c.h;
        EXPECT_EQ(at.y, c.expected.y) << c.w << "x" << c.h;
    }
}

class Plain : public CMultiMonitorSystemWindow<platform::CWindowImpl<Plain>> {
public:
    BEGIN_MSG_MAP(Plain)
    END_MSG_MAP()
};

TEST(CenterWindowTest, ChildOverParentAndTopLevelOnTheCursorsMonitor)
{
    Plain parent;
    RECT parentRect{100, 100, 500, 400};
    ASSERT_NE(parent.Create(nullptr, &parentRect, L"parent", WS_POPUP | WS_VISIBLE), nullptr);
    Plain child;
    RECT childRect{0, 0, 100, 60};
    ASSERT_NE(child.Create(parent, &childRect, L"child", WS_CHILD | WS_VISIBLE), nullptr);
    child.CenterWindow();
    RECT client;
    parent.GetClientRect(&client);
    RECT placed;
    child.GetWindowRect(&placed);
    ::MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&placed), 2);
    // Both sides are in the parent's client coordinates, after the mapping from the screen; 50 and
    // 30 are half of the 100 by 60 child.
    EXPECT_EQ(placed.left, client.right / 2 - 50);
    EXPECT_EQ(placed.top, client.bottom / 2 - 30);

    ::SetCursorPos(10, 10);
    parent.CenterWindow();
    // The position is read back, so the expected monitor follows where the cursor really is.
    POINT cursor;
    ::GetCursorPos(&cursor);
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    ::GetMonitorInfoW(::MonitorFromPoint(cursor, MONITOR_DEFAULTTOPRIMARY), &info);
    RECT top;
    parent.GetWindowRect(&top);
    // The size comes from parentRect: 500 - 100 by 400 - 100.
    const POINT expected = ComputeCenteredPosition(400, 300, info.rcWork, info.rcWork);
    EXPECT_EQ(top.left, expected.x);
    EXPECT_EQ(top.top, expected.y);
    EXPECT_EQ(top.right - top.left, 400);
    child.DestroyWindow();
    parent.DestroyWindow();
}

} // namespace
