/*
 * Checks how parsed markup runs are placed on one line, cut with an ellipsis, hit-tested and
 * highlighted. Lay parses the markup, runs one layout with a measurer of fixed character size and
 * copies the resulting pieces and bounds, so expected positions can be worked out by hand. The run
 * limit is passed by pointer and carries state from one layout to the next: a pass that finds no
 * room for the dots lowers it, and the following pass uses it.
 */
#include <gtest/gtest.h>

#include "toolkit/MarkupLayout.h"

namespace {

// Every character is 6 pixels wide and 12 high, whatever the style.
class FixedMeasurer : public IMarkupMeasurer {
public:
    void BeginRun(int, const MarkupStyle&) override {}
    SIZE Measure(const wchar_t*, int length) override { return {6 * length, 12}; }
};

std::vector<MarkupRun> Parse(const wchar_t* markup)
{
    // The zeroed font does no harm here, as the measurer ignores the style.
    return MarkupParser::Parse(markup, 0xFFFFFF, LOGFONTW{});
}

struct Laid {
    std::vector<std::wstring> texts;
    std::vector<LONG> lefts;
    RECT bounds;
    int hit;
};

// The box is a copy that the layout overwrites with the bounds of what it placed. Callers keep
// runLimit, which is both read and written, and pass -1 for no limit.
Laid Lay(const wchar_t* markup, RECT box, int* runLimit, const POINT* point = nullptr, int hot = 0,
         bool measureOnly = true, std::vector<MarkupPiece>* pieces = nullptr)
{
    FixedMeasurer measurer;
    MarkupLayout layout(measurer);
    Laid laid;
    laid.hit = layout.Layout(Parse(markup), &box, runLimit, point, hot, measureOnly);
    laid.bounds = box;
    for (const MarkupPiece& piece : layout.Pieces()) {
        laid.texts.push_back(piece.text);
        laid.lefts.push_back(piece.rect.left);
    }
    if (pieces)
        *pieces = layout.Pieces();
    return laid;
}

TEST(MarkupLayoutTest, RunsFollowEachOtherOnOneLine)
{
    int limit = -1;
    const Laid laid = Lay(L"Peers: <span style=10>3</span>  (<span style=10>12</span>)", {0, 0, 1000, 16}, &limit);
    EXPECT_EQ(laid.texts, (std::vector<std::wstring>{L"Peers: ", L"3", L"  (", L"12", L")"}));
    // Widths add up from the left: 7 characters give 42, then 6, 18, 12 and 6 more, ending at 84.
    EXPECT_EQ(laid.lefts, (std::vector<LONG>{0, 42, 48, 66, 78}));
    // free = 16 - 12 - 2: one row above the pieces, one below.
    EXPECT_EQ(laid.bounds.top, 1);
    EXPECT_EQ(laid.bounds.bottom, 15);
    EXPECT_EQ(laid.bounds.right, 84);
    EXPECT_EQ(limit, -1);

    // Empty runs are placed as well.
    const Laid bold = Lay(L"<b>x</b>", {0, 0, 1000, 16}, &limit);
    EXPECT_EQ(bold.texts, (std::vector<std::wstring>{L"", L"x", L""}));
    EXPECT_EQ(bold.lefts, (std::vector<LONG>{0, 0, 6}));
}

TEST(MarkupLayoutTest, EllipsisCutsTheRunThatDoesNotFit)
{
    struct Case {
        const wchar_t* markup;
        int width;
        std::vector<std::wstring> texts;
        // The dots take 18 pixels. In 40 that leaves 22, so three characters fit and the line ends
        // at 18 + 18 = 36. In 41, "ab" uses 12 and 11 remain beside the dots: one character, again
        // ending at 36. Once the dots are placed, no later run follows, not even an empty one.
        LONG right;
    } cases[] = {
        {L"abcdefghij", 60, {L"abcdefghij"}, 60},        // exactly fits
        {L"abcdefghij", 40, {L"abc", L"..."}, 36},       // 6n + 18 <= 40
        {L"ab<b>cdefgh</b>", 41, {L"ab", L"c", L"..."}, 36}, // cut in the second run
        {L"abcdef", 18, {L"..."}, 18},                   // only the dots fit
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.markup)) + " in " + std::to_string(c.width));
        int limit = -1;
        const Laid laid = Lay(c.markup, {0, 0, c.width, 16}, &limit);
        EXPECT_EQ(laid.texts, c.texts);
        EXPECT_EQ(laid.bounds.right, c.right);
        EXPECT_EQ(limit, -1);
    }
}

