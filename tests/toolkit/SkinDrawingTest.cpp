/*
 * Checks pixel by pixel how skin frames are stretched from a bitmap strip and how a progress bar
 * is composed from its own strip. In the frame tests the source pixels encode their own position
 * as a colour, so a target pixel tells where it was copied from. The progress tests paint through
 * PaintAt, which refills the target before setting the position and painting. The expected colours
 * are then computed from the column of the strip.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ToolkitTestIds.h"
#include "ToolkitTestSupport.h"
#include "toolkit/DrawSkinFrame.h"
#include "toolkit/qbxUiProgressWindow.h"

using namespace toolkit_test;

namespace {

// Its blue of 200 differs from the 100 of the encoded source pixels, which is how an undrawn pixel
// is recognised.
constexpr COLORREF kTargetFill = RGB(0, 0, 200);

// A strip whose pixel (x, y) has the colour (x * 8, y, 100): every source
// pixel can be recognised in the target.
COLORREF SourceColour(int x, int y)
{
    // RGB keeps one byte per channel, so x must stay below 32 and y below 256 for a colour to name
    // a single pixel. The widest strip here is 24, giving at most 23 * 8 = 184.
    return RGB(x * 8, y, 100);
}

struct Strip {
    Strip(int width, int height) : dib(width, height)
    {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                dib.Set(x, y, SourceColour(x, y));
        // The pixels are written before Detach, which yields the handle that DrawSkinFrame reads.
        bitmap = dib.Detach();
    }
    Dib32 dib;
    HBITMAP bitmap;
};

// Checks that target pixel (x, y) came from source (sx, sy).
void ExpectFrom(const Dib32& target, int x, int y, int sx, int sy)
{
    EXPECT_EQ(target.At(x, y), SourceColour(sx, sy)) << "target " << x << "," << y << " from " << sx << "," << sy;
}

TEST(DrawSkinFrameTest, ExactSizeIsTransparentInTheKeyColour)
{
    Dib32 stripDib(4, 8);
    const COLORREF key = RGB(255, 0, 255);
    stripDib.Fill(RGB(200, 0, 0));
    stripDib.Set(0, 0, key);
    stripDib.Set(1, 5, key); // frame 1, row 1
    stripDib.Set(2, 6, RGB(0, 200, 0));
    HBITMAP strip = stripDib.Detach();

    Dib32 target(10, 10, kTargetFill);
    // The last two arguments are the first source row and the frame height, so rows 4 to 7 are
    // drawn. Strip pixel (1, 5) is column 1, row 1 of that frame and lands at 2 + 1, 3 + 1.
    DrawSkinFrame(target.dc(), strip, {2, 3, 6, 7}, 4, 4);
    EXPECT_EQ(target.At(3, 4), kTargetFill); // the key pixel of the frame
    EXPECT_EQ(target.At(2, 3), RGB(200, 0, 0));
    EXPECT_EQ(target.At(4, 5), RGB(0, 200, 0));
    EXPECT_EQ(target.At(5, 6), RGB(200, 0, 0));
    // The next three checks look just outside the rectangle on the left, right and bottom.
    EXPECT_EQ(target.At(1, 3), kTargetFill);
    EXPECT_EQ(target.At(6, 3), kTargetFill);
    EXPECT_EQ(target.At(2, 7), kTargetFill);
}

TEST(DrawSkinFrameTest, WiderTargetTilesBetweenTheCaps)
{
    Strip strip(24, 20);
    Dib32 target(50, 20, kTargetFill);
    DrawSkinFrame(target.dc(), strip.bitmap, {0, 0, 42, 20}, 0, 20);
    struct Case {
        // The left cap is source 0 to 11 and the right cap 12 to 23, which lands at 42 - 12 = 30.
        // The gap from 12 to 29 is filled with source columns 8 to 15: two full tiles at 12 and
        // 20, then one at 28 cut to two columns.
        int x, sx;
    } cases[] = {{0, 0},   {11, 11}, {12, 8},  {19, 15}, {20, 8},  {27, 15},
                 {28, 8},  {29, 9},  {30, 12}, {41, 23}};
    for (const Case& c : cases)
        ExpectFrom(target, c.x, 10, c.sx, 10);
    ExpectFrom(target, 0, 0, 0, 0); // the key colour is opaque here
    EXPECT_EQ(target.At(42, 10), kTargetFill);
}

TEST(DrawSkinFrameTest, TallerTargetRepeatsTheMiddleBand)
{
    Strip strip(24, 40); // two frames of 20
    Dib32 target(24, 21, kTargetFill);
    DrawSkinFrame(target.dc(), strip.bitmap, {0, 0, 24, 21}, 20, 20);
    // The one extra row is number 18: after source row 17 the band starts again at 14, and rows 18
    // and 19 stay at the bottom.
    const int sourceRowOf[21] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 14, 18, 19};
    for (int y = 0; y < 21; ++y)
        ExpectFrom(target, 3, y, 3, 20 + sourceRowOf[y]);
}

TEST(DrawSkinFrameTest, LowFramesAndNarrowStripsReadOnlyInsideTheFrame)
{
    struct Case {
        int stripWidth, frameHeight, width, height;
    } cases[] = {{16, 10, 16, 25}, {16, 1, 30, 5}, {5, 13, 12, 13}, {5, 14, 20, 30}, {1, 4, 9, 9}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.stripWidth) + "x" + std::to_string(c.frameHeight) + " to " +
                     std::to_string(c.width) + "x" + std::to_string(c.height));
        // The middle one of three frames is drawn, so reading above or below it gives a green
        // value outside the range tested further down.
        Strip strip(c.stripWidth, 3 * c.frameHeight);
        Dib32 target(c.width, c.height, kTargetFill);
        DrawSkinFrame(target.dc(), strip.bitmap, {0, 0, c.width, c.height}, c.frameHeight, c.frameHeight);
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                const COLORREF p = target.At(x, y);
                const int sy = GetGValue(p);
                // Undoes the encoding of SourceColour: green is the source row and red divided by
                // 8 the source column.
                const int sx = GetRValue(p) / 8;
                ASSERT_EQ(GetBValue(p), 100) << x << "," << y << " not drawn";
                ASSERT_GE(sy, c.frameHeight) << x << "," << y;
                ASSERT_LT(sy, 2 * c.frameHeight) << x << "," << y;
                ASSERT_LT(sx, c.stripWidth) << x << "," << y;
            }
        }
    }
}

TEST(DrawSkinFrameTest, TargetsSmallerThanTheFrameDrawNothing)
{
    Strip strip(24, 20);
    // One column too narrow, one row too low, and empty. Drawing is refused as a whole rather than
    // cut to size.
    const RECT rects[] = {{0, 0, 23, 20}, {0, 0, 30, 19}, {0, 0, 0, 0}};
    for (const RECT& r : rects) {
        Dib32 target(30, 20, kTargetFill);
        DrawSkinFrame(target.dc(), strip.bitmap, r, 0, 20);
        EXPECT_EQ(target.At(5, 5), kTargetFill);
    }
}

// The test strip (make_test_strip.py): 10 wide, rows of 9; row 0 (255, x*20, 0)
// with (1, 2, 3) at 0,0; row 1 (0, x*20, 255); row 2 (200, 200, x*20). The
// tests read the bar's row 4, away from pixel 0,0.
COLORREF HeadColour(int sx)
{
    // Columns run from 0 to 9, so the product reaches at most 180 and fits a byte.
    return RGB(255, sx * 20, 0);
}
COLORREF AfterColour(int sx)
{
    return RGB(0, sx * 20, 255);
}
COLORREF BeforeColour(int sx)
{
    return RGB(200, 200, sx * 20);
}

class ProgressPaintTest : public ::testing::Test {
protected:
    ProgressPaintTest()
    {
        bar.SetBitmap(IDB_TEST_PROGRESS_STRIP);
        bar.SetRect(0, 0, 102, 9); // drawing area 1..100, end lines at 0 and 101
    }
    void PaintAt(double position)
    {
        // Tests paint several times, and without the refill pixels of an earlier position could
        // pass for new ones.
        target.Fill(kTargetFill);
        bar.SetPosition(position);
        bar.Paint(target.dc());
    }
    // Row 4 of the bar: below the top end-line pixel.
    COLORREF At(int x) const { return target.At(x, 4); }

    qbxUiProgressWindow bar;
    // Larger than the bar on the right and below, so drawing past its edges can be checked.
    Dib32 target{110, 12, kTargetFill};
};

TEST_F(ProgressPaintTest, StripGivesSegmentAndRowHeight)
{
    EXPECT_EQ(bar.GetSegmentWidth(), 10);
    EXPECT_EQ(bar.GetRowHeight(), 9);
}

TEST_F(ProgressPaintTest, HalfWayHeadBetweenDoneAndToDo)
{
    // The head is 10 wide and centred on the position: 1 + 0.5 * 100 = 51, minus 5 gives 46.
    PaintAt(0.5);
    // L = 1, R = 101: head at 46..55, row 1 from 56, row 2 tiles ending at 45.
    for (int x = 46; x <= 55; ++x)
        EXPECT_EQ(At(x), HeadColour(x - 46)) << x;
    for (int x = 56; x <= 100; ++x)
        EXPECT_EQ(At(x), AfterColour((x - 56) % 10)) << x;
    for (int x = 36; x <= 45; ++x)
        EXPECT_EQ(At(x), BeforeColour(x - 36)) << x;
    // Tiles are counted back from the head: 36, 26, 16, 6 and then -4. The last is cut at the left
    // end, so x 1 shows column 5.
    for (int x = 1; x <= 5; ++x)
        EXPECT_EQ(At(x), BeforeColour(x + 4)) << x; // the right end of row 2
    // The end lines take the colour of the strip's pixel 0,0.
    EXPECT_EQ(At(0), RGB(1, 2, 3));                 // end lines
    EXPECT_EQ(At(101), RGB(1, 2, 3));
    EXPECT_EQ(target.At(0, 0), kTargetFill); // the line stops short of the top
    EXPECT_EQ(target.At(50, 9), kTargetFill); // one row tall
}

TEST_F(ProgressPaintTest, EndsCutTheHead)
{
    // The head is centred on x 1 and spans -4 to 5, so its left half is cut off and column 5 comes
    // first.
    PaintAt(0.0);
    for (int x = 1; x <= 5; ++x)
        EXPECT_EQ(At(x), HeadColour(x + 4)) << x;
    EXPECT_EQ(At(6), AfterColour(0));

    // Now the centre is at 101 and the head spans 96 to 105, so just its left half fits before the
    // end line.
    PaintAt(1.0);
    for (int x = 96; x <= 100; ++x)
        EXPECT_EQ(At(x), HeadColour(x - 96)) << x;
    EXPECT_EQ(At(95), BeforeColour(9));
    EXPECT_EQ(At(101), RGB(1, 2, 3));
}

TEST_F(ProgressPaintTest, PositionIsClampedBeforeConversion)
{
    struct Case {
        // NaN counts as 0, while the infinities go to the nearer end. Clamping has to come first,
        // because converting NaN or an infinite value to an integer is undefined in C++.
        double position, stored;
    } cases[] = {{std::numeric_limits<double>::quiet_NaN(), 0.0},
                 {-3.0, 0.0},
                 {7.0, 1.0},
                 {std::numeric_limits<double>::infinity(), 1.0},
                 {-std::numeric_limits<double>::infinity(), 0.0},
                 {0.25, 0.25}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        PaintAt(c.position);
        EXPECT_EQ(bar.GetPosition(), c.stored);
    }
    PaintAt(std::numeric_limits<double>::quiet_NaN());
    // The drawing for NaN must match position 0 as well, not just the stored value.
    EXPECT_EQ(At(1), HeadColour(5));
}

// Bars share their strip: one that goes, or loads another, leaves the
// others painting (a shared bitmap deleted by its first user would not).
TEST_F(ProgressPaintTest, ABarThatGoesLeavesTheOthersTheirStrip)
{
    {
        // Takes the shared strip, gives it up for an id that has no bitmap, takes it again and is
        // then destroyed, all while bar still holds the strip.
        qbxUiProgressWindow gone;
        gone.SetBitmap(IDB_TEST_PROGRESS_STRIP);
        gone.SetBitmap(12345);
        gone.SetBitmap(IDB_TEST_PROGRESS_STRIP);
    }
    qbxUiProgressWindow later;
    later.SetBitmap(IDB_TEST_PROGRESS_STRIP);
    later.SetRect(0, 0, 102, 9);
    // Covers both a bar that had the strip before the other one went and a bar that loads it
    // afterwards.
    for (qbxUiProgressWindow* painted : {&bar, &later}) {
        target.Fill(kTargetFill);
        painted->SetPosition(0.5);
        painted->Paint(target.dc());
        EXPECT_EQ(At(46), HeadColour(0));
        EXPECT_EQ(At(56), AfterColour(0));
        EXPECT_EQ(At(0), RGB(1, 2, 3));
    }
}

TEST_F(ProgressPaintTest, WithoutAStripNothingIsDrawn)
{
    qbxUiProgressWindow empty;
    empty.SetRect(0, 0, 100, 9);
    // A failed load must leave the bar usable: painting does nothing and the row height is 0.
    empty.SetBitmap(12345); // no such bitmap
    empty.Paint(target.dc());
    EXPECT_EQ(At(0), kTargetFill);
    EXPECT_EQ(At(50), kTargetFill);
    EXPECT_EQ(empty.GetRowHeight(), 0);
}

} // namespace
