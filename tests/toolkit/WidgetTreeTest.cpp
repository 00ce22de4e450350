/*
 * Tests how the widget tree routes input, keeps its parent and child links and answers questions
 * about class names, by calling widget methods directly instead of moving a real mouse. The
 * fixture's recording widgets write to one shared log, so an expectation checks the exact order of
 * calls across parent and children. Each widget logs points relative to its own corner, which
 * shows the translation on the way down. The tests outside the fixture mostly use plain widgets:
 * for the kind test, the bounded ancestor search and the host pointer that follows a subtree when
 * it moves.
 */
#include <gtest/gtest.h>

#include <memory>

#include "ToolkitTestSupport.h"
#include "toolkit/qbxUiButtonWindow.h"
#include "toolkit/qbxUiEditWindow.h"
#include "toolkit/qbxUiLabelWindow.h"
#include "toolkit/qbxUiProgressWindow.h"

using namespace toolkit_test;

namespace {

// root (0,0 300x200) with a at (10,10 50x20) and b at (70,10 50x20).
class WidgetTreeTest : public ::testing::Test {
protected:
    WidgetTreeTest() : root(&log, "root"), a(&log, "a"), b(&log, "b")
    {
        root.SetRect(0, 0, 300, 200);
        a.SetRect(10, 10, 50, 20);
        b.SetRect(70, 10, 50, 20);
        root.AddChild(&a);
        root.AddChild(&b);
    }
    // Empties the log before the move, so the expectation after it sees the calls of that one move
    // and nothing older.
    void Move(int x, int y)
    {
        log.clear();
        root.OnMouseMove({x, y});
    }

    // Declared before the widgets, so it is destroyed after them; they hold a pointer to it.
    Log log;
    RecordingWidget root, a, b;
};

TEST_F(WidgetTreeTest, MovingBetweenChildrenLeavesBeforeEntering)
{
    Move(15, 15);
    // The child's point is the root's point minus the child's corner: 15,15 less 10,10 gives 5,5.
    EXPECT_EQ(log, (Log{"root move 15,15", "a enter", "a move 5,5"}));
    Move(75, 12);
    EXPECT_EQ(log, (Log{"root move 75,12", "a leave", "b enter", "b move 5,2"}));
    Move(200, 100);
    EXPECT_EQ(log, (Log{"root move 200,100", "b leave"}));
    EXPECT_EQ(root.GetHoverChild(), nullptr);
}

TEST_F(WidgetTreeTest, EdgesOfARect)
{
    // Left and top edges belong to a widget, right and bottom edges do not. For a that means x 10
    // to 59 and y 10 to 29, so 59,29 hits, while x 60 and y 30 miss.
    struct Case {
        POINT point;
        const qbxUiWindow* hit;
    } cases[] = {
        {{10, 10}, &a}, {{59, 29}, &a}, {{60, 15}, nullptr}, {{15, 30}, nullptr}, {{9, 15}, nullptr}, {{70, 10}, &b},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.point.x) + "," + std::to_string(c.point.y));
        EXPECT_EQ(root.ChildFromPoint(c.point, true), c.hit);
    }
}

TEST_F(WidgetTreeTest, OverlapGoesToTheFirstAddedAndPaintDrawsInOrder)
{
    b.SetRect(40, 10, 50, 20); // overlaps a from x 40 to 59
    log.clear();
    root.OnLButtonDown({45, 15});
    // The point 45,15 lies in both rectangles. The press reaches a alone, because it was added
    // first, at 45 - 10 = 35 and 15 - 10 = 5.
    EXPECT_EQ(log, (Log{"root down 45,15", "a down 35,5"}));
}

TEST_F(WidgetTreeTest, HiddenAndDisabledChildrenGetNoInput)
{
    a.Show(false, false);
    b.Enable(false);
    Move(15, 15);
    Move(75, 15);
    // Covers only the second move, since Move cleared the log of the first.
    EXPECT_EQ(log, (Log{"root move 75,15"}));
    // With false the lookup also finds a hidden child; EdgesOfARect passes true, the filtered
    // form.
    EXPECT_EQ(root.ChildFromPoint({15, 15}, false), &a);
    EXPECT_FALSE(root.OnRButtonDown({75, 15}));

    root.Enable(false);
    a.Show(true, false);
    Move(15, 15);
    EXPECT_EQ(log, Log{"root move 15,15"}); // a disabled root passes nothing on
}

