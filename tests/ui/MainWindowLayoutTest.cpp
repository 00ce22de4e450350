/*
 * Checks the main window's layout against real windows and a fake job source: sizes, fonts,
 * translated texts, the button under the list's hint, scrolling and painting. The first test opens
 * the window through ShowMainWindow and measures it against the bare resource template; the others
 * use a fixture that creates the dialog itself. Each change is followed by Settle or Pump, because
 * positions and texts are read only once the window has handled its messages. Settings, the saved
 * rectangle and the language outlive a single window, so the tests put them into a known state
 * first.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>
#include <memory>
#include <string>
#include <vector>

#include "core/Format.h"
#include "core/LanguageManager.h"
#include "core/RegistrySettings.h"
#include "engine/JobTexts.h"
#include "platform/AppModule.h"
#include "resources/resource.h"
#include "ui/DlgTorrents.h"
#include "ui/MainWindowEntry.h"
#include "ui/TorrentListViewItem.h"
#include "FakeJobSource.h"
#include "MaybeScreenshot.h"
#include "PumpWindowMessages.h"
#include "../core/LanguageFiles.h"
#include "../toolkit/ToolkitTestSupport.h"

namespace {

// Handles nothing but WM_INITDIALOG, so the controls stay where the dialog manager puts them from
// the template.
INT_PTR CALLBACK PlainDialogProc(HWND, UINT message, WPARAM, LPARAM)
{
    return message == WM_INITDIALOG ? TRUE : FALSE;
}

// The main window's template as the resource lays it out, with no code of ours.
struct TResourceLayout {
    SIZE window{};
    SIZE client{};
    // From the right edges of the banner, the line under it and the filter
    // box to the client area's.
    int margins[3] = {};
};

// The order is that of the margins array and of the names in ExpectTopFollowsTheRightEdge; the
// three are read with the same index.
const int kTopControls[3] = {IDC_MAIN_BANNER, IDC_MAIN_LIST_TOP, IDC_MAIN_FILTER};

// Creates the template as a hidden dialog, measures it and destroys it again. If it can't be
// created, all sizes stay zero, which the first test catches by asserting a width above zero.
TResourceLayout ResourceLayout()
{
    TResourceLayout layout;
    HWND dialog = ::CreateDialogParamW(platform::AppModule().GetResourceInstance(), MAKEINTRESOURCEW(IDD_TORRENTS),
                                       nullptr, PlainDialogProc, 0);
    if (!dialog)
        return layout;
    RECT window, client;
    ::GetWindowRect(dialog, &window);
    ::GetClientRect(dialog, &client);
    layout.window = {window.right - window.left, window.bottom - window.top};
    layout.client = {client.right, client.bottom};
    for (int i = 0; i < 3; ++i) {
        RECT r;
        ::GetWindowRect(::GetDlgItem(dialog, kTopControls[i]), &r);
        ::MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
        // Negative when a control passes the client area's edge: with a client width of 500 and a
        // right edge at 502 the margin is -2.
        layout.margins[i] = client.right - r.right;
    }
    ::DestroyWindow(dialog);
    return layout;
}

RECT ChildRect(HWND dialog, HWND child)
{
    // Gives the child's rectangle in the dialog's client coordinates. The two corners of the RECT
    // are mapped as two points, hence the count of 2.
    RECT r{};
    ::GetWindowRect(child, &r);
    ::MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// The banner, the line under it and the filter box keep the resource's
// distances from the right edge (the banner and the line reach it); the list
// reaches it too.
void ExpectTopFollowsTheRightEdge(CDlgTorrents& window, const TResourceLayout& resource)
{
    RECT client;
    ::GetClientRect(window.m_hWnd, &client);
    const char* names[3] = {"banner", "line", "filter box"};
    for (int i = 0; i < 3; ++i) {
        // The margin measured in the template must hold at any width: with a margin of 12 and a
        // client width of 920 the right edge is expected at 908.
        EXPECT_EQ(ChildRect(window.m_hWnd, window.GetDlgItem(kTopControls[i])).right, client.right - resource.margins[i])
            << names[i];
    }
    // These two look at the template itself: zero or less means that the banner and the line reach
    // the edge or pass it.
    EXPECT_LE(resource.margins[0], 0);
    EXPECT_LE(resource.margins[1], 0);
    EXPECT_EQ(ChildRect(window.m_hWnd, window.GetHost().m_hWnd).right, client.right) << "list";
}

SIZE MinTrackSize(HWND window)
{
    // Asks the window the question the system asks when a user drags its border. The structure
    // starts at zero, so the answer is not mixed with stray values.
    MINMAXINFO info{};
    ::SendMessageW(window, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    return {info.ptMinTrackSize.x, info.ptMinTrackSize.y};
}

SIZE WindowSize(HWND window)
{
    RECT r;
    ::GetWindowRect(window, &r);
    return {r.right - r.left, r.bottom - r.top};
}

void ForgetWindowRect()
{
    // Deletes the four values of the saved window rectangle for the current user, so that the next
    // window opens as if none had been saved. A missing key means there is nothing to forget, and
    // a value that is not there is passed over.
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\CorvaneWorks\\Corvane\\View", 0, KEY_SET_VALUE, &key) !=
        ERROR_SUCCESS)
        return;
    for (const wchar_t* name : {L"Left", L"Top", L"Right", L"Bottom"})
        ::RegDeleteValueW(key, name);
    ::RegCloseKey(key);
}

void Settle(HWND window)
{
    // The first pump delivers what is waiting, such as size and text notifications; the redraw
    // then paints the window and its children at once; the second pump delivers what the painting
    // may have posted.
    Pump();
    ::RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    Pump();
}

TEST(MainWindowLayoutTest, ARestoredLargerWindowFollowsItsRightEdgeAndShrinksToTheResourceSizeOnEveryOpening)
{
    GetSettings()->SetBool(L"Options", L"EnableDHT", false);
    GetSettings()->SetBool(L"View", L"ShowExitNotice", false);
    const TResourceLayout resource = ResourceLayout();
    ASSERT_GT(resource.window.cx, 0);
    RECT work{};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    // Larger than the template by 420 across and 260 down. With a work area that starts at 0,0 and
    // a template of 500 by 400 this is 10,10 to 930,670, so 920 by 660.
    const RECT large{work.left + 10, work.top + 10, work.left + 10 + resource.window.cx + 420,
                     work.top + 10 + resource.window.cy + 260};
    ASSERT_TRUE(CDlgTorrents::SaveWindowRect(&large));
    // The least width is the template's. The height is the frame's share, window less client, plus
    // the least client height: 400 - 360 + 300 gives 340.
    const SIZE minimum{resource.window.cx, resource.window.cy - resource.client.cy + CDlgTorrents::kMinClientHeight};
    FakeJobSource source;
    source.Add(1, L"Holiday photos");
    // The first round restores the rectangle saved above, the second the one that the first round
    // left behind. A window that restores once but spoils the saved values on closing fails in the
    // second round.
    for (int opening = 1; opening <= 2; ++opening) {
        SCOPED_TRACE("opening " + std::to_string(opening));
        CDlgTorrents* window = ShowMainWindow(nullptr, &source);
        ASSERT_NE(window, nullptr);
        Settle(window->m_hWnd);
        const SIZE restored = WindowSize(window->m_hWnd);
        EXPECT_EQ(restored.cx, large.right - large.left);
        EXPECT_EQ(restored.cy, large.bottom - large.top);
        // The window was created at the template's size and then restored larger, so this shows
        // that the controls moved along.
        ExpectTopFollowsTheRightEdge(*window, resource);
        if (opening == 1)
            MaybeScreenshot("win-layout-restored-large");

        // The user may make it as small as the resource's size again.
        const SIZE track = MinTrackSize(window->m_hWnd);
        EXPECT_EQ(track.cx, minimum.cx);
        EXPECT_EQ(track.cy, minimum.cy);
        ::SetWindowPos(window->m_hWnd, nullptr, 0, 0, track.cx, track.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        Settle(window->m_hWnd);
        ExpectTopFollowsTheRightEdge(*window, resource);
        RECT filter = ChildRect(window->m_hWnd, window->GetDlgItem(IDC_MAIN_FILTER));
        // Shrinking must not push the filter box out over the left edge.
        EXPECT_GT(filter.left, 0);
        if (opening == 1)
            MaybeScreenshot("win-layout-shrunk");

        // Enlarged again and left there: the next opening restores it.
        ::SetWindowPos(window->m_hWnd, nullptr, large.left, large.top, large.right - large.left,
                       large.bottom - large.top, SWP_NOZORDER | SWP_NOACTIVATE);
        ::SendMessageW(window->m_hWnd, WM_EXITSIZEMOVE, 0, 0);
        // SetWindowPos runs no sizing loop, so the message above stands in for the end of a user's
        // drag.
        CloseMainWindow();
        Pump();
        EXPECT_EQ(GetMainWindow(), nullptr);
    }
    // The saved rectangle would otherwise decide the size of windows that later tests open.
    ForgetWindowRect();
}

// The main window over a fake source, shown without activation, size given.
class LayoutFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        GetSettings()->SetBool(L"Options", L"EnableDHT", true);
        GetSettings()->SetBool(L"View", L"ShowExitNotice", false);
        // Before the dialog is created, so that it opens with the built-in texts whatever an
        // earlier test had selected.
        GetLanguageManager()->ClearLanguage();
        dialog = std::make_unique<CDlgTorrents>(source);
        ASSERT_NE(dialog->Create(nullptr), nullptr);
        ::SetWindowPos(dialog->m_hWnd, nullptr, 0, 0, 760, 560, SWP_NOZORDER | SWP_NOACTIVATE);
        ::ShowWindow(dialog->m_hWnd, SW_SHOWNOACTIVATE);
        Pump();
    }
    void TearDown() override
    {
        // The window goes first, so that clearing the language and changing the setting no longer
        // reach it.
        dialog.reset();
        GetLanguageManager()->ClearLanguage();
        GetSettings()->SetBool(L"Options", L"EnableDHT", false);
        Pump();
    }
    CTorrentListView& View() { return dialog->GetListView(); }
    HWND Host() { return dialog->GetHost().m_hWnd; }
    // Takes over the source's current jobs without waiting for a timer, then lets layout and
    // painting finish. A row added to the source is not expected in the list before this call.
    void Refresh()
    {
        dialog->RefreshNow();
        Settle(dialog->m_hWnd);
    }
    RECT RowOnScreen(int i)
    {
        // In the client coordinates of the list's host window, which callers compare with that
        // window's client rectangle and use for mouse messages.
        RECT r;
        View().GetItem(i)->GetRectInHoster(&r);
        return r;
    }

    // Declared before the dialog, which is built on it: members are destroyed in reverse order, so
    // the source outlives the window.
    FakeJobSource source;
    std::unique_ptr<CDlgTorrents> dialog;
};

SIZE TextSize(HFONT font, const std::wstring& text, UINT format)
{
    // Measures on the screen's device context. DT_CALCRECT draws nothing and only extends the
    // rectangle from its empty start, so no width limit is set. The old font is selected back
    // before the context is released.
    HDC dc = ::GetDC(nullptr);
    HGDIOBJ old = ::SelectObject(dc, font);
    RECT r{0, 0, 0, 0};
    ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, format | DT_CALCRECT);
    ::SelectObject(dc, old);
    ::ReleaseDC(nullptr, dc);
    return {r.right - r.left, r.bottom - r.top};
}

// Measures the hint's text independently with the dialog's font and expects the list's own hint
// rectangle to have exactly that size. A list that measured in another font would differ in width
// or height.
TEST_F(LayoutFixture, TheListsHintsAreMeasuredAndDrawnInTheDialogsFont)
{
    const HFONT font = reinterpret_cast<HFONT>(::SendMessageW(dialog->m_hWnd, WM_GETFONT, 0, 0));
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(reinterpret_cast<HFONT>(::SendMessageW(Host(), WM_GETFONT, 0, 0)), font);
    struct Case {
        const char* name;
        bool withRow;
        const wchar_t* filter;
    } cases[] = {{"empty list", false, L""}, {"no match", true, L"zzz"}};
    // Both cases run on one dialog, in this order: first there is no row at all, then one row that
    // the filter hides. The hint's text changes between them, and its rectangle has to follow.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.withRow)
            source.Add(1, L"Holiday photos");
        Refresh();
        ::SetDlgItemTextW(dialog->m_hWnd, IDC_MAIN_FILTER, c.filter);
        Settle(dialog->m_hWnd);
        const std::wstring& text = c.withRow ? View().GetNoMatchText() : View().GetEmptyListText();
        const SIZE expected = TextSize(font, text, DT_CENTER);
        const RECT hint = View().GetHintRect();
        EXPECT_EQ(hint.right - hint.left, expected.cx);
        EXPECT_EQ(hint.bottom - hint.top, expected.cy);
        if (!c.withRow)
            MaybeScreenshot("win-layout-empty-list");
    }
}

// Lines of the longest values, in a translation whose words are long too.
std::string RussianTexts()
{
    // Each line gives a string's number and its text. The numbered placeholders and the span marks
    // stay in the translation, so the values take part in the measured width.
    return "373=Загружено: <span style=10>%1%</span> из <span style=10>%2%</span>\n"
           "374=Осталось: <span style=10>%1%</span>\n"
           "364=Отдано: <span style=10>%1%</span>\n"
           "375=Пиры: <span style=10>%1%</span>  (<span style=10>%2%</span>)\n"
           "372=Скорость загрузки: <span style=10>%1%</span>\n"
           "366=Текущий рейтинг: <span style=10>%1%</span>\n"
           "365=Скорость отдачи: <span style=10>%1%</span>\n"
           "367=Сиды: <span style=10>%1%</span> (<span style=10>%2%</span>)\n"
           "386=дн.\n369=ч.\n"
           "286=Прослушивается порт %1%\n"
           "387=Узлов DHT: %1%\n";
}

// The longest values each line takes: four-digit sizes of the widest unit,
// rates with a limit, days and hours, five-digit swarms.
void FillWithLongestValues(TTorrentRowFacts& facts)
{
    // 1000 << 20 is 1,048,576,000 bytes or 1000 MiB. The count has four digits but is still below
    // 1024, from where a larger unit could take over with a shorter number. It also fits an int,
    // which the plain 1000 << 20 below relies on.
    const int64_t size = int64_t{1000} << 20;
    facts.totalDone = facts.totalWanted = facts.allTimeUpload = size;
    facts.downloadRateText = facts.uploadRateText = RateText(size, 1000 << 20);
    // 999 days and 23 hours, or 86,396,400 seconds: the most digits for both numbers, since 24
    // hours would make another day.
    facts.remainingText = FormatDuration(999 * 86400 + 23 * 3600, L"day(s)", L"hour(s)");
    facts.peersText = PeersText(9999, 99999, 0, 99999, 0);
    facts.seedsText = SeedsText(9999, 99999, 0);
    facts.shareRatio = 999.999;
}

// Opens the window anew for each language at its first-start size and checks that no detail line
// of the row and neither of two status bar parts is cut, even with the longest values.
TEST_F(LayoutFixture, AtTheFirstOpeningsWidthTheExpandedRowAndTheStatusBarShowTheirLongestValuesWhole)
{
    ForgetWindowRect();
    // The fixture's window was set to 760 by 560. It is dropped here, because this test needs the
    // width that Create chooses by itself.
    dialog.reset();
    Pump();
    // Fills the session's figures with wide values too, for the status bar parts measured below.
    source.session = {true, 65535, false, int64_t{1000} << 20, int64_t{1000} << 20, 1000 << 20, 1000 << 20, 99999};
    FillWithLongestValues(source.Add(1, L"Holiday photos"));
    TestFolder folder;
    WriteBytes(folder.File(L"rus.lng"), LanguageFileText("rus", RussianTexts()));
    ASSERT_TRUE(GetLanguageManager()->ReloadLanguages(folder.Path()));
    const TResourceLayout resource = ResourceLayout();
    for (const wchar_t* language : {L"", L"rus"}) {
        SCOPED_TRACE(language[0] ? "Russian" : "English");
        if (language[0])
            ASSERT_TRUE(GetLanguageManager()->SelectLanguage(language));
        else
            GetLanguageManager()->ClearLanguage();
        // Opened as at the first start: no saved rectangle.
        dialog = std::make_unique<CDlgTorrents>(source);
        ASSERT_NE(dialog->Create(nullptr), nullptr);
        ::ShowWindow(dialog->m_hWnd, SW_SHOWNOACTIVATE);
        Refresh();
        // Called directly, so that the bar shows the source's figures now, whatever its usual
        // rhythm of updates.
        dialog->UpdateStatusBar();
        Settle(dialog->m_hWnd);
        EXPECT_GE(WindowSize(dialog->m_hWnd).cx, resource.window.cx);
        CTorrentListView::TItem* row = View().GetItem(0);
        // The test has clicked nothing, so the only row must be selected by itself; the lines
        // below are measured in that state.
        ASSERT_TRUE(row->IsSelected());
        const RECT options = row->OptionRadio(0).GetRect();
        for (int i = 0; i < 8; ++i) {
            CTorrentListView::TLabel& label = row->DetailLabel(i);
            const RECT r = label.GetRect();
            // A line can fail in three ways, each checked on its own: its text is wider than its
            // rectangle, its runs were cut (a limit of -1 means they were not), or its rectangle
            // reaches under the options to its right.
            EXPECT_LE(label.GetTextWidth(), r.right - r.left) << "line " << i << ": " << testing::PrintToString(label.GetText());
            EXPECT_EQ(label.GetRunLimit(), -1) << "line " << i << " is cut";
            EXPECT_LE(r.right, options.left) << "line " << i << " reaches the options";
        }

        HWND bar = dialog->GetStatusBar();
        const HFONT font = reinterpret_cast<HFONT>(::SendMessageW(bar, WM_GETFONT, 0, 0));
        for (int part : {1, 2}) {
            // SB_GETTEXTW is given no buffer size, so the array has to be large enough for the
            // longest part.
            wchar_t text[256] = L"";
            ::SendMessageW(bar, SB_GETTEXTW, part, reinterpret_cast<LPARAM>(text));
            RECT r{};
            ::SendMessageW(bar, SB_GETRECT, part, reinterpret_cast<LPARAM>(&r));
            // The room for text is the part's width less an edge on both sides and 4 pixels: a
            // part of 150 with edges of 2 leaves 142. If the bar reports no font, the stock GUI
            // font is used to measure.
            EXPECT_LE(TextSize(font ? font : static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT)), text,
                               DT_SINGLELINE)
                              .cx,
                      r.right - r.left - 2 * ::GetSystemMetrics(SM_CXEDGE) - 4)
                << "status bar part " << part << ": " << testing::PrintToString(std::wstring(text));
        }
        MaybeScreenshot(language[0] ? "win-layout-status-bar-russian" : "win-layout-expanded-row");
        // Closed in each round, so that the next language gets a newly created window and not one
        // that was only retranslated.
        dialog.reset();
        Pump();
    }
}

// Selects a language while the window is open, then returns to the built-in texts, and checks the
// same controls both times. The way back matters as well: a text that is translated only once
// would stay German.
TEST_F(LayoutFixture, LocalizeTranslatesTheMenuBarTheSplitRowTextsAndTheClearFilterButton)
{
    source.Add(1, L"Holiday photos");
    Refresh();
    TestFolder folder;
    WriteBytes(folder.File(L"tst.lng"),
               LanguageFileText("tst", "1=&Datei\n32=E&xtras\n64=&Hilfe\n"
                                       "292=Die Dateien liegen in %1% (fertig).\n"
                                       "1048=Teilen f\xC3\xBCr %1% Stunden\n430=Filter leeren\n"));
    ASSERT_TRUE(GetLanguageManager()->ReloadLanguages(folder.Path()));
    // Reads the live menu at each call, so that both rounds see the texts of their own language;
    // the same holds for the button below.
    auto menuText = [this](int position) {
        wchar_t text[64] = L"";
        ::GetMenuStringW(::GetMenu(dialog->m_hWnd), position, text, 64, MF_BYPOSITION);
        return std::wstring(text);
    };
    auto buttonText = [this] {
        wchar_t text[64] = L"";
        ::GetDlgItemTextW(dialog->m_hWnd, IDC_MAIN_CLEAR_FILTER, text, 64);
        return std::wstring(text);
    };
    struct Case {
        const wchar_t* code;
        const wchar_t* menus[3];
        const wchar_t* note[2];
        const wchar_t* shareFor[2];
        const wchar_t* button;
    } cases[] = {
        {L"tst", {L"&Datei", L"E&xtras", L"&Hilfe"}, {L"Die Dateien liegen in ", L" (fertig)."},
         {L"Teilen f\u00FCr ", L" Stunden"}, L"Filter leeren"},
        {L"", {L"&File", L"&Tools", L"&Help"}, {L"The files are saved in ", L"."}, {L"Share this for ", L" hours"},
         L"Clear filter"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code[0] ? "translated" : "built in");
        if (c.code[0])
            ASSERT_TRUE(GetLanguageManager()->SelectLanguage(c.code));
        else
            GetLanguageManager()->ClearLanguage();
        Refresh();
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(menuText(i), c.menus[i]) << i;
        // The note is split at %1%: "Die Dateien liegen in %1% (fertig)." must give "Die Dateien
        // liegen in " and " (fertig).", with the spaces next to the placeholder kept.
        EXPECT_EQ(View().GetNoteFirstText(), c.note[0]);
        EXPECT_EQ(View().GetNoteSecondText(), c.note[1]);
        // Fetched again in each round, after Refresh, and not kept across it.
        CTorrentListView::TItem* row = View().GetItem(0);
        EXPECT_EQ(row->OptionLabel(2).GetText(), c.shareFor[0]);
        EXPECT_EQ(row->HoursUnitLabel().GetText(), c.shareFor[1]);
        EXPECT_EQ(buttonText(), c.button);
    }
}

// Walks the button through its states: hidden with no rows, hidden with rows and no filter, shown
// when the filter hides every row, hidden once a row matches. At the end a click on it has to
// empty the filter box and bring both rows back.
TEST_F(LayoutFixture, TheClearFilterButtonShowsCentredUnderTheNoMatchHintAndHidesWithARowOrNoRows)
{
    HWND button = dialog->GetDlgItem(IDC_MAIN_CLEAR_FILTER);
    ASSERT_NE(button, nullptr);
    Settle(dialog->m_hWnd);
    EXPECT_FALSE(::IsWindowVisible(button)) << "an empty list needs no clearing";

    source.Add(1, L"alpha");
    source.Add(2, L"beta");
    Refresh();
    EXPECT_FALSE(::IsWindowVisible(button));
    // The second filter goes from one empty result to another, so the button, already shown, must
    // stay visible and in place.
    for (const wchar_t* filter : {L"zzz", L"zzzz"}) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(filter)));
        ::SetDlgItemTextW(dialog->m_hWnd, IDC_MAIN_FILTER, filter);
        Settle(dialog->m_hWnd);
        ASSERT_TRUE(::IsWindowVisible(button));
        const RECT hint = View().GetHintRect();
        const RECT host = ChildRect(dialog->m_hWnd, Host());
        const RECT placed = ChildRect(dialog->m_hWnd, button);
        const int width = placed.right - placed.left;
        // The hint is in the host's coordinates and the button in the dialog's, so the host's
        // offset is added. A hint from 100 to 300, a button 90 wide and a host at 10 give 200 - 45
        // + 10 = 165.
        EXPECT_EQ(placed.left, (hint.left + hint.right) / 2 - width / 2 + host.left);
        EXPECT_EQ(placed.top, hint.bottom + 40 + host.top);
    }
    ::SetDlgItemTextW(dialog->m_hWnd, IDC_MAIN_FILTER, L"alp");
    Settle(dialog->m_hWnd);
    EXPECT_FALSE(::IsWindowVisible(button)) << "a row matches";

    ::SetDlgItemTextW(dialog->m_hWnd, IDC_MAIN_FILTER, L"zzz");
    Settle(dialog->m_hWnd);
    ASSERT_TRUE(::IsWindowVisible(button));
    ::SendMessageW(button, BM_CLICK, 0, 0);
    Settle(dialog->m_hWnd);
    // Starts as "?", so that an empty string after the call can only come from the filter box.
    wchar_t filter[16] = L"?";
    ::GetDlgItemTextW(dialog->m_hWnd, IDC_MAIN_FILTER, filter, 16);
    EXPECT_STREQ(filter, L"");
    EXPECT_EQ(View().GetVisibleItemCount(), 2);
    EXPECT_FALSE(::IsWindowVisible(button));
}

TEST_F(LayoutFixture, ASelectedRowStaysWhereItWasAndArrowKeysScrollTheSelectionIntoView)
{
    // Enough rows to need a scroll bar, which is asserted below; without one, neither part of the
    // test would scroll anything.
    for (unsigned id = 1; id <= 14; ++id)
        source.Add(id, L"torrent " + std::to_wstring(id));
    Refresh();
    ASSERT_TRUE(dialog->GetHost().IsScrollBarShown());
    RECT client;
    ::GetClientRect(Host(), &client);

    // A click on a row further down: the row stays under the mouse, though
    // the rows above it change height.
    dialog->GetHost().ScrollBy(400);
    Settle(dialog->m_hWnd);
    // Row 9 lies below the row selected before it and row 6 above it, so the height changes happen
    // once above the clicked row and once below it.
    for (int target : {7, 9, 6}) {
        SCOPED_TRACE("row " + std::to_string(target));
        const RECT before = RowOnScreen(target);
        // The row's top must be in view, since the click is sent 3 pixels below it.
        ASSERT_GE(before.top, 0);
        ASSERT_LT(before.top, client.bottom);
        const LPARAM at = MAKELPARAM(4, before.top + 3);
        ::SendMessageW(Host(), WM_MOUSEMOVE, 0, at);
        ::SendMessageW(Host(), WM_LBUTTONDOWN, MK_LBUTTON, at);
        ::SendMessageW(Host(), WM_LBUTTONUP, 0, at);
        Settle(dialog->m_hWnd);
        ASSERT_EQ(View().GetSelectedIndex(), target);
        EXPECT_EQ(RowOnScreen(target).top, before.top);
    }

    // The arrows walk the rows, around the ends; the selected row is always
    // on screen as a whole.
    const int count = View().GetItemCount();
    int expected = View().GetSelectedIndex();
    // With 14 rows this makes 28 steps, 17 down and 11 up. From row 6 the downs pass the last row
    // and end at 9, and the ups pass the first row and end at 12, so the selection wraps in both
    // directions.
    for (int step = 0; step < 2 * count; ++step) {
        const bool down = step < count + 3;
        ::SendMessageW(Host(), WM_KEYDOWN, down ? VK_DOWN : VK_UP, 0);
        Settle(dialog->m_hWnd);
        // Adding count - 1 is one step back without a negative remainder: up from row 0 gives (0 +
        // 13) % 14 = 13.
        expected = (expected + (down ? 1 : count - 1)) % count;
        ASSERT_EQ(View().GetSelectedIndex(), expected) << "step " << step;
        const RECT r = RowOnScreen(expected);
        EXPECT_GE(r.top, 0) << "step " << step;
        EXPECT_LE(r.bottom, client.bottom) << "step " << step;
    }
}

// Paints one row at a time into a bitmap of a single colour and expects every pixel outside the
// row's rectangle to keep that colour. The texts have marks above the capitals and letters that
// reach below the line, since these are the first to cross the top or bottom edge.
TEST_F(LayoutFixture, ARowPaintsOnlyInsideItsRectangle)
{
    TTorrentRowFacts& job = source.Add(1, L"\u0401\u00C5 Holiday photos gjpq");
    FillWithLongestValues(job);
    job.stateText = L"\u0401 downloading";
    job.progressText = L"\u0401\u00C5 of gjpq";
    source.Add(2, L"second");
    Refresh();
    RECT client;
    ::GetClientRect(Host(), &client);
    for (int i : {0, 1}) {
        SCOPED_TRACE(i == 0 ? "selected row" : "row");
        const RECT rect = RowOnScreen(i);
        // A new bitmap for each row, so that what the first row painted inside its own rectangle
        // does not count against the second.
        toolkit_test::Dib32 target(client.right, client.bottom, RGB(0, 0, 200));
        View().GetItem(i)->Paint(target.dc());
        for (int y = 0; y < client.bottom; ++y) {
            for (int x = 0; x < client.right; ++x) {
                const POINT p{x, y};
                // PtInRect leaves out the right and bottom edges, so a pixel at rect.bottom
                // already counts as outside. The assertion ends the test at the first wrong pixel
                // instead of reporting thousands.
                if (!::PtInRect(&rect, p)) {
                    ASSERT_EQ(target.At(x, y), RGB(0, 0, 200)) << x << "," << y;
                }
            }
        }
    }
}

} // namespace
