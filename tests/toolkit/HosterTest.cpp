/*
 * Tests qbxUiWindowsHoster, the child window that carries a widget tree, from the Win32 side:
 * scrolling, mouse and key routing, commands, painting, cursor, font and the order in which host,
 * window and widgets may go. The fixture hangs one child under a recording root; messages sent to
 * the host leave lines in a shared log, whose order the tests compare. Commands and mouse moves go
 * on to a recording parent. Two tests check qbxRenderer, which buffers drawing from Begin until
 * Flush copies it to the target.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "ToolkitTestSupport.h"
#include "platform/ExceptionLog.h"
#include "toolkit/qbxRenderer.h"

using namespace toolkit_test;

namespace {

SCROLLINFO ScrollInfo(HWND window)
{
    SCROLLINFO si{};
    // GetScrollInfo fills nothing unless size and mask are set first.
    si.cbSize = sizeof(si);
    si.fMask = SIF_ALL;
    ::GetScrollInfo(window, SB_VERT, &si);
    return si;
}

// A 300 x 200 host in a shown parent (paint and update regions need one);
// the root is as tall as contentHeight.
class HosterTest : public ::testing::Test {
protected:
    HosterTest() : root(&log, "root"), child(&log, "child")
    {
        hosted.host.SetRoot(&root);
        root.AddChild(&child);
    }
    void Layout(int contentHeight)
    {
        root.contentHeight = contentHeight;
        hosted.host.UpdateLayout();
    }
    int Position() const { return ScrollInfo(hosted.host).nPos; }
    // The thumb travels in the high 16 bits of wParam, so larger positions arrive cut to their low
    // word.
    void Scroll(WORD action, short thumb = 0)
    {
        ::SendMessageW(hosted.host, WM_VSCROLL, MAKEWPARAM(action, static_cast<WORD>(thumb)), 0);
    }
    void Wheel(short delta, WORD keys = 0)
    {
        ::SendMessageW(hosted.host, WM_MOUSEWHEEL, MAKEWPARAM(keys, static_cast<WORD>(delta)), 0);
    }

    // Declared first so that it outlives the widgets, which write to it through a pointer.
    Log log;
    RecordingWidget root, child;
    HostedWindow hosted{300, 200, true};
};

TEST_F(HosterTest, ScrollBarOnlyForTallerContent)
{
    Layout(200);
    EXPECT_FALSE(hosted.host.IsScrollBarShown());
    EXPECT_EQ(Position(), 0);
    EXPECT_EQ(root.GetRect().right, 300);

    Layout(201);
    ASSERT_TRUE(hosted.host.IsScrollBarShown());
    const SCROLLINFO si = ScrollInfo(hosted.host);
    EXPECT_EQ(si.nMin, 0);
    // The bar's range ends one past the content height, 201 + 1, while the position stops at 201 -
    // 200 = 1, as the line step of 16 below shows.
    EXPECT_EQ(si.nMax, 202);
    EXPECT_EQ(si.nPage, 200u);
    // The bar narrows the client area and the root is laid out again.
    RECT client;
    ::GetClientRect(hosted.host, &client);
    EXPECT_LT(client.right, 300);
    EXPECT_EQ(root.GetRect().right, client.right);
    Scroll(SB_LINEDOWN);
    EXPECT_EQ(Position(), 1); // content - page
}

TEST_F(HosterTest, ScrollActions)
{
    Layout(1000);
    // A line is 16 pixels, a page 160 (eight tenths of 200), and the position stays within 0 and
    // 1000 - 200 = 800. So 790 + 16 ends at 800 and 3 - 160 at 0. SB_THUMBPOSITION and SB_TOP
    // change nothing; the thumb moves the content only while it is tracked.
    struct Step {
        WORD action;
        short thumb;
        int position;
    } steps[] = {
        {SB_LINEUP, 0, 0},        {SB_LINEDOWN, 0, 16},     {SB_PAGEDOWN, 0, 176},   {SB_PAGEUP, 0, 16},
        {SB_THUMBTRACK, 790, 790}, {SB_LINEDOWN, 0, 800},   {SB_LINEDOWN, 0, 800},   {SB_PAGEDOWN, 0, 800},
        {SB_THUMBPOSITION, 5, 800}, {SB_TOP, 0, 800},       {SB_THUMBTRACK, 3, 3},   {SB_PAGEUP, 0, 0},
    };
    for (const Step& s : steps) {
        Scroll(s.action, s.thumb);
        EXPECT_EQ(Position(), s.position) << "action " << s.action << " thumb " << s.thumb;
    }
}

TEST_F(HosterTest, ListsTallerThanSixteenBitsScrollEverywhere)
{
    // A thousand rows of 68 pixels: positions past 32,767 and past 65,535.
    Layout(68000);
    // As a short, 34000 turns negative (34000 - 65536 = -31536); the host must read the word as
    // unsigned.
    Scroll(SB_THUMBTRACK, static_cast<short>(34000));
    EXPECT_EQ(Position(), 34000);
    Scroll(SB_LINEDOWN);
    EXPECT_EQ(Position(), 34016);
    Scroll(SB_THUMBTRACK, static_cast<short>(30000));
    EXPECT_EQ(Position(), 30000);

    // ThumbPosition takes the value with the given low word that lies nearest the tracked
    // position: 70000 - 65536 = 4464 fits 4464 or 70000, and 66000 is nearer 70000. Low word 100
    // with the same track gives 65536 + 100 = 65636.
    struct Case {
        WORD low;
        int track, max, expected;
    } cases[] = {
        {34000, 0, 68001, 34000},          // above 32,767: not a negative short
        {70000 - 0x10000, 66000, 90001, 70000}, // the bar tracks past 65,535
        {100, 66000, 90001, 65636},        // back below it, nearest the tracked thumb
        {500, 0, 1001, 500},
    };
    for (const Case& c : cases) {
        SCROLLINFO si{sizeof(si), SIF_ALL, 0, c.max, 200, 0, c.track};
        EXPECT_EQ(qbxUiWindowsHoster::ThumbPosition(c.low, si), c.expected) << c.low << " tracking " << c.track;
    }
}

TEST_F(HosterTest, PageIsEightTenthsInStepsOfEight)
{
    hosted.host.MoveWindow(0, 0, 300, 95, FALSE);
    Layout(1000);
    Scroll(SB_PAGEDOWN);
    // Eight tenths of 95 is 76, rounded down to a multiple of 8: 72.
    EXPECT_EQ(Position(), 72);
}

TEST_F(HosterTest, WheelScrollsWholeNotchesWithoutKeys)
{
    Layout(1000);
    Scroll(SB_THUMBTRACK, 100);
    // Each whole notch of 120 scrolls 16: 240 takes 100 to 68. Half a notch does nothing and is
    // not carried over, since the next -120 gives the full 68 + 16 = 84. Of -250 two notches
    // count, 84 + 32 = 116. With Ctrl, Shift or the left button held the wheel does not scroll.
    struct Step {
        short delta;
        WORD keys;
        int position;
    } steps[] = {{240, 0, 68}, {60, 0, 68}, {-120, 0, 84}, {-360, MK_CONTROL, 84}, {-120, MK_SHIFT, 84},
                 {-120, MK_LBUTTON, 84}, {-250, 0, 116}};
    for (const Step& s : steps) {
        Wheel(s.delta, s.keys);
        EXPECT_EQ(Position(), s.position) << s.delta << " keys " << s.keys;
    }
}

TEST_F(HosterTest, ShrinkingContentLowersThePosition)
{
    Layout(1000);
    Scroll(SB_THUMBTRACK, 800);
    Layout(500);
    // The old position 800 is past the new limit of 500 - 200 = 300.
    EXPECT_EQ(Position(), 300);
    Layout(150);
    EXPECT_FALSE(hosted.host.IsScrollBarShown());
    EXPECT_EQ(Position(), 0);
}

TEST_F(HosterTest, MouseReachesWidgetsInContentCoordinates)
{
    Layout(1000);
    child.SetRect(10, 300, 50, 20);
    Scroll(SB_THUMBTRACK, 250);
    log.clear();
    ::SendMessageW(hosted.host, WM_LBUTTONDOWN, 0, MAKELPARAM(15, 55));
    ::SendMessageW(hosted.host, WM_LBUTTONUP, 0, MAKELPARAM(15, 55));
    ::SendMessageW(hosted.host, WM_RBUTTONDOWN, 0, MAKELPARAM(15, 55));
    // Client y 55 is content y 55 + 250 = 305, five below the child's top at 300. The root still
    // gets the client point; the child gets its own, (5, 5).
    EXPECT_EQ(log, (Log{"root down 15,55", "child down 5,5", "root up 15,55", "child up 5,5", "root rdown 15,55"}));
}

TEST_F(HosterTest, ScrollingReplaysTheLastMouseMove)
{
    Layout(1000);
    child.SetRect(10, 300, 50, 20);
    ::SendMessageW(hosted.host, WM_MOUSEMOVE, 0, MAKELPARAM(15, 105));
    log.clear();
    Scroll(SB_THUMBTRACK, 200);
    // The mouse did not move, but the content y under it went from 105 to 105 + 200 = 305, inside
    // the child, so the child must see an entry.
    EXPECT_EQ(log, (Log{"root move 15,105", "child enter", "child move 5,5"}));
}

TEST_F(HosterTest, MouseMovesGoOnToTheParent)
{
    hosted.host.MoveWindow(5, 7, 300, 200, FALSE);
    ::SendMessageW(hosted.host, WM_MOUSEMOVE, 0, MAKELPARAM(20, 30));
    ASSERT_EQ(hosted.parent.moves.size(), 1u);
    // The point is turned into the parent's coordinates: 20 + 5 and 30 + 7.
    EXPECT_EQ(hosted.parent.moves[0].x, 25);
    EXPECT_EQ(hosted.parent.moves[0].y, 37);
}

TEST_F(HosterTest, CommandsOfLiveWidgetsOnlyReachTheParent)
{
    // Still an object, but out of the tree, so its id must not pass.
    RecordingWidget removed(&log, "removed");
    root.AddChild(&removed);
    root.RemoveChild(&removed);
    struct Case {
        const char* what;
        LPARAM lParam;
        bool forwarded;
    } cases[] = {
        {"child's id", child.GetWidgetId(), true},
        {"root's id", root.GetWidgetId(), true},
        {"removed widget's id", removed.GetWidgetId(), false},
        {"a live widget's address is no id", reinterpret_cast<LPARAM>(&child), false},
        {"an id never given", child.GetWidgetId() + 1000000, false},
        {"0", 0, false},
    };
    for (const Case& c : cases) {
        hosted.parent.commands.clear();
        const LRESULT result = ::SendMessageW(hosted.host, WM_COMMAND, 1065, c.lParam);
        ASSERT_EQ(hosted.parent.commands.size(), c.forwarded ? 1u : 0u) << c.what;
        if (c.forwarded) {
            // The parent's answer must come back through the host as the result of the message.
            EXPECT_EQ(result, 77) << c.what;
            EXPECT_EQ(hosted.parent.commands[0].wParam, 1065u) << c.what;
            EXPECT_EQ(hosted.parent.commands[0].lParam, c.lParam) << c.what;
        }
    }
}

// At namespace scope so that the logger lambda can fill it without captures.
std::vector<std::wstring> g_hostLines;

// A widget handler that throws (a libtorrent call on a torrent just gone)
// ends in the host's dispatcher: a log line, the default answer, and the host
// goes on working.
TEST_F(HosterTest, AWidgetsExceptionEndsInTheHostsDispatcher)
{
    struct ThrowingWidget : qbxUiWindow {
        void OnLButtonDown(POINT) override { throw std::runtime_error("torrent gone"); }
    } thrower;
    thrower.SetRect(0, 0, 50, 50);
    root.AddChild(&thrower);
    Layout(0);
    g_hostLines.clear();
    const platform::ExceptionLogger previous =
        platform::SetExceptionLogger([](const wchar_t* text) { g_hostLines.emplace_back(text); });
    const LRESULT result = ::SendMessageW(hosted.host, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    // The previous logger is put back before the checks, so the test's own is installed for this
    // one message only.
    platform::SetExceptionLogger(previous);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(g_hostLines, (std::vector<std::wstring>{L"Window message 0x0201: torrent gone"}));
    hosted.parent.commands.clear();
    ::SendMessageW(hosted.host, WM_COMMAND, 1065, child.GetWidgetId());
    EXPECT_EQ(hosted.parent.commands.size(), 1u);
    root.RemoveChild(&thrower);
}

TEST_F(HosterTest, KeysAndTimerGoToTheRoot)
{
    root.handlesKeys = true;
    log.clear();
    ::SendMessageW(hosted.host, WM_KEYDOWN, VK_DOWN, 0);
    ::SendMessageW(hosted.host, WM_TIMER, qbxUiWindowsHoster::kHoverTimerId, 0);
    EXPECT_EQ(log, (Log{"root key 40", "root hover"}));
    // Asks a dialog to leave the arrow keys to the host.
    EXPECT_EQ(::SendMessageW(hosted.host, WM_GETDLGCODE, 0, 0), DLGC_WANTARROWS);
}

TEST_F(HosterTest, HidingInvalidatesTheParentsRectangle)
{
    Layout(200);
    child.SetRect(10, 20, 50, 30);
    ::ValidateRect(hosted.host, nullptr);
    child.Show(false, true);
    RECT update;
    ASSERT_TRUE(::GetUpdateRect(hosted.host, &update, FALSE));
    // The child ends at y 50, but the region reaches the root's bottom: the parent's whole
    // rectangle is invalid, not the child's alone.
    EXPECT_EQ(update.bottom, root.GetRect().bottom);

    ::ValidateRect(hosted.host, nullptr);
    root.Show(false, true); // no parent: nothing
    EXPECT_FALSE(::GetUpdateRect(hosted.host, &update, FALSE));
}

TEST_F(HosterTest, PaintEndsTheCycleAndWidgetsPaintOnlyWhenShown)
{
    Layout(200);
    child.SetRect(10, 20, 50, 30);
    log.clear();
    ::InvalidateRect(hosted.host, nullptr, FALSE);
    ::UpdateWindow(hosted.host);
    EXPECT_EQ(log, (Log{"root paint", "child paint"}));
    RECT update;
    // The handler must validate the region, or Windows would keep sending WM_PAINT.
    EXPECT_FALSE(::GetUpdateRect(hosted.host, &update, FALSE));

    // A child below the client area is culled.
    child.SetRect(10, 250, 50, 30);
    log.clear();
    ::InvalidateRect(hosted.host, nullptr, FALSE);
    ::UpdateWindow(hosted.host);
    EXPECT_EQ(log, Log{"root paint"});
}

TEST_F(HosterTest, APaintCoversTheInvalidPartOnly)
{
    Layout(200);
    RecordingWidget second(&log, "second");
    root.AddChild(&second);
    // The two rectangles do not touch, so each can be invalid without the other.
    child.SetRect(10, 20, 50, 30);
    second.SetRect(100, 20, 50, 30);
    ::UpdateWindow(hosted.host);
    // Cases: which widget invalidates itself, and who paints then.
    const struct {
        const char* name;
        qbxUiWindow* invalid; // null: the whole host
        Log painted;
    } cases[] = {
        {"the first child", &child, {"root paint", "child paint"}},
        {"the second child", &second, {"root paint", "second paint"}},
        {"the whole host", nullptr, {"root paint", "child paint", "second paint"}},
    };
    for (const auto& c : cases) {
        ::ValidateRect(hosted.host, nullptr);
        log.clear();
        if (c.invalid)
            c.invalid->Invalidate();
        else
            ::InvalidateRect(hosted.host, nullptr, FALSE);
        ::UpdateWindow(hosted.host);
        EXPECT_EQ(log, c.painted) << c.name;
    }
    root.RemoveChild(&second);
}

TEST(HosterLifetimeTest, NoRootStillEndsThePaintCycle)
{
    HostedWindow hosted;
    ::InvalidateRect(hosted.host, nullptr, FALSE);
    ::UpdateWindow(hosted.host);
    RECT update;
    EXPECT_FALSE(::GetUpdateRect(hosted.host, &update, FALSE));
    EXPECT_EQ(::SendMessageW(hosted.host, WM_KEYDOWN, VK_DOWN, 0), 0);
}

TEST(HosterLifetimeTest, WidgetsOfADestroyedHostTouchNoWindow)
{
    Log log;
    RecordingWidget root(&log, "root"), child(&log, "child");
    HostedWindow hosted;
    hosted.host.SetRoot(&root);
    root.AddChild(&child);
    // Destroys the windows while the host object and widgets live on, so the later calls must find
    // no window and do nothing.
    hosted.parent.DestroyWindow();
    EXPECT_EQ(child.GetHosterWindow(), nullptr);
    child.Invalidate(); // would be InvalidateRect(NULL, ...) without the guard
    EXPECT_EQ(child.GetDC(), nullptr);
    hosted.host.UpdateLayout();
    hosted.host.ScrollBy(16);
}

TEST(HosterLifetimeTest, DeletedRootIsForgotten)
{
    HostedWindow hosted;
    auto* root = new qbxUiWindow;
    hosted.host.SetRoot(root);
    // The host must learn that its root is going; the messages below then find no root.
    delete root;
    EXPECT_EQ(hosted.host.GetRoot(), nullptr);
    ::SendMessageW(hosted.host, WM_MOUSEMOVE, 0, MAKELPARAM(1, 1));
    ::SendMessageW(hosted.host, WM_TIMER, qbxUiWindowsHoster::kHoverTimerId, 0);

    qbxUiWindow second, third;
    hosted.host.SetRoot(&second);
    hosted.host.SetRoot(&third); // ignored
    EXPECT_EQ(hosted.host.GetRoot(), &second);
}

TEST(HosterLifetimeTest, HostObjectGoneFirstLeavesNoDanglingHost)
{
    qbxUiWindow root, child;
    ParentWindow parent;
    RECT r{0, 0, 100, 100};
    parent.Create(nullptr, &r, L"parent", WS_POPUP);
    // On the heap so that the host can go before the widgets.
    auto host = std::make_unique<qbxUiWindowsHoster>();
    HWND window = host->Create(parent);
    host->SetRoot(&root);
    root.AddChild(&child);
    host.reset();
    EXPECT_FALSE(::IsWindow(window));
    // The child, too, must lose its host, not just the root.
    EXPECT_EQ(child.GetHoster(), nullptr);
    child.Invalidate();
    parent.DestroyWindow();
}

TEST(HosterCursorTest, ClientAreaOnlyGetsTheWidgetCursor)
{
    HostedWindow hosted;
    HCURSOR hand = ::LoadCursorW(nullptr, IDC_HAND);
    hosted.host.SetCursor(hand);
    // The low word of lParam is the hit test code. TRUE tells Windows that the cursor is set; over
    // the scroll bar the host answers FALSE, as its own cursor does not apply there.
    EXPECT_EQ(::SendMessageW(hosted.host, WM_SETCURSOR, reinterpret_cast<WPARAM>(hosted.host.m_hWnd),
                             MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)),
              TRUE);
    EXPECT_EQ(::SendMessageW(hosted.host, WM_SETCURSOR, reinterpret_cast<WPARAM>(hosted.host.m_hWnd),
                             MAKELPARAM(HTVSCROLL, WM_MOUSEMOVE)),
              FALSE);
    EXPECT_EQ(hosted.host.GetCursor(), hand);
}

TEST(RendererTest, FlushCopiesTheBufferToTheTarget)
{
    Dib32 target(20, 10, RGB(0, 0, 255));
    qbxRenderer renderer;
    HDC memory = renderer.Begin(target.dc(), {0, 0, 20, 10});
    ASSERT_NE(memory, nullptr);
    RECT half{0, 0, 10, 10};
    HBRUSH red = ::CreateSolidBrush(RGB(255, 0, 0));
    ::FillRect(memory, &half, red);
    ::DeleteObject(red);
    EXPECT_EQ(target.At(5, 5), RGB(0, 0, 255)); // nothing before Flush
    renderer.Flush();
    EXPECT_EQ(target.At(5, 5), RGB(255, 0, 0));
}

TEST(RendererTest, APartOfTheClientAreaKeepsClientCoordinatesAndReachesOnlyItsPlace)
{
    Dib32 target(20, 10, RGB(0, 0, 255));
    qbxRenderer renderer;
    HDC memory = renderer.Begin(target.dc(), {10, 0, 20, 10});
    ASSERT_NE(memory, nullptr);
    // Red covers the whole client area and green its left half, so a missing clip would show at
    // (5, 5) as a fill colour instead of the target's blue.
    RECT all{0, 0, 20, 10}, left{0, 0, 10, 10};
    HBRUSH red = ::CreateSolidBrush(RGB(255, 0, 0));
    HBRUSH green = ::CreateSolidBrush(RGB(0, 255, 0));
    ::FillRect(memory, &all, red);
    ::FillRect(memory, &left, green); // outside the area: lost
    ::DeleteObject(red);
    ::DeleteObject(green);
    renderer.Flush();
    EXPECT_EQ(target.At(15, 5), RGB(255, 0, 0));
    // Red, not green, at the area's corner shows that client x 10, not x 0, maps to its left edge.
    EXPECT_EQ(target.At(10, 0), RGB(255, 0, 0));
    EXPECT_EQ(target.At(5, 5), RGB(0, 0, 255)) << "outside the area the target keeps its pixels";
}

} // namespace

namespace {

// What the tree draws in the window's font (the list's hint) asks the host
// for it: the host keeps what its parent set.
TEST(HosterFontTest, TheHostAnswersWithTheFontItsParentSet)
{
    HostedWindow hosted;
    // Zero stands for the system font, the answer until one is set.
    EXPECT_EQ(::SendMessageW(hosted.host, WM_GETFONT, 0, 0), 0);
    HFONT font = static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
    ::SendMessageW(hosted.host, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    EXPECT_EQ(reinterpret_cast<HFONT>(::SendMessageW(hosted.host, WM_GETFONT, 0, 0)), font);
    ::SendMessageW(hosted.host, WM_SETFONT, 0, FALSE);
    EXPECT_EQ(::SendMessageW(hosted.host, WM_GETFONT, 0, 0), 0);
}

} // namespace
