/*
 * Drives qbxUiButtonWindow through its strip frames, click and toggle rules, posted commands,
 * hover timer and tooltips, and checks the sizes of bitmap resources. Some tests call the button
 * directly; those that need a window put it under a root in a HostedWindow and send Win32
 * messages, which travel from host to root to button. A click comes back as a posted command that
 * reaches the recording parent only after DeliverPostedCommands. Hover and tooltip tests also move
 * the real cursor, since the message's point and the screen position both count.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>
#include <new>

#include "ToolkitTestIds.h"
#include "ToolkitTestSupport.h"
#include "toolkit/qbxUiBitmap.h"
#include "toolkit/qbxUiButtonWindow.h"

using namespace toolkit_test;

namespace {

// The test strip is 8 x 64.
class ButtonTest : public ::testing::Test {
protected:
    ButtonTest() : strip(IDB_TEST_BUTTON_STRIP) {}
    void SetUp() override { ASSERT_NE(strip.Get(), nullptr); }

    qbxUiBitmap strip;
};

TEST_F(ButtonTest, FrameHeightByStyle)
{
    // The heights follow from 64 rows shared by the style's frames: four for style 0 (64 / 4 =
    // 16), two for styles 1 and 3 (32), eight for style 2 (8).
    struct Case {
        int style, frameHeight;
    } cases[] = {{0, 16}, {1, 32}, {2, 8}, {3, 32}};
    for (const Case& c : cases) {
        qbxUiButtonWindow button;
        button.Setup(L"", 1, &strip, c.style, 0, 0);
        EXPECT_EQ(button.GetFrameHeight(), c.frameHeight) << "style " << c.style;
        EXPECT_EQ(button.GetPreferredWidth(), 8) << "no DC: the strip's width";
    }
    qbxUiButtonWindow noStrip;
    noStrip.Setup(L"x", 1, nullptr, 0, 0, 0);
    EXPECT_EQ(noStrip.GetPreferredWidth(), -1);
}

TEST_F(ButtonTest, FrameByStyleAndState)
{
    // Styles 0 and 2 count 0 normal, 1 hot, 2 pressed, 3 disabled, and style 2 adds 4 when
    // checked: checked and pressed gives 4 + 2 = 6. Styles 1 and 3 show only the checked state, as
    // frame 0 or 1. Style 0 ignores checked.
    struct Case {
        int style;
        bool checked, hot, pressed, enabled;
        int frame;
    } cases[] = {
        {0, false, false, false, true, 0}, {0, false, true, false, true, 1}, {0, false, true, true, true, 2},
        {0, true, false, false, true, 0},  {0, true, true, true, false, 3},  {2, false, false, false, true, 0},
        {2, true, true, false, true, 5},   {2, true, false, true, true, 6},  {2, true, true, true, false, 7},
        {2, false, false, false, false, 3}, {1, false, true, true, true, 0}, {1, true, false, false, false, 1},
        {3, true, true, true, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("style " + std::to_string(c.style) + (c.checked ? " checked" : "") + (c.hot ? " hot" : "") +
                     (c.pressed ? " pressed" : "") + (c.enabled ? "" : " disabled"));
        qbxUiButtonWindow button;
        button.Setup(L"", 1, &strip, c.style, 0, 0);
        button.SetChecked(c.checked);
        if (c.hot)
            button.OnMouseEnter();
        if (c.pressed)
            button.OnLButtonDown({0, 0});
        // Disabling comes after the mouse events so that a row with hot and pressed set proves
        // that disabled outranks both: style 0 gives 3, not 2.
        button.Enable(c.enabled);
        EXPECT_EQ(button.GetFrameIndex(), c.frame);
    }
}

TEST_F(ButtonTest, OnlyToggleStyleFlipsCheckedOnClick)
{
    // Only style 3 flips, so two clicks bring it back to unchecked; a click leaves the state of
    // the other styles as it was.
    struct Case {
        int style;
        bool afterOne, afterTwo;
    } cases[] = {{3, true, false}, {1, false, false}, {2, false, false}, {0, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        qbxUiButtonWindow button;
        button.Setup(L"", 0, &strip, c.style, 0, 0);
        button.OnLButtonDown({1, 1});
        button.OnLButtonUp({1, 1});
        EXPECT_EQ(button.IsChecked(), c.afterOne);
        button.OnLButtonDown({1, 1});
        button.OnLButtonUp({1, 1});
        EXPECT_EQ(button.IsChecked(), c.afterTwo);
        button.OnLButtonUp({1, 1}); // a release without a press is no click
        EXPECT_EQ(button.IsChecked(), c.afterTwo);
    }
}

TEST_F(ButtonTest, PressThenLeaveAndReleaseIsNoClick)
{
    qbxUiWindow root;
    root.SetRect(0, 0, 100, 100);
    qbxUiButtonWindow button;
    // Style 3 is used because a click would show as a checked button. The button covers x 10 to 17
    // and y 10 to 41, so (12, 12) hits it and (50, 50) does not.
    button.Setup(L"", 0, &strip, 3, 0, 0);
    button.SetRect(10, 10, 8, 32);
    root.AddChild(&button);
    root.OnMouseMove({12, 12});
    root.OnLButtonDown({12, 12});
    EXPECT_TRUE(button.IsHot());
    EXPECT_TRUE(button.IsPressed());
    root.OnMouseMove({50, 50});
    root.OnLButtonUp({50, 50});
    EXPECT_FALSE(button.IsHot());
    EXPECT_FALSE(button.IsPressed());
    EXPECT_FALSE(button.IsChecked());
}

TEST_F(ButtonTest, ClickPostsItsCommandToTheHost)
{
    qbxUiWindow root;
    qbxUiButtonWindow button;
    HostedWindow hosted;
    hosted.host.SetRoot(&root);
    button.Setup(L"", 1069, &strip, 0, 0, 0);
    root.AddChild(&button);
    hosted.host.UpdateLayout();
    // Covers x 5 to 12 and y 5 to 20, so the client point (6, 6) used below lies on it.
    button.SetRect(5, 5, 8, 16);
    ::SendMessageW(hosted.host, WM_LBUTTONDOWN, 0, MAKELPARAM(6, 6));
    ::SendMessageW(hosted.host, WM_LBUTTONUP, 0, MAKELPARAM(6, 6));
    DeliverPostedCommands(hosted.host);
    ASSERT_EQ(hosted.parent.commands.size(), 1u);
    EXPECT_EQ(hosted.parent.commands[0].wParam, 1069u);
    // The lParam carries the widget's id, not its address, which lets the host tell whether the
    // sender still exists.
    EXPECT_EQ(hosted.parent.commands[0].lParam, button.GetWidgetId());

    button.SetCommandId(0); // posts nothing
    ::SendMessageW(hosted.host, WM_LBUTTONDOWN, 0, MAKELPARAM(6, 6));
    ::SendMessageW(hosted.host, WM_LBUTTONUP, 0, MAKELPARAM(6, 6));
    DeliverPostedCommands(hosted.host);
    EXPECT_EQ(hosted.parent.commands.size(), 1u);
}

TEST_F(ButtonTest, PreferredWidthFitsTheCaptionUntilTheNextSetup)
{
    qbxUiWindow root;
    qbxUiButtonWindow button;
    HostedWindow hosted;
    hosted.host.SetRoot(&root);
    root.AddChild(&button);
    // Setup comes after the button has joined a hosted tree, because measuring the caption needs a
    // DC; without one only the strip's width comes back.
    button.Setup(L"123456789", 0, &strip, 0, 0, 0);
    const int wide = button.GetPreferredWidth();
    EXPECT_GT(wide, 8 + 16);
    button.SetText(L"1");
    // A new text does not measure again, so the width stays that of nine digits until Setup runs.
    EXPECT_EQ(button.GetPreferredWidth(), wide);
    button.Setup(L"", 0, &strip, 0, 0, 0);
    EXPECT_EQ(button.GetPreferredWidth(), 8);
}

TEST_F(ButtonTest, HoverTimerEndsHotWhenTheCursorLeftTheHost)
{
    qbxUiWindow root;
    qbxUiButtonWindow button;
    // The host's client area starts at screen (200, 200), so client point (12, 12) is screen point
    // (212, 212). Both must agree, because the move message carries the former and the timer tick
    // goes by the latter.
    HostedWindow hosted(300, 200, true, 200, 200);
    hosted.host.SetRoot(&root);
    root.AddChild(&button);
    hosted.host.UpdateLayout();
    button.Setup(L"", 1, &strip, 0, 0, 0);
    button.SetRect(10, 10, 8, 16);
    const LPARAM onButton = MAKELPARAM(12, 12);

    ::SetCursorPos(200 + 12, 200 + 12);
    ::SendMessageW(hosted.host, WM_MOUSEMOVE, 0, onButton);
    ASSERT_TRUE(button.IsHot());
    ::SendMessageW(hosted.host, WM_TIMER, qbxUiWindowsHoster::kHoverTimerId, 0);
    EXPECT_TRUE(button.IsHot()); // still under the cursor

    ::SetCursorPos(5, 5); // out of the host window, no further move over it
    ::SendMessageW(hosted.host, WM_TIMER, qbxUiWindowsHoster::kHoverTimerId, 0);
    // The tick ended the hover by the cursor's position alone, without a mouse move through the
    // root.
    EXPECT_FALSE(button.IsHot());

    // Straight back: the root still counts the button as hovered.
    ::SendMessageW(hosted.host, WM_MOUSEMOVE, 0, onButton);
    EXPECT_FALSE(button.IsHot());
    ::SendMessageW(hosted.host, WM_MOUSEMOVE, 0, MAKELPARAM(100, 100));
    ::SendMessageW(hosted.host, WM_MOUSEMOVE, 0, onButton);
    // The move to (100, 100) made the root let go of the button, so the next move is an entry
    // again and sets hot.
    EXPECT_TRUE(button.IsHot());
}

TEST_F(ButtonTest, TheHoverTimerRunsOnlyWhileAButtonIsHot)
{
    qbxUiWindow root;
    qbxUiButtonWindow button;
    HostedWindow hosted(300, 200, true, 200, 200);
    hosted.host.SetRoot(&root);
    root.AddChild(&button);
    hosted.host.UpdateLayout();
    button.Setup(L"", 1, &strip, 0, 0, 0);
    button.SetRect(10, 10, 8, 16);
    // KillTimer tells whether the timer was set (and takes it away); every
    // step below sets or ends it again from what is hot.
    auto timerWasRunning = [&] { return ::KillTimer(hosted.host, qbxUiWindowsHoster::kHoverTimerId) != FALSE; };

    EXPECT_FALSE(timerWasRunning()) << "nothing hovered since the window was made";
    ::SetCursorPos(200 + 12, 200 + 12);
    ::SendMessageW(hosted.host, WM_MOUSEMOVE, 0, MAKELPARAM(12, 12));
    ASSERT_TRUE(button.IsHot());
    // This check also removes the timer, so a later true result means that a mouse move set it
    // anew.
    EXPECT_TRUE(timerWasRunning()) << "a hot button";
    ::SendMessageW(hosted.host, WM_MOUSEMOVE, 0, MAKELPARAM(100, 100));
    EXPECT_FALSE(timerWasRunning()) << "moved off the button";
    ::SendMessageW(hosted.host, WM_MOUSEMOVE, 0, MAKELPARAM(12, 12));
    EXPECT_TRUE(timerWasRunning()) << "back on it";
    ::SendMessageW(hosted.host, WM_MOUSEMOVE, 0, MAKELPARAM(13, 12));
    ::SetCursorPos(5, 5); // out of the host window, no further move over it
    ::SendMessageW(hosted.host, WM_TIMER, qbxUiWindowsHoster::kHoverTimerId, 0);
    // The move to (13, 12) stayed on the button and set the timer again after the check above took
    // it away; the tick then finds the cursor at screen (5, 5), outside the host.
    EXPECT_FALSE(button.IsHot());
    EXPECT_FALSE(timerWasRunning()) << "the tick that ended the hover";
}

TEST_F(ButtonTest, TooltipKeepsATextSetBeforeItExists)
{
    INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_WIN95_CLASSES};
    ::InitCommonControlsEx(&icc);
    HostedWindow hosted;
    qbxUiButtonWindow button;
    button.SetTooltipText(L"Pause");
    ASSERT_TRUE(button.CreateTooltip(hosted.host, L"Resume"));
    EXPECT_NE(button.GetTooltipWindow(), nullptr);
    EXPECT_EQ(button.GetTooltipText(), L"Pause");
    button.OnClick(); // the stored text stays
    EXPECT_EQ(button.GetTooltipText(), L"Pause");
    button.DestroyTooltip();
    EXPECT_EQ(button.GetTooltipWindow(), nullptr);
}

// Pumps until the tooltip's visibility is as wanted or the bound is reached.
bool WaitTooltipVisible(HWND tooltip, bool visible)
{
    // Three hundred turns of 10 ms bound the wait at about three seconds. Pumping is needed
    // because the tooltip shows and hides on timer messages to this thread.
    for (int i = 0; i < 300; ++i) {
        PumpMessages();
        // IsWindowVisible returns a BOOL that may be any nonzero value, so it is turned into a
        // bool before the comparison.
        if ((::IsWindowVisible(tooltip) != FALSE) == visible)
            return true;
        ::Sleep(10);
    }
    return false;
}

// A shown host at (100, 100) in the foreground with an empty root: where
// tooltips show as the mouse moves.
struct TooltipStage {
    static constexpr int left = 100, top = 100;
    TooltipStage()
    {
        INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_WIN95_CLASSES};
        ::InitCommonControlsEx(&icc);
        ::SetForegroundWindow(hosted.parent);
        hosted.host.SetRoot(&root);
    }
    // Moves the real cursor and sends the matching client point, (12, 12) being screen (112, 112),
    // so that whatever asks for the cursor position agrees with the message.
    void MoveTo(POINT p)
    {
        ::SetCursorPos(left + p.x, top + p.y);
        ::SendMessageW(hosted.host, WM_MOUSEMOVE, 0, MAKELPARAM(p.x, p.y));
    }
    // Declared before root, so root is destroyed first, while its host still exists.
    HostedWindow hosted{300, 200, true, left, top};
    qbxUiWindow root;
};

// Every button's tooltip shares the host as its tool; each must still see the
// mouse, also after another button has gone.
TEST_F(ButtonTest, EachButtonShowsItsTooltipOverASharedHost)
{
    TooltipStage stage;
    HostedWindow& hosted = stage.hosted;
    qbxUiWindow& root = stage.root;
    qbxUiButtonWindow buttons[3];
    for (int i = 0; i < 3; ++i) {
        root.AddChild(&buttons[i]);
        buttons[i].Setup(L"", 0, &strip, 0, 0, 0);
        // The buttons start at x 10, 50 and 90, so 12 + 40 * i is two pixels inside button i.
        buttons[i].SetRect(10 + 40 * i, 10, 8, 16);
        // The initial delay is then cut to 50 ms so that each tip appears well within the wait's
        // bound.
        ASSERT_TRUE(buttons[i].CreateTooltip(hosted.host, L"Tip " + std::to_wstring(i)));
        ::SendMessageW(buttons[i].GetTooltipWindow(), TTM_SETDELAYTIME, TTDT_INITIAL, 50);
    }
    hosted.host.UpdateLayout();
    const POINT empty{200, 150};

    const auto moveTo = [&](POINT p) { stage.MoveTo(p); };
    auto checkShows = [&](int i) {
        SCOPED_TRACE("button " + std::to_string(i));
        HWND tip = buttons[i].GetTooltipWindow();
        moveTo({12 + 40 * i, 12});
        ASSERT_TRUE(buttons[i].IsHot());
        EXPECT_TRUE(WaitTooltipVisible(tip, true));
        for (int j = 0; j < 3; ++j) {
            // A destroyed tooltip has no window, as with button 1 at the end, and is passed over.
            if (j != i && buttons[j].GetTooltipWindow()) {
                EXPECT_FALSE(::IsWindowVisible(buttons[j].GetTooltipWindow())) << "button " << j;
            }
        }
        // Off the button onto empty space: hidden.
        moveTo(empty);
        EXPECT_TRUE(WaitTooltipVisible(tip, false));
    };

    for (int i = 0; i < 3; ++i)
        checkShows(i);
    // Straight from one button to another: the first tip hides, the second shows.
    moveTo({12, 12});
    ASSERT_TRUE(WaitTooltipVisible(buttons[0].GetTooltipWindow(), true));
    moveTo({12 + 80, 12});
    EXPECT_TRUE(WaitTooltipVisible(buttons[2].GetTooltipWindow(), true));
    EXPECT_FALSE(::IsWindowVisible(buttons[0].GetTooltipWindow()));
    moveTo(empty);
    EXPECT_TRUE(WaitTooltipVisible(buttons[2].GetTooltipWindow(), false));

    // A removed row's button: the others keep their tooltips.
    buttons[1].DestroyTooltip();
    root.RemoveChild(&buttons[1]);
    checkShows(0);
    checkShows(2);
}

// A tooltip made on the first hover: no window before, then one that shows
// the text set meanwhile; a destroyed one is not made again by a hover.
TEST_F(ButtonTest, TooltipMadeOnHoverShowsOnTheFirstHover)
{
    TooltipStage stage;
    HostedWindow& hosted = stage.hosted;
    qbxUiWindow& root = stage.root;
    qbxUiButtonWindow button, destroyed;
    root.AddChild(&button);
    root.AddChild(&destroyed);
    button.Setup(L"", 0, &strip, 0, 0, 0);
    button.SetRect(10, 10, 8, 16);
    destroyed.Setup(L"", 0, &strip, 0, 0, 0);
    destroyed.SetRect(50, 10, 8, 16);
    button.CreateTooltipOnHover(hosted.host, L"Pause");
    destroyed.CreateTooltipOnHover(hosted.host, L"Gone");
    hosted.host.UpdateLayout();
    EXPECT_EQ(button.GetTooltipWindow(), nullptr);
    button.SetTooltipText(L"Start");

    const auto moveTo = [&](POINT p) { stage.MoveTo(p); };
    moveTo({12, 12});
    ASSERT_TRUE(button.IsHot());
    HWND tip = button.GetTooltipWindow();
    ASSERT_NE(tip, nullptr);
    EXPECT_TRUE(WaitTooltipVisible(tip, true));
    wchar_t text[32] = L"";
    TOOLINFOW info{};
    info.cbSize = sizeof(info);
    // The tooltip finds a tool by owner window and id together, here the host's parent and the
    // host's handle; with another pair the text would come back empty.
    info.hwnd = ::GetParent(hosted.host);
    info.uId = reinterpret_cast<UINT_PTR>(static_cast<HWND>(hosted.host));
    info.lpszText = text;
    ::SendMessageW(tip, TTM_GETTEXTW, 32, reinterpret_cast<LPARAM>(&info));
    EXPECT_STREQ(text, L"Start");
    moveTo({200, 150});
    EXPECT_TRUE(WaitTooltipVisible(tip, false));

    destroyed.DestroyTooltip();
    moveTo({52, 12});
    // The button must be hot for the next check to count: the hover happened, and still no window
    // was made.
    ASSERT_TRUE(destroyed.IsHot());
    EXPECT_EQ(destroyed.GetTooltipWindow(), nullptr);
}

} // namespace

namespace {

TEST(BitmapStripTest, ListStripsHaveTheirSizes)
{
    struct Case {
        UINT id;
        int width, height;
        bool whiteKey;
    } cases[] = {
        {206, 32, 224, true}, {208, 10, 80, true}, {209, 11, 88, true}, {213, 16, 27, false},
        {214, 22, 80, true},  {216, 38, 52, true}, {217, 38, 52, true}, {228, 22, 80, true},
        {229, 16, 27, false}, {230, 16, 27, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        qbxUiBitmap strip(c.id);
        ASSERT_NE(strip.Get(), nullptr);
        BITMAP info{};
        ASSERT_TRUE(::GetObjectW(strip.Get(), sizeof(info), &info));
        EXPECT_EQ(info.bmWidth, c.width);
        EXPECT_EQ(info.bmHeight, c.height);
        // Buttons are keyed on white, the rows' background.
        HDC dc = ::CreateCompatibleDC(nullptr);
        // The previous bitmap is put back below, since a bitmap cannot be deleted while selected
        // into a DC.
        HGDIOBJ old = ::SelectObject(dc, strip.Get());
        EXPECT_EQ(::GetPixel(dc, 0, 0) == RGB(255, 255, 255), c.whiteKey);
        ::SelectObject(dc, old);
        ::DeleteDC(dc);
    }
}

// The fault ids guard against: a button posts, goes, and the next widget is
// built at the same address before the message is handled.
TEST_F(ButtonTest, AStaleCommandIsIgnoredWhenANewButtonLivesAtTheSameAddress)
{
    qbxUiWindow root;
    HostedWindow hosted;
    hosted.host.SetRoot(&root);
    // Placement new into this buffer forces both buttons to one address, which the heap would give
    // only by chance.
    alignas(qbxUiButtonWindow) unsigned char storage[sizeof(qbxUiButtonWindow)];
    auto build = [&]() {
        auto* button = new (storage) qbxUiButtonWindow;
        button->Setup(L"", 1069, &strip, 0, 0, 0);
        root.AddChild(button);
        hosted.host.UpdateLayout();
        button->SetRect(5, 5, 8, 16);
        return button;
    };
    auto click = [&]() {
        ::SendMessageW(hosted.host, WM_LBUTTONDOWN, 0, MAKELPARAM(6, 6));
        ::SendMessageW(hosted.host, WM_LBUTTONUP, 0, MAKELPARAM(6, 6));
    };

    qbxUiButtonWindow* first = build();
    const qbxUiWindow::WidgetId firstId = first->GetWidgetId();
    click(); // posted, not yet handled
    // Placement new has no matching delete, so the destructor is called by hand, between the post
    // and its delivery.
    first->~qbxUiButtonWindow();
    qbxUiButtonWindow* second = build();
    ASSERT_EQ(static_cast<void*>(second), static_cast<void*>(storage));
    // A reused address must not mean a reused id, as the id is what the host checks.
    EXPECT_NE(second->GetWidgetId(), firstId);
    DeliverPostedCommands(hosted.host);
    EXPECT_TRUE(hosted.parent.commands.empty()) << "the first button's click reached the second";

    click();
    DeliverPostedCommands(hosted.host);
    ASSERT_EQ(hosted.parent.commands.size(), 1u);
    EXPECT_EQ(hosted.parent.commands[0].lParam, second->GetWidgetId());
    second->~qbxUiButtonWindow();
}

} // namespace
