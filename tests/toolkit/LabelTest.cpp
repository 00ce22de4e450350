/*
 * Drives a label inside a hidden host window and checks which commands its clicks post, how its
 * hot link and cursor follow the mouse, and when its text is measured and laid out. Mouse input
 * enters through the root or as a window message to the host, and posted commands are delivered to
 * a parent that records them for comparison. Click positions come from measuring a text prefix in
 * the label's own font, so they don't depend on fixed pixel widths. The fixture hosts the label
 * first, since an unhosted one reports no text width.
 */
#include <gtest/gtest.h>

#include "ToolkitTestSupport.h"
#include "toolkit/MarkupParser.h"
#include "toolkit/qbxUiLabelWindow.h"

using namespace toolkit_test;

namespace {

// A label 0,0 280 x 16 in a root inside a hidden host.
class LabelTest : public ::testing::Test {
protected:
    LabelTest()
    {
        hosted.host.SetRoot(&root);
        root.AddChild(&label);
        hosted.host.UpdateLayout();
        label.SetStyle(0, 0, 0x999999);
        label.SetRect(0, 0, 280, 16);
    }
    // x of the middle of the first character of word in the label's text.
    int XOf(const wchar_t* visiblePrefix)
    {
        HDC dc = label.GetDC();
        HFONT font = ::CreateFontIndirectW(&label.GetLogFont());
        HGDIOBJ old = ::SelectObject(dc, font);
        SIZE size{};
        ::GetTextExtentPoint32W(dc, visiblePrefix, static_cast<int>(wcslen(visiblePrefix)), &size);
        ::SelectObject(dc, old);
        ::DeleteObject(font);
        label.ReleaseDC(dc);
        // The two extra pixels carry the point past the prefix into the next character:
        // XOf(L"first s") lands just after the "s" of "second".
        return size.cx + 2;
    }
    // Returns the commands of this click alone, as earlier ones are cleared first. No button-down
    // is sent: the release is what posts, and the command reaches the parent once the posted
    // messages are delivered.
    std::vector<ParentWindow::Command> ClickAt(int x)
    {
        hosted.parent.commands.clear();
        root.OnMouseMove({x, 8});
        root.OnLButtonUp({x, 8});
        DeliverPostedCommands(hosted.host);
        return hosted.parent.commands;
    }

    qbxUiWindow root;
    qbxUiLabelWindow label;
    // Declared last and so destroyed first: the host goes while root and label still exist.
    HostedWindow hosted;
};

TEST_F(LabelTest, LinkClickPostsTheAllowedLinkIdElseTheCommandId)
{
    label.AllowLink(7);
    label.SetText(L"<a id=7>first</a> second");
    const int onFirst = XOf(L"f"), onSecond = XOf(L"first s");
    struct Case {
        UINT commandId;
        int x;
        // A link wins over the label's command id: with 1082 set, a click on "first" still posts
        // 7. Beside the link the command id is posted, and an id of 0 posts nothing.
        std::vector<WPARAM> posted;
    } cases[] = {{0, onFirst, {7}}, {0, onSecond, {}}, {1082, onSecond, {1082}}, {1082, onFirst, {7}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.commandId) + " at " + std::to_string(c.x));
        label.SetStyle(c.commandId, 0, 0x999999);
        const auto commands = ClickAt(c.x);
        std::vector<WPARAM> posted;
        for (const auto& command : commands) {
            posted.push_back(command.wParam);
            EXPECT_EQ(command.lParam, label.GetWidgetId());
        }
        EXPECT_EQ(posted, c.posted);
    }
}

TEST_F(LabelTest, LinksTheOwnerDidNotDefineAreText)
{
    // A torrent name with markup in it: escaped, and 149 is not allowed anyway.
    label.SetText((L"<span style=10>" + MarkupParser::Escape(L"<a id=149>x</a>") + L"</span> <a id=150>y</a>").c_str());
    // The prefixes hold U+2039 because Escape puts it in place of "<", and XOf has to measure the
    // text as it is shown.
    EXPECT_TRUE(ClickAt(XOf(L"\u2039")).empty());
    EXPECT_TRUE(ClickAt(XOf(L"\u2039a id=149>x\u2039/a> ")).empty()); // 150 was not allowed
    EXPECT_EQ(label.GetHotLink(), 0);
}