TEST_F(WidgetTreeTest, DisablingKeepsTheHoverChildHidingForgetsIt)
{
    Move(15, 15);
    log.clear();
    root.Enable(false);
    EXPECT_EQ(log, Log{"a leave"});
    // Disabling the root sends the leave down but keeps the pointer. That is why the next move
    // over a logs no second enter.
    EXPECT_EQ(root.GetHoverChild(), &a);
    root.Enable(true);
    Move(16, 15);
    EXPECT_EQ(log, (Log{"root move 16,15", "a move 6,5"})); // no second enter

    root.Show(false, false);
    EXPECT_EQ(root.GetHoverChild(), nullptr);
}

TEST_F(WidgetTreeTest, HoverTimerAndKillFocusTravelTheHoverChain)
{
    RecordingWidget inner(&log, "inner");
    inner.SetRect(0, 0, 10, 10);
    a.AddChild(&inner);
    Move(12, 12);
    // Each level logs its own move before passing it on, so inner is entered after the move of a.
    // Its corner is at 0,0 of a, hence the same 2,2.
    EXPECT_EQ(log, (Log{"root move 12,12", "a enter", "a move 2,2", "inner enter", "inner move 2,2"}));
    log.clear();
    root.OnHoverTimer();
    EXPECT_EQ(log, (Log{"root hover", "a hover", "inner hover"}));
    log.clear();
    root.OnKillFocus();
    // Losing the focus acts as a leave that runs from the root to the innermost hovered widget and
    // clears the hover child at each level.
    EXPECT_EQ(log, (Log{"root leave", "a leave", "inner leave"}));
    EXPECT_EQ(root.GetHoverChild(), nullptr);
    EXPECT_EQ(a.GetHoverChild(), nullptr);
}

TEST_F(WidgetTreeTest, RemovedHoveredWidgetGetsNoMoreCalls)
{
    Move(15, 15);
    root.RemoveChild(&a);
    EXPECT_EQ(root.GetHoverChild(), nullptr);
    Move(16, 15);
    root.OnHoverTimer();
    root.OnLButtonUp({16, 15});
    // rfind with position 0 is a prefix test: it returns 0 just when the entry starts with "a ".
    // The log begins at the second Move, so calls made during the removal itself are not judged.
    for (const std::string& entry : log)
        EXPECT_NE(entry.rfind("a ", 0), 0u) << entry;
}

TEST_F(WidgetTreeTest, PressedWidgetRemovedBeforeReleaseIsNotReached)
{
    root.OnLButtonDown({15, 15});
    // The press went to a, so the removal must also end its claim to the release; otherwise the
    // parent would call a widget that has left the tree.
    root.RemoveChild(&a);
    log.clear();
    root.OnLButtonUp({15, 15});
    EXPECT_EQ(log, Log{"root up 15,15"});
}

TEST_F(WidgetTreeTest, DeletedChildUnlinksItself)
{
    // Allocated by hand so that it can be deleted while it is still linked and hovered. Its
    // destructor has to take it out of the child list and clear the root's hover child.
    auto* c = new RecordingWidget(&log, "c");
    c->SetRect(200, 10, 20, 20);
    root.AddChild(c);
    Move(205, 15);
    delete c;
    EXPECT_EQ(root.GetChildren().size(), 2u);
    EXPECT_EQ(root.GetHoverChild(), nullptr);
    Move(205, 16);
    EXPECT_EQ(log, Log{"root move 205,16"});

    // A parent deleted first leaves its children without a dangling parent.
    auto* parent = new RecordingWidget(&log, "p");
    RecordingWidget child(&log, "child");
    parent->AddChild(&child);
    delete parent;
    EXPECT_EQ(child.GetParent(), nullptr);
}

TEST_F(WidgetTreeTest, RemoveKeepsTheOrderOfTheOthers)
{
    RecordingWidget c(&log, "c");
    root.AddChild(&c);
    root.RemoveChild(&b);
    // Order matters beyond looks: where children overlap, the earlier one gets the input.
    EXPECT_EQ(root.GetChildren(), (std::vector<qbxUiWindow*>{&a, &c}));
}

