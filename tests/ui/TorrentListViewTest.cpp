/*
 * Puts a torrent list into a real top-level window and checks how its rows stack, get selected,
 * are filtered, place their widgets and paint. A row joins the view when it is constructed with
 * it, while the fixture owns the object. Most tests change the view or a row, let the layout run
 * and read rectangles or states back; the paint tests draw the view into a bitmap and look at
 * pixels. The last tests need no window: they run text search, captions, hour values and mnemonics
 * through tables.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>
#include <windows.h>

#include "toolkit/qbxUiWindowsHoster.h"
#include "ui/TorrentListViewItem.h"

namespace {

// A hosted list in a plain top-level window; rows owned by the fixture.
class ListFixture : public ::testing::Test {
protected:
    // Order matters: the parent must exist before the host, and the host before the view becomes
    // its root. The two hint texts are set here because an empty or fully filtered list shows
    // them, and the paint tests look for their colour.
    void SetUp() override
    {
        parent = ::CreateWindowExW(0, L"STATIC", L"list", WS_POPUP | WS_VISIBLE, 0, 0, 700, 500, nullptr, nullptr,
                                   nullptr, nullptr);
        ASSERT_NE(parent, nullptr);
        ASSERT_NE(host.Create(parent), nullptr);
        ::MoveWindow(host.m_hWnd, 0, 0, 700, 500, FALSE);
        host.SetRoot(&view);
        view.SetEmptyListText(L"Drop .torrent files here\r\nto start downloading!");
        view.SetNoMatchText(L"There are no files matchig the criteria.");
        view.SetShareOptionsText(L"Share options");
    }
    void TearDown() override
    {
        // Rows go first, while the view they were made with and its host are still alive; the host
        // goes before the window it lies in.
        rows.clear();
        host.DestroyWindow();
        ::DestroyWindow(parent);
    }
    // Index -1 appends the row. The layout runs at once, so a test can read rectangles right after
    // the call. The pointer stays good while more rows are added, because the vector moves only
    // the owning pointers, not the rows.
    CTorrentListView::TItem* AddRow(const std::wstring& name)
    {
        rows.push_back(std::make_unique<CTorrentListView::TItem>(&view, -1));
        rows.back()->SetFilterText(name.c_str());
        host.UpdateLayout();
        return rows.back().get();
    }
    // Hidden rows are listed too, so that an index here is the same as the row's index in the
    // view.
    std::vector<int> Tops()
    {
        std::vector<int> tops;
        for (int i = 0; i < view.GetItemCount(); ++i)
            tops.push_back(view.GetItem(i)->GetRect().top);
        return tops;
    }

    HWND parent = nullptr;
    qbxUiWindowsHoster host;
    CTorrentListView view;
    std::vector<std::unique_ptr<CTorrentListView::TItem>> rows;
};

TEST_F(ListFixture, RowsStackWithTheSelectedRowTallerAndHiddenRowsTakeNoRoom)
{
    AddRow(L"red apple");
    AddRow(L"blue");
    AddRow(L"green apple");
    EXPECT_EQ(view.GetSelectedIndex(), 0); // the first row of an empty list
    // A selected row is 142 high and any other 67, each followed by a separator of one pixel. So
    // the second row starts at 143 and the third at 143 + 68 = 211; with nothing selected they
    // start at 68 and 136.
    EXPECT_EQ(Tops(), (std::vector<int>{0, 143, 211}));
    view.SelectItem(-1);
    EXPECT_EQ(Tops(), (std::vector<int>{0, 68, 136}));
    // Matches in spite of the case. The blue row drops out, so the third moves up from 136 to 68,
    // right under the first.
    view.SetFilter(L"APPLE");
    EXPECT_FALSE(view.GetItem(1)->IsVisible());
    EXPECT_EQ(Tops()[2], 68);
    EXPECT_EQ(view.GetVisibleItemCount(), 2);
    // A null filter counts as none and shows all rows again.
    view.SetFilter(nullptr);
    EXPECT_EQ(view.GetVisibleItemCount(), 3);
}

TEST_F(ListFixture, SelectionFollowsInsertsAndRemovals)
{
    CTorrentListView::TItem* a = AddRow(L"a");
    CTorrentListView::TItem* b = AddRow(L"b");
    view.SelectItem(1);
    // Inserting at 0 pushes b from index 1 to 2. The checks compare the row itself and not a
    // number, since the selection has to stay with the row while its index changes.
    rows.push_back(std::make_unique<CTorrentListView::TItem>(&view, 0)); // above the selection
    EXPECT_EQ(view.GetItem(view.GetSelectedIndex()), b);
    // Only takes the row out of the view; the object lives on in the fixture's vector until
    // TearDown.
    view.RemoveItem(rows.back().get());
    EXPECT_EQ(view.GetItem(view.GetSelectedIndex()), b);
    view.RemoveItem(b); // selected, one row left: it becomes selected
    ASSERT_EQ(view.GetItemCount(), 1);
    EXPECT_EQ(view.GetSelectedIndex(), 0);
    EXPECT_EQ(view.GetItem(0), a);
    EXPECT_EQ(a->GetIndex(), 0);
}

TEST_F(ListFixture, ArrowKeysWrapAroundAndSkipRowsHiddenByTheFilter)
{
    for (const wchar_t* name : {L"one", L"two", L"three", L"four"})
        AddRow(name);
    // With "o" as filter, rows 0, 1 and 3 are left, so down from 1 goes to 3. From no selection
    // (-1), down enters at the first row and up at the last. With "thr" the search comes round to
    // row 2 itself.
    struct Case {
        const wchar_t* filter;
        int start;
        UINT key;
        int expected;
    } cases[] = {
        {L"", 0, VK_UP, 3},   {L"", 3, VK_DOWN, 0},  {L"", -1, VK_DOWN, 0}, {L"", -1, VK_UP, 3},
        {L"", 1, VK_DOWN, 2}, {L"o", 0, VK_DOWN, 1}, // "three" is hidden
        {L"o", 1, VK_DOWN, 3}, {L"o", 3, VK_DOWN, 0}, {L"o", 0, VK_UP, 3},
        {L"thr", 2, VK_DOWN, 2}, // the only visible row stays
    };
    for (const Case& c : cases) {
        view.SetFilter(c.filter);
        // Set after the filter, so that each case starts from its own row, whatever the filter or
        // the case before did to the selection.
        view.SelectItem(c.start);
        EXPECT_TRUE(view.OnKeyDown(c.key));
        EXPECT_EQ(view.GetSelectedIndex(), c.expected) << "filter " << (c.filter[0] ? "set" : "empty") << " start "
                                                        << c.start << " key " << c.key;
    }
    // A key the list has no use for is reported as not handled, unlike up and down, which are
    // handled even when nothing moves.
    EXPECT_FALSE(view.OnKeyDown(VK_LEFT));
}

TEST_F(ListFixture, KeysOnAnEmptyListAreHandledAndChangeNothing)
{
    EXPECT_TRUE(view.OnKeyDown(VK_UP));
    EXPECT_TRUE(view.OnKeyDown(VK_DOWN));
    EXPECT_EQ(view.GetSelectedIndex(), -1);
}

TEST_F(ListFixture, HitTestsNeverFindARowHiddenByTheFilter)
{
    AddRow(L"first");
    AddRow(L"hidden");
    CTorrentListView::TItem* third = AddRow(L"third");
    view.SelectItem(-1);
    rows[1]->SetFilterText(L"hidden");
    view.SetFilter(L"ir"); // first, third
    // The hidden row keeps a rectangle at the third row's top.
    ASSERT_EQ(view.GetItem(1)->GetRect().top, view.GetItem(2)->GetRect().top);
    // Thirty pixels down is well inside a row that is 67 high. The hidden row starts at the same
    // top and comes earlier in the list, so a search by rectangle alone could stop at it.
    const POINT inThird{300, third->GetRect().top + 30};
    EXPECT_EQ(view.ChildFromPoint(inThird, true), third);
    EXPECT_EQ(view.ChildFromPoint(inThird, false), third);
}

TEST_F(ListFixture, RowWidgetsFollowTheLayoutFormulasForSeveralWidths)
{
    CTorrentListView::TItem* row = AddRow(L"row");
    // The widths fall on both sides of the limit in the formula for m below: 300 and 520 stay
    // under it, 700 and 1400 reach it.
    for (int cx : {300, 520, 700, 1400}) {
        // Sets the rectangle directly, with the height of a selected row, so that the widths can
        // differ from the window's. As the first row of the list it is selected and has all its
        // widgets.
        row->SetRect(0, 0, cx, 142);
        const int w2 = row->RemoveButton().GetPreferredWidth();
        const int w8 = row->OpenFolderButton().GetPreferredWidth();
        EXPECT_EQ(row->RemoveButton().GetRect().left, cx - w2 - 9) << cx;
        EXPECT_EQ(row->OpenFolderButton().GetRect().left, cx - w2 - 13 - w8) << cx;
        const int r = row->ShareOptionsCaption().GetRect().right;
        EXPECT_EQ(r, cx - 15) << cx;
        // The two detail columns share m, the room left of the options, up to 400. For a width of
        // 520, r is 505 and m is 294: the first column is 127 wide and the second starts at 147.
        // For 700, r - 211 would be 474, so m is 400 and the second starts at 200, as far right as
        // it gets.
        const int m = std::min(r - 211, 400);
        EXPECT_EQ(row->DetailLabel(0).GetRect().right - row->DetailLabel(0).GetRect().left, m / 2 - 20) << cx;
        EXPECT_EQ(row->DetailLabel(4).GetRect().left, m / 2) << cx;
        EXPECT_LE(row->DetailLabel(4).GetRect().left, 200) << cx;
        EXPECT_EQ(row->OptionRadio(0).GetRect().left, r - 206) << cx;
        EXPECT_EQ(row->RatioButton().GetRect().left, row->OptionLabel(1).GetRect().right + 3) << cx;
        EXPECT_EQ(row->HoursUnitLabel().GetRect().left, row->HoursField().GetRect().right + 5) << cx;
        EXPECT_EQ(row->ProgressBar().GetRect().right - row->ProgressBar().GetRect().left, cx - 16) << cx;
    }
}

TEST_F(ListFixture, TheOptionsColumnMovesLeftWhenItsWidestLineWouldNotFit)
{
    CTorrentListView::TItem* row = AddRow(L"row");
    struct Case {
        const wchar_t* whileRatio;
        // True when the options column may keep its usual place, 206 pixels left of the right
        // edge; the long caption needs more room than that.
        bool fitsAt206;
    };
    const Case cases[] = {
        {L"Ratio", true},
        {L"Share while ratio is less than, as long as the swarm still needs it", false},
    };
    for (const Case& c : cases) {
        view.SetShareAlwaysText(L"Share always");
        view.SetShareWhileRatioText(c.whileRatio);
        view.SetShareForText(L"Share this for");
        view.SetHoursUnitText(L"hours");
        view.SetRemoveAfterSharingText(L"Remove torrent after sharing");
        // The row was made before these texts were set, so they have to be handed to it before it
        // is laid out.
        view.ApplyTextsToAllItems();
        // Wide enough that the column has room to move left even for the long caption.
        row->SetRect(0, 0, 1400, 142);
        const int r = row->ShareOptionsCaption().GetRect().right;
        const int p = row->OptionRadio(0).GetRect().left;
        if (c.fitsAt206)
            EXPECT_EQ(p, r - 206) << c.whileRatio;
        else
            EXPECT_LT(p, r - 206) << c.whileRatio;
        // Whichever place the column takes, the controls behind the captions must end within the
        // right edge, and the three radio buttons must stay in one line.
        EXPECT_LE(row->RatioButton().GetRect().right, r) << c.whileRatio;
        EXPECT_LE(row->HoursUnitLabel().GetRect().right, r) << c.whileRatio;
        for (int i = 1; i < 3; ++i)
            EXPECT_EQ(row->OptionRadio(i).GetRect().left, p) << c.whileRatio;
    }
}

TEST_F(ListFixture, SeedingOptionEnablesItsControlsAndPausedRowsShowTheirState)
{
    CTorrentListView::TItem* row = AddRow(L"row");
    // Option 0 shares without end, so there is no moment after which to remove the torrent and the
    // box is off. Option 1 needs the ratio, option 2 the hours, and both have an end.
    struct Case {
        int option;
        bool ratio, hours, box;
    } cases[] = {{0, false, false, false}, {1, true, false, true}, {2, false, true, true}};
    for (const Case& c : cases) {
        row->SetSeedingOption(c.option);
        EXPECT_EQ(row->GetSeedingOption(), c.option);
        EXPECT_EQ(row->RatioButton().IsEnabled(), c.ratio) << c.option;
        EXPECT_EQ(row->HoursField().IsEnabled(), c.hours) << c.option;
        EXPECT_EQ(row->RemoveAfterSharingBox().IsEnabled(), c.box) << c.option;
    }
    view.SetStartText(L"Start");
    view.SetPauseText(L"Pause");
    // One button serves both directions: on a paused row it is checked, offers Start and sends
    // 1083; on a running row it offers Pause and sends 1069. So the command depends on the row's
    // state at the time of the click.
    row->SetRunning(false);
    EXPECT_EQ(row->GetProgressBitmapId(), static_cast<UINT>(230));
    EXPECT_TRUE(row->PauseResumeButton().IsChecked());
    EXPECT_EQ(row->PauseResumeButton().GetCommandId(), static_cast<UINT>(1083));
    EXPECT_EQ(row->PauseResumeButton().GetTooltipText(), L"Start");
    // The picture of the bar depends on the state as well: 230 for the paused row above, 229 for
    // one that is finished and running.
    row->SetFinished(true);
    row->SetRunning(true);
    EXPECT_EQ(row->GetProgressBitmapId(), static_cast<UINT>(229));
    EXPECT_EQ(row->PauseResumeButton().GetCommandId(), static_cast<UINT>(1069));
    EXPECT_EQ(row->PauseResumeButton().GetTooltipText(), L"Pause");
}

TEST_F(ListFixture, AnExpandedRowsWidgetsAreMadeWhenFirstNeededAndShowWhatTheRowWasGivenBefore)
{
    view.SetShareAlwaysText(L"Share &always");
    view.SetShareWhileRatioText(L"Share while ratio <");
    view.SetShareForText(L"Share for");
    view.SetHoursUnitText(L"hours");
    view.SetRemoveAfterSharingText(L"Remove after sharing");
    CTorrentListView::TItem* first = AddRow(L"first"); // selected: the first row of an empty list
    CTorrentListView::TItem* row = AddRow(L"second");
    EXPECT_TRUE(first->HasExpandedPart());
    ASSERT_FALSE(row->HasExpandedPart());
    // A row that was never selected has just its first eight widgets. The other 19 are made when
    // needed, which brings the count to 27.
    EXPECT_EQ(row->GetChildren().size(), 8u);

    // Given its values while it has no expanded widgets.
    const wchar_t* details[8] = {L"Downloaded: 1 MB", L"Remaining: 2 s", L"Uploaded: 3 MB", L"Peers: 4",
                                 L"Download speed: 5 kB/s", L"Ratio: 6", L"Upload speed: 7 kB/s", L"Seeds: 8"};
    row->SetDownloadedText(details[0]);
    row->SetRemainingText(details[1]);
    row->SetUploadedText(details[2]);
    row->SetPeersText(details[3]);
    row->SetDownloadSpeedText(details[4]);
    row->SetRatioText(details[5]);
    row->SetUploadSpeedText(details[6]);
    row->SetSeedsText(details[7]);
    row->SetSeedingOption(2);
    row->SetRemoveAfterSharing(false);
    row->SetRatio(2.5);
    row->SetHours(48);
    // None of the setters above may create the widgets: the row keeps the values itself, and the
    // getters answer from there.
    EXPECT_FALSE(row->HasExpandedPart());
    EXPECT_EQ(row->GetSeedingOption(), 2);
    EXPECT_FALSE(row->IsRemoveAfterSharing());
    unsigned hours = 0;
    EXPECT_TRUE(row->GetHours(hours));
    EXPECT_EQ(hours, 48u);

    // Selecting the row creates its expanded widgets, which now have to be filled with what was
    // stored.
    view.SelectItem(1);
    ASSERT_TRUE(row->HasExpandedPart());
    ASSERT_EQ(row->GetChildren().size(), 27u);
    // In the widgets' order: the first eight, then 9 to 27.
    EXPECT_EQ(row->GetChildren()[8], &row->DetailLabel(0));
    EXPECT_EQ(row->GetChildren()[16], &row->OptionLabel(0));
    EXPECT_EQ(row->GetChildren()[26], &row->HoursField());
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(row->DetailLabel(i).GetText(), details[i]) << i;
        EXPECT_TRUE(row->DetailLabel(i).IsVisible()) << i;
    }
    // The text was given as "Share &always"; the label shows it without the mnemonic mark.
    EXPECT_EQ(row->OptionLabel(0).GetText(), L"Share always");
    EXPECT_EQ(row->OptionLabel(1).GetText(), L"Share while ratio <");
    EXPECT_EQ(row->HoursUnitLabel().GetText(), L"hours");
    EXPECT_EQ(row->RemoveAfterSharingLabel().GetText(), L"Remove after sharing");
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(row->OptionRadio(i).IsChecked(), i == 2) << i;
    EXPECT_FALSE(row->RatioButton().IsEnabled());
    EXPECT_TRUE(row->HoursField().IsEnabled());
    EXPECT_TRUE(row->RemoveAfterSharingBox().IsEnabled());
    EXPECT_FALSE(row->RemoveAfterSharingBox().IsChecked());
    EXPECT_EQ(row->RatioButton().GetText(), L"2.5");
    EXPECT_EQ(row->HoursField().GetText(), L"48");
    // Placed as the row that had them from the start, at the same size.
    for (int i = 8; i < 27; ++i) {
        // The rectangles are equal although the rows lie at different heights in the list, so they
        // are relative to the row. The first row is no longer selected but keeps the places it
        // had.
        const RECT& a = row->GetChildren()[static_cast<size_t>(i)]->GetRect();
        const RECT& b = first->GetChildren()[static_cast<size_t>(i)]->GetRect();
        EXPECT_TRUE(a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom) << i;
        EXPECT_LT(a.left, a.right) << i;
    }

    // Later values reach the widgets; deselected, they hide and stay.
    row->SetPeersText(L"Peers: 9");
    row->SetSeedingOption(1);
    EXPECT_EQ(row->DetailLabel(3).GetText(), L"Peers: 9");
    EXPECT_TRUE(row->RatioButton().IsEnabled());
    // Once the field exists, the hours are read from what it holds: the typed 12 replaces the 48
    // set before.
    row->HoursField().SetText(L"12"); // typed in its field
    EXPECT_TRUE(row->GetHours(hours));
    EXPECT_EQ(hours, 12u);
    view.SelectItem(0);
    EXPECT_TRUE(row->HasExpandedPart());
    EXPECT_FALSE(row->DetailLabel(0).IsVisible());
    EXPECT_FALSE(row->OptionRadio(0).IsVisible());

    // Asked for on a row that is not selected: made hidden, filled and placed.
    CTorrentListView::TItem* third = AddRow(L"third");
    third->SetSeedsText(L"Seeds: 3");
    ASSERT_FALSE(third->HasExpandedPart());
    // Asking for the label is enough to create the expanded widgets. They come up hidden because
    // the row is not selected, yet with their texts and places.
    EXPECT_EQ(third->DetailLabel(7).GetText(), L"Seeds: 3");
    EXPECT_FALSE(third->DetailLabel(7).IsVisible());
    EXPECT_EQ(third->OptionLabel(2).GetText(), L"Share for");
    EXPECT_LT(third->DetailLabel(7).GetRect().left, third->DetailLabel(7).GetRect().right);
}

// The list painted into a bitmap of the host's size, for pixel checks.
class Painted {
public:
    // Paints once, here, so later changes to the view do not show: a test that changes the filter
    // makes a second object. The view has to be laid out before.
    Painted(HWND host, qbxUiWindow& root)
    {
        ::GetClientRect(host, &rect);
        HDC screen = ::GetDC(host);
        dc = ::CreateCompatibleDC(screen);
        // Made to match the screen and not the new memory DC, which starts with a monochrome
        // bitmap and would give a bitmap without colours.
        bitmap = ::CreateCompatibleBitmap(screen, rect.right, rect.bottom);
        ::ReleaseDC(host, screen);
        // The former bitmap is kept to be put back in the destructor, since a bitmap must not be
        // deleted while it is selected into a DC.
        old = ::SelectObject(dc, bitmap);
        ::FillRect(dc, &rect, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
        // The black fill before this makes a spot the view leaves unpainted differ from its white.
        root.Paint(dc);
    }
    ~Painted()
    {
        ::SelectObject(dc, old);
        ::DeleteObject(bitmap);
        ::DeleteDC(dc);
    }
    COLORREF At(int x, int y) const { return ::GetPixel(dc, x, y); }
    // Looks for one exact match, because where the glyphs of a text fall depends on the font. The
    // right and bottom edges are not part of the rectangle.
    bool AnyInRect(const RECT& r, COLORREF colour) const
    {
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                if (At(x, y) == colour)
                    return true;
        return false;
    }
    RECT rect{};

private:
    HDC dc;
    HBITMAP bitmap;
    HGDIOBJ old;
};

TEST_F(ListFixture, EmptyListPaintsItsHintCentredOnWhite)
{
    host.UpdateLayout();
    Painted painted(host.m_hWnd, view);
    EXPECT_EQ(painted.At(5, 5), static_cast<COLORREF>(0xFFFFFF));
    const RECT hint = view.GetHintRect();
    ASSERT_FALSE(::IsRectEmpty(&hint));
    const int centreX = (hint.left + hint.right) / 2;
    const int centreY = (hint.top + hint.bottom) / 2;
    // Two pixels of play allow for the halves lost in the integer divisions here and in the
    // layout.
    EXPECT_NEAR(centreX, painted.rect.right / 2, 2);
    EXPECT_NEAR(centreY, painted.rect.bottom / 2, 2);
    EXPECT_TRUE(painted.AnyInRect(hint, CTorrentListView::kHintColour));
}

TEST_F(ListFixture, SeparatorsLieUnderEachVisibleRowAndTheRestIsGrey)
{
    AddRow(L"one");
    AddRow(L"two");
    host.UpdateLayout();
    Painted painted(host.m_hWnd, view);
    // The selected row covers 0 to 141, so its separator is at 142. The next row adds 68, which
    // puts the second separator at 210, and 230 is below both rows.
    EXPECT_EQ(painted.At(200, 142), CTorrentListView::kSeparatorColour); // under the selected row
    EXPECT_EQ(painted.At(200, 142 + 68), CTorrentListView::kSeparatorColour);
    EXPECT_EQ(painted.At(200, 142 + 68 + 20), CTorrentListView::kBackgroundColour);
    EXPECT_EQ(painted.At(3, 100), static_cast<COLORREF>(0xFFFFFF)); // a row's own white

    view.SetFilter(L"nothing");
    host.UpdateLayout();
    Painted filtered(host.m_hWnd, view);
    // Where the first separator was there is now white: with no row left to show, the list looks
    // like an empty one and paints a hint.
    EXPECT_EQ(filtered.At(200, 142), static_cast<COLORREF>(0xFFFFFF));
    EXPECT_TRUE(filtered.AnyInRect(view.GetHintRect(), CTorrentListView::kHintColour));
}

TEST(FindTextIgnoringTagsTest, MatchesWithoutCaseAndAcrossTags)
{
    struct Case {
        const wchar_t* text;
        const wchar_t* what;
        // Counted in the original text, tags included: in "<b>name</b>" the match is at 3, not 0.
        // An empty search text matches at 0, and what follows a "<" that is never closed is not
        // searched.
        int position; // -1: not found
    } cases[] = {
        {L"xAbCx", L"abc", 1},
        {L"a<span style=10>b</span>c", L"abc", 0},
        {L"<b>name</b>", L"name", 3}, // the ">" is a candidate, then the n
        {L"two  spaces", L"  ", 3},
        {L"no spaces", L"  ", -1},
        {L"abc", L"", 0},
        {L"", L"a", -1},
        {L"ab", L"abc", -1},
        {L"unclosed <tag", L"tag", -1},
    };
    for (const Case& c : cases) {
        const wchar_t* found = FindTextIgnoringTags(c.text, c.what);
        const int position = found ? static_cast<int>(found - c.text) : -1;
        EXPECT_EQ(position, c.position) << "case " << (&c - cases);
    }
}

TEST(RowTextsTest, RatioCaptionsAndHourValues)
{
    struct RatioCase {
        double ratio;
        // Zeros after the decimal point are dropped, and the point with them if nothing is left:
        // 1.0 gives "1". The zero of 10 belongs to the number and stays.
        const wchar_t* caption;
    } ratios[] = {{2.5, L"2.5"}, {1.0, L"1"}, {0.25, L"0.25"}, {10.0, L"10"}, {0.0, L"0"}, {1.5, L"1.5"}};
    for (const RatioCase& c : ratios)
        EXPECT_EQ(CTorrentListView::TItem::FormatRatioCaption(c.ratio), c.caption) << c.ratio;

    // The largest value taken is 1193046: times 3600 seconds that is 4294965600, which still fits
    // in 32 bits, while one hour more would not. 4294967297 must be refused too and not wrap round
    // to 1. Signs, spaces, letters and an empty text are refused as well.
    struct HoursCase {
        const wchar_t* text;
        bool ok;
        unsigned value;
    } hours[] = {{L"48", true, 48},      {L"0", true, 0},        {L"1193046", true, 1193046}, {L"1193047", false, 0},
                 {L"-1", false, 0},      {L"4294967297", false, 0}, {L"12a", false, 0},      {L"", false, 0},
                 {L" 5", false, 0}};
    for (const HoursCase& c : hours) {
        unsigned value = 0;
        EXPECT_EQ(CTorrentListView::TEdit::ParseValue(c.text, value), c.ok) << "hours case " << (&c - hours);
        // The value means something only after a success, so it is not compared for refused texts.
        if (c.ok) {
            EXPECT_EQ(value, c.value);
        }
    }
    EXPECT_EQ(StripMnemonics(L"Sh&are always"), L"Share always");
    // A doubled mark stands for a real "&", so one of the two is kept.
    EXPECT_EQ(StripMnemonics(L"a && b"), L"a & b");
}

} // namespace