TEST(MarkupLayoutTest, DotsWithoutRoomMoveTheEllipsisOneRunEarlier)
{
    int limit = -1;
    // "aaaa" takes 24 of 30 pixels, and the 6 left can't hold the dots for the second run. This
    // pass therefore shows no dots and sets the limit to run 0.
    Laid laid = Lay(L"aaaa<b>bbbb</b>", {0, 0, 30, 16}, &limit);
    EXPECT_EQ(laid.texts, std::vector<std::wstring>{L"aaaa"});
    EXPECT_EQ(limit, 0);

    // With the limit at 0 the first run has to leave room for the dots: (30 - 18) / 6 = 2
    // characters. The limit stays, so further passes give the same result.
    laid = Lay(L"aaaa<b>bbbb</b>", {0, 0, 30, 16}, &limit);
    EXPECT_EQ(laid.texts, (std::vector<std::wstring>{L"aa", L"..."}));
    EXPECT_EQ(laid.bounds.right, 30);
    EXPECT_EQ(limit, 0);
}

TEST(MarkupLayoutTest, NothingPlacedGivesTheMiddleOfTheBox)
{
    int limit = -1;
    const Laid laid = Lay(L"abcdef", {0, 10, 10, 20}, &limit);
    EXPECT_TRUE(laid.texts.empty());
    // The dots alone need 18 pixels and the box has 10. Top and bottom both become (10 + 20) / 2.
    EXPECT_EQ(laid.bounds.top, 15);
    EXPECT_EQ(laid.bounds.bottom, 15);
}

TEST(MarkupLayoutTest, HitTestFindsTheLinkUnderThePoint)
{
    // "one" covers x 0 to 18, " two" 18 to 42; rows 2 to 14 in a 16-row box.
    struct Case {
        POINT point;
        // The right edge is exclusive: x 17 is still the link, while 18 belongs to the next run.
        int link;
    } cases[] = {
        {{5, 8}, 7}, {{0, 8}, 7}, {{17, 8}, 7}, {{18, 8}, 0}, {{30, 8}, 0}, {{5, 2}, 7},
        {{5, 1}, 0}, {{5, 14}, 7}, {{5, 15}, 0}, {{100, 8}, 0}, {{-1, 8}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.point.x) + "," + std::to_string(c.point.y));
        int limit = -1;
        EXPECT_EQ(Lay(L"<a id=7>one</a> two", {0, 0, 200, 16}, &limit, &c.point).hit, c.link);
    }
    int limit = -1;
    EXPECT_EQ(Lay(L"<a id=7>one</a> two", {0, 0, 200, 16}, &limit).hit, 0); // no point
}

TEST(MarkupLayoutTest, HitTestReachesTheEllipsisOfALink)
{
    // "abc" covers x 0 to 18 and the dots 18 to 36, so x 20 is on the dots, which keep the link of
    // the run they cut.
    const POINT onDots{20, 8};
    int limit = -1;
    EXPECT_EQ(Lay(L"<a id=9>abcdefghij</a>", {0, 0, 40, 16}, &limit, &onDots).hit, 9);
}

TEST(MarkupLayoutTest, OnlyTheHotLinkIsHighlightedAndOnlyWhenPainting)
{
    std::vector<MarkupPiece> pieces;
    int limit = -1;
    Lay(L"<a id=7>one</a> <a id=8>two</a>", {0, 0, 200, 16}, &limit, nullptr, 7, false, &pieces);
    // The empty runs before and after the links count, so "one" is piece 1, the space piece 2 and
    // "two" piece 3.
    ASSERT_EQ(pieces.size(), 5u);
    EXPECT_TRUE(pieces[1].highlight);
    EXPECT_FALSE(pieces[2].highlight);
    EXPECT_FALSE(pieces[3].highlight);

    // The same hot link with measureOnly set must leave the pieces unhighlighted.
    Lay(L"<a id=7>one</a>", {0, 0, 200, 16}, &limit, nullptr, 7, true, &pieces);
    for (const MarkupPiece& piece : pieces)
        EXPECT_FALSE(piece.highlight);
}

} // namespace