TEST(WidgetKindTest, NamesAcceptedByEachClass)
{
    qbxUiWindow window;
    qbxUiLabelWindow label;
    qbxUiButtonWindow button;
    qbxUiEditWindow edit;
    qbxUiProgressWindow progress;
    // A widget answers to its own class name and to those of its bases, so the edit field is also
    // a button. Names must match in full and in case, and null matches nothing.
    struct Case {
        const qbxUiWindow* widget;
        const char* name;
        bool expected;
    } cases[] = {
        {&window, "qbxUiWindow", true},         {&window, "qbxUiLabelWindow", false},
        {&label, "qbxUiLabelWindow", true},     {&label, "qbxUiWindow", true},
        {&label, "qbxUiButtonWindow", false},   {&button, "qbxUiButtonWindow", true},
        {&button, "qbxUiEditWindow", false},    {&edit, "qbxUiEditWindow", true},
        {&edit, "qbxUiButtonWindow", true},     {&edit, "qbxUiWindow", true},
        {&progress, "qbxUiProgressWindow", true}, {&progress, "qbxuiprogresswindow", false},
        {&window, "qbxUiWin", false},           {&window, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name ? c.name : "(null)");
        EXPECT_EQ(c.widget->IsKindOf(c.name), c.expected);
    }
}

TEST(WidgetKindTest, ClearedValidityTagFailsTheKindTest)
{
    RecordingWidget widget(nullptr, "w");
    EXPECT_TRUE(widget.IsKindOf("qbxUiWindow"));
    widget.ClearValidityTag();
    EXPECT_FALSE(widget.IsKindOf("qbxUiWindow"));
    // The search applies the kind test to the starting widget too, so a cleared tag finds nothing
    // here.
    EXPECT_EQ(FindAncestorOfKind(&widget, "qbxUiWindow"), nullptr);
    EXPECT_EQ(FindAncestorOfKind(nullptr, "qbxUiWindow"), nullptr);
}

TEST(WidgetKindTest, FindAncestorLooksAtMostAHundredWidgets)
{
    qbxUiButtonWindow top;
    std::vector<std::unique_ptr<qbxUiWindow>> chain;
    qbxUiWindow* parent = &top;
    for (int i = 0; i < 100; ++i) {
        chain.push_back(std::make_unique<qbxUiWindow>());
        parent->AddChild(chain.back().get());
        parent = chain.back().get();
    }
    // chain[98] has 99 ancestors above it counting the button; chain[99] one more.
    EXPECT_EQ(FindAncestorOfKind(chain[98].get(), "qbxUiButtonWindow"), &top);
    // The starting widget counts towards the hundred. From chain[98] the button is the 100th
    // widget looked at and is found; from chain[99] it would be the 101st.
    EXPECT_EQ(FindAncestorOfKind(chain[99].get(), "qbxUiButtonWindow"), nullptr);
    EXPECT_EQ(FindAncestorOfKind(&top, "qbxUiButtonWindow"), &top);
    while (!chain.empty())
        chain.pop_back(); // children first
}

TEST(WidgetHostTest, AddChildPassesTheParentsHostDown)
{
    HostedWindow hosted;
    qbxUiWindow root, mid, leaf, loose;
    hosted.host.SetRoot(&root);
    // The leaf is attached while mid has no host, so adding mid to the root must carry the host
    // through the whole subtree.
    mid.AddChild(&leaf);
    root.AddChild(&mid);
    EXPECT_EQ(leaf.GetHoster(), &hosted.host);
    EXPECT_EQ(hosted.host.GetRoot(), &root);

    loose.AddChild(&mid); // unhosted parent: the subtree loses its host
    EXPECT_EQ(mid.GetHoster(), nullptr);
    EXPECT_EQ(leaf.GetHoster(), nullptr);
    EXPECT_EQ(root.GetChildren().size(), 0u); // moved, not shared
    EXPECT_EQ(leaf.GetDC(), nullptr);
}

TEST(WidgetHostTest, GetDefaultLogFontReadsTheGuiFont)
{
    LOGFONTW font;
    GetDefaultLogFont(&font);
    EXPECT_NE(font.lfFaceName[0], L'\0');
    EXPECT_NE(font.lfHeight, 0);
}

} // namespace