TEST_F(LabelTest, HotLinkAndCursorFollowTheMouse)
{
    label.AllowLink(7);
    label.SetText(L"<a id=7>link</a> text");
    root.OnMouseMove({XOf(L"l"), 8});
    EXPECT_EQ(label.GetHotLink(), 7);
    EXPECT_EQ(hosted.host.GetCursor(), ::LoadCursorW(nullptr, IDC_HAND));

    ::SendMessageW(hosted.host, WM_MOUSEMOVE, 0, MAKELPARAM(XOf(L"link t"), 8));
    EXPECT_EQ(label.GetHotLink(), 0);
    EXPECT_EQ(hosted.host.GetCursor(), DefaultArrowCursor());

    root.OnMouseMove({XOf(L"l"), 8});
    // The label ends at x 280, so 290 is still in the root but outside the label, which must drop
    // its hot link.
    root.OnMouseMove({290, 8}); // off the label
    EXPECT_EQ(label.GetHotLink(), 0);

    // With a command id the whole label is clickable, so the hand appears over plain text too.
    label.SetStyle(1082, 0, 0x999999);
    ::SendMessageW(hosted.host, WM_MOUSEMOVE, 0, MAKELPARAM(XOf(L"link t"), 8));
    EXPECT_EQ(hosted.host.GetCursor(), ::LoadCursorW(nullptr, IDC_HAND));
}

TEST_F(LabelTest, TextWidthIsMeasuredOnceAndOnlyWhenHosted)
{
    label.SetText(L"Downloaded: <span style=10>1 MB</span>");
    const int width = label.GetTextWidth();
    EXPECT_GT(width, XOf(L"Downloaded: "));
    EXPECT_EQ(label.GetTextWidth(), width);
    label.SetText(L"D");
    // A new text must drop the width kept from the old one.
    EXPECT_LT(label.GetTextWidth(), width);

    qbxUiLabelWindow loose;
    EXPECT_EQ(loose.GetTextWidth(), -1);
    loose.OnLButtonUp({0, 0}); // posts nothing, touches nothing
}

TEST_F(LabelTest, TextIsLaidOutWhenNeededOnlyAndAMoveKeepsIt)
{
    label.SetText(L"Uploaded: <span style=10>1 MB</span>");
    EXPECT_TRUE(label.NeedsLayout()) << "a new text waits for its paint";
    label.SetRect(0, 40, 280, 16);
    EXPECT_TRUE(label.NeedsLayout());
    // GetRunLimit needs a finished layout, so asking for it does the pending work without a paint.
    // The -1 means that no run had to give way to an ellipsis.
    EXPECT_EQ(label.GetRunLimit(), -1);
    EXPECT_FALSE(label.NeedsLayout()) << "asked for, it is laid out";
    label.SetRect(10, 20, 280, 16);
    EXPECT_FALSE(label.NeedsLayout()) << "moved, not resized";
    label.SetRect(10, 20, 20, 16);
    EXPECT_TRUE(label.NeedsLayout());
    label.GetRunLimit();
    EXPECT_FALSE(label.NeedsLayout());
    // Setting the same text again also discards the layout.
    label.SetText(L"Uploaded: <span style=10>1 MB</span>");
    EXPECT_TRUE(label.NeedsLayout());
}

TEST_F(LabelTest, AmpersandsAreText)
{
    label.SetText(L"&&");
    HDC dc = label.GetDC();
    HFONT font = ::CreateFontIndirectW(&label.GetLogFont());
    HGDIOBJ old = ::SelectObject(dc, font);
    SIZE raw{};
    ::GetTextExtentPoint32W(dc, L"&&", 2, &raw);
    ::SelectObject(dc, old);
    ::DeleteObject(font);
    label.ReleaseDC(dc);
    EXPECT_EQ(label.GetTextWidth(), raw.cx); // not "&" with a prefix
}

TEST_F(LabelTest, NarrowLabelMovesTheEllipsisToTheRunThatHasRoom)
{
    label.SetText(L"aaaaaaaaaa<b>b</b>");
    // Room for the a's but not for "b" plus the dots after them.
    const int aWidth = XOf(L"aaaaaaaaaa") - 2;
    label.SetRect(0, 0, aWidth + 2, 16);
    EXPECT_EQ(label.GetRunLimit(), 0);
    label.SetRect(0, 0, 1000, 16);
    // The limit of 0 found at the narrow width must not survive the resize, or the wide label
    // would still be cut.
    EXPECT_EQ(label.GetRunLimit(), -1);
}

} // namespace
