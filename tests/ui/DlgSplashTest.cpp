// The browser host's decisions and the splash window over a fake HTML view
// (this platform's browser control cannot render), and the real control's
// failure path: no splash window, nothing left behind.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>
#include <windows.h>

#include "core/InfoHash.h"
#include "core/InternetShortcut.h"
#include "core/RegistrySettings.h"
#include "ui/DHTMLControl.h"
#include "ui/DlgSplash.h"
#include "ui/WebBrowserView.h"
#include "BoxDriver.h"
#include "PumpWindowMessages.h"

namespace {

// Copies each wide character into one byte, which keeps ASCII text readable. The addresses in the
// tables are ASCII, so failure messages can print them through a narrow stream.
std::string Narrow(const std::wstring& text)
{
    return std::string(text.begin(), text.end());
}

TEST(BrowserHostTest, OnlyThePageAndAboutBlankLoadInsideWebLinksGoToTheBrowserTheRestIsCancelled)
{
    using N = CDHTMLControlImpl::Navigation;
    const std::wstring page = L"C:\\data\\0123\\before.html";
    const struct {
        const wchar_t* url;
        N choice;
    } cases[] = {
        {L"C:\\data\\0123\\before.html", N::inside},
        {L"c:\\DATA\\0123\\Before.html", N::inside},
        {L"file:///C:/data/0123/before.html", N::inside},
        {L"about:blank", N::inside},
        {L"ABOUT:BLANK", N::inside},
        {L"http://127.0.0.1/page", N::browser},
        {L"HTTPS://127.0.0.1:8443/a?b=c", N::browser},
        {L"http://", N::cancel},
        {L"http:///etc", N::cancel},
        {L"http://127.0.0.1/a b", N::cancel},
        {L"http://127.0.0.1/\"a", N::cancel},
        {L"file:///C:/data/0123/other.html", N::cancel},
        {L"file:///C:/windows/system32/calc.exe", N::cancel},
        {L"C:\\data\\0123\\other.html", N::cancel},
        {L"\\\\127.0.0.1\\share\\x.html", N::cancel},
        {L"javascript:alert(1)", N::cancel},
        {L"mailto:someone@127.0.0.1", N::cancel},
        {L"ftp://127.0.0.1/x", N::cancel},
        {L"ms-settings:network", N::cancel},
        {L"about:config", N::cancel},
        {L"", N::cancel},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CDHTMLControlImpl::ChooseNavigation(c.url, page), c.choice) << Narrow(c.url);
    // A null address is an allowed argument and is answered with cancel.
    EXPECT_EQ(CDHTMLControlImpl::ChooseNavigation(nullptr, page), N::cancel);
    // The same path loads inside in the table above. With an empty page there is nothing for it to
    // match, so the choice depends on the page being known first.
    EXPECT_EQ(CDHTMLControlImpl::ChooseNavigation(L"C:\\data\\0123\\before.html", L""), N::cancel)
        << "no page navigated to yet";
}

// The facts of an element are given in order: whether there is one, whether it carries the
// internal mark, the mark's text, whether that text could be read, and the id. The return value
// tells whether the ordinary menu may show; the output is the command to post, 0 for none.
TEST(BrowserHostTest, InternalElementsPostOnlyTheOwnersIdsAndLoseTheirMenu)
{
    // IDOK is 1 and IDCANCEL is 2, so the id text "2" becomes IDCANCEL. The text "1057" is a
    // number too, but it is not in this list and gives 0, with the menu still withheld.
    const std::vector<UINT> allowed = {IDOK, IDCANCEL};
    const struct {
        const char* name;
        HtmlElementFacts element;
        bool menu;
        UINT command;
    } cases[] = {
        {"no element", {false}, false, 0},
        {"ordinary text", {true, false}, true, 0},
        {"internal false", {true, true, L"false", true, L"2"}, true, 0},
        {"internal 0", {true, true, L"0", true, L"2"}, true, 0},
        {"internal true, id 2", {true, true, L"true", true, L"2"}, false, IDCANCEL},
        {"internal TRUE, id 1", {true, true, L"TRUE", true, L"1"}, false, IDOK},
        {"internal -1, id 1", {true, true, L"-1", true, L"1"}, false, IDOK},
        {"not a boolean counts as true", {true, true, L"yes", true, L"2"}, false, IDCANCEL},
        {"unreadable counts as true", {true, true, L"", false, L"1"}, false, IDOK},
        {"an id the window does not define", {true, true, L"true", true, L"1057"}, false, 0},
        {"an id that is no number", {true, true, L"true", true, L"ok"}, false, 0},
        {"a negative id", {true, true, L"true", true, L"-2"}, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // 99 is expected by no case, so a call that leaves the output unwritten fails even where 0
        // is the right answer.
        UINT command = 99;
        EXPECT_EQ(CDHTMLControlImpl::ChooseContextMenu(c.element, allowed, command), c.menu);
        EXPECT_EQ(command, c.command);
    }
}

// Records what the host asks and lets the test fire the view's events.
class FakeHtmlView final : public IHtmlView {
public:
    // The newest view alive. The factory hands each view over as a unique_ptr, so this pointer is
    // how a test reaches it without owning it; null means that no view exists.
    static inline FakeHtmlView* last = nullptr;
    // What the next read of the page's first element returns. Both values are static, so a test
    // can set them before a view exists or change them while one is open; SetUp puts them back for
    // each test.
    static inline std::wstring firstElementHtml;
    static inline HRESULT firstElementResult = S_OK;

    FakeHtmlView() { last = this; }
    ~FakeHtmlView() override
    {
        // An older view may be destroyed after a newer one was made. Only the view that is still
        // the newest clears the pointer.
        if (last == this)
            last = nullptr;
    }
    HRESULT Create(HWND parent, const RECT&, IHtmlViewEvents* e) override
    {
        this->parent = parent;
        events = e;
        return S_OK;
    }
    HRESULT Navigate(const wchar_t* url) override
    {
        navigations.push_back(url);
        return S_OK;
    }
    // Fills the output only for S_OK. With any other result the caller's string stays as it was.
    HRESULT GetFirstElementHtml(std::wstring& html) override
    {
        if (firstElementResult == S_OK)
            html = firstElementHtml;
        return firstElementResult;
    }
    void SetRect(const RECT&) override {}
    void Focus() override {}
    void Destroy() override
    {
        // Once the host has let go of the view, no event may reach it through the old pointer.
        events = nullptr;
        ++destroyed;
    }

    HWND parent = nullptr;
    IHtmlViewEvents* events = nullptr;
    std::vector<std::wstring> navigations;
    int destroyed = 0;
};

// Gives each test a torrent folder with two real page files and a shortcut that names them, and
// has the browser host make fake views. Tests then construct the splash, fire view events through
// Complete, and read back what the splash left in the shortcut.
class SplashTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The factory must be in place before the first splash is constructed, because the view is
        // made during that construction.
        CDHTMLControlImpl::SetViewFactory([] { return std::make_unique<FakeHtmlView>(); });
        // The comment in the page holds a bencoded dictionary: the 6-letter key height with the
        // integer 480, then the 5-letter key width with 640.
        FakeHtmlView::firstElementHtml = L"<!--d6:heighti480e5:widthi640ee-->";
        FakeHtmlView::firstElementResult = S_OK;
        static int counter = 0;
        // sha1_hash reads 20 bytes from the pointer, so the text is padded with dashes and then
        // cut to 20. With a four-digit process id, "splash-test-1234-1" has 18 characters and two
        // dashes fill it up.
        hash = lt::sha1_hash(("splash-test-" + std::to_string(::GetCurrentProcessId()) + "-" +
                              std::to_string(++counter) + "--------").substr(0, 20).c_str());
        folder = GetSettings()->GetDataFolder() + TorrentHashText(hash) + L"\\";
        ::CreateDirectoryW(GetSettings()->GetDataFolder().c_str(), nullptr);
        ::CreateDirectoryW(folder.c_str(), nullptr);
        before = folder + L"before.html";
        after = folder + L"after.html";
        // Both pages must exist on disk, since a splash whose page file is missing closes its
        // window during creation.
        for (const std::wstring& page : {before, after}) {
            std::ofstream out(page.c_str(), std::ios::binary);
            out << "<!--d6:heighti480e5:widthi640ee--><html><body>page</body></html>";
        }
        // The first entry is the page shown before the download, read back as url; the second is
        // the page shown after it, read back as urlPost.
        WriteInternetShortcut({before, after}, CDlgSplash::ShortcutPath(hash));
    }
    void TearDown() override
    {
        // Without this, later tests would still get fake views from the factory.
        CDHTMLControlImpl::SetViewFactory(nullptr);
        // The files go first because RemoveDirectoryW removes only an empty folder.
        for (const std::wstring& file : {before, after, CDlgSplash::ShortcutPath(hash)})
            ::DeleteFileW(file.c_str());
        ::RemoveDirectoryW(folder.c_str());
        Pump();
    }
    // Reads the shortcut file again at each call, so a check sees what the splash has just
    // written.
    InternetShortcut Stored() { return ReadInternetShortcut(CDlgSplash::ShortcutPath(hash)); }
    // Needs a living view whose Create has run, because the event goes through the sink stored
    // there.
    static void Complete(const wchar_t* url) { FakeHtmlView::last->events->OnDocumentComplete(nullptr, url); }

    lt::sha1_hash hash;
    std::wstring folder, before, after;
};

// Follows one splash from hidden window to closed window, then shows that the before page is used
// up while the after page still works by itself.
TEST_F(SplashTest, ThePageShowsOnceSizedToItsRecordAndCentredAfterItCompleted)
{
    // Held by pointer so that the object can outlive its window and be released at a chosen point.
    // The second argument true selects the before-download page.
    auto splash = std::make_unique<CDlgSplash>(hash, true);
    const HWND window = splash->GetWindow();
    ASSERT_TRUE(::IsWindow(window));
    EXPECT_FALSE(::IsWindowVisible(window)) << "hidden until the page completes";
    ASSERT_NE(FakeHtmlView::last, nullptr);
    // The empty page is navigated to first, so two completions follow and only the second one
    // counts.
    EXPECT_EQ(FakeHtmlView::last->navigations, (std::vector<std::wstring>{L"about:blank", before}));
    EXPECT_EQ(Stored().url, L"") << "the before-download page is consumed";
    EXPECT_EQ(Stored().urlPost, after);

    Complete(L"about:blank");
    EXPECT_FALSE(::IsWindowVisible(window)) << "the empty page that comes first is not the page";
    FakeHtmlView::last->events->OnTitleChange(L"Welcome");
    Complete(before.c_str());
    EXPECT_TRUE(::IsWindowVisible(window));
    EXPECT_EQ(WindowText(window), L"Welcome");
    RECT host{};
    ::GetClientRect(splash->GetBrowser().m_hWnd, &host);
    // The record's 640 by 480 is the client area of the browser host, not the size of the outer
    // window.
    EXPECT_EQ(host.right, 640);
    EXPECT_EQ(host.bottom, 480);
    RECT outer{};
    ::GetWindowRect(window, &outer);
    POINT cursor{};
    ::GetCursorPos(&cursor);
    MONITORINFO monitor{sizeof(monitor)};
    ::GetMonitorInfoW(::MonitorFromPoint(cursor, MONITOR_DEFAULTTOPRIMARY), &monitor);
    const RECT& work = monitor.rcWork;
    // On a work area smaller than the window centring cannot be expected, so it is checked only
    // where the window fits.
    if (outer.right - outer.left <= work.right - work.left && outer.bottom - outer.top <= work.bottom - work.top) {
        // Sums of opposite edges are twice the centre, which avoids halves: a limit of 2 here
        // allows the centres to be one pixel apart.
        EXPECT_LE(abs((outer.left + outer.right) - (work.left + work.right)), 2);
        EXPECT_LE(abs((outer.top + outer.bottom) - (work.top + work.bottom)), 2);
    }
    // The OK button moved with the page area: it stays in the window.
    RECT ok{};
    ::GetWindowRect(::GetDlgItem(window, IDOK), &ok);
    EXPECT_LE(ok.right, outer.right);
    EXPECT_LE(ok.bottom, outer.bottom);

    // An internal element with id 2 closes it; the object stays until released.
    HtmlElementFacts close{true, true, L"true", true, L"2"};
    // False withholds the ordinary menu. The close command is posted, not sent, so the window goes
    // only in the Pump that follows.
    EXPECT_FALSE(FakeHtmlView::last->events->OnContextMenu(close));
    Pump();
    EXPECT_FALSE(::IsWindow(window));
    splash.reset();

    // A second construction finds the key empty: no window.
    CDlgSplash again(hash, true);
    EXPECT_EQ(again.GetWindow(), nullptr);
    // The after-download page is its own key; a page smaller than the
    // window's template makes the window smaller.
    CDlgSplash post(hash, false);
    EXPECT_TRUE(::IsWindow(post.GetWindow()));
    EXPECT_EQ(Stored().urlPost, L"");
    // Set after the window was made, so the size that follows proves that the record is read when
    // the page completes.
    FakeHtmlView::firstElementHtml = L"<!--d6:heighti100e5:widthi200ee-->";
    Complete(after.c_str());
    ::GetClientRect(post.GetBrowser().m_hWnd, &host);
    EXPECT_EQ(host.right, 200);
    EXPECT_EQ(host.bottom, 100);
}

TEST_F(SplashTest, LinksOfThePageOpenOnlyWebAddressesInTheBrowser)
{
    CDlgSplash splash(hash, true);
    ASSERT_TRUE(::IsWindow(splash.GetWindow()));
    std::vector<std::wstring> opened;
    // Collects the addresses in place of starting a browser.
    splash.GetBrowser().SetUrlOpener([&](const wchar_t* url) { opened.push_back(url); });
    IHtmlViewEvents* events = FakeHtmlView::last->events;
    // The return value means "cancel the navigation": false lets the page load, true stops it
    // whether or not the address is then opened elsewhere.
    EXPECT_FALSE(events->OnBeforeNavigate(before.c_str())) << "the page itself loads inside";
    EXPECT_TRUE(events->OnBeforeNavigate(L"http://127.0.0.1/offer"));
    EXPECT_TRUE(events->OnBeforeNavigate(L"javascript:alert(1)"));
    EXPECT_TRUE(events->OnBeforeNavigate(L"file:///C:/windows/win.ini"));
    EXPECT_TRUE(events->OnBeforeNavigate(L"ms-settings:network"));
    EXPECT_EQ(opened, std::vector<std::wstring>{L"http://127.0.0.1/offer"});
    HtmlElementFacts other{true, true, L"true", true, L"1057"};
    // The menu is withheld although no command fits. The Pump would deliver a close command if one
    // had been posted.
    EXPECT_FALSE(events->OnContextMenu(other));
    Pump();
    EXPECT_TRUE(::IsWindow(splash.GetWindow())) << "an id the window does not define is not posted";
}

// The result is the record's page size plus the frame, which is the window less the host: 640 + 10
// = 650 and 480 + 70 = 550. A missing key keeps the host's own measure, so width alone gives 290 =
// 220 + 70. Where reading the record stops early, the bare host size 450 by 220 comes back.
TEST_F(SplashTest, SizeRecordsDecideThePageAreaOrLeaveTheWindowAsItIs)
{
    const RECT host{0, 0, 450, 220};
    const RECT window{100, 100, 100 + 460, 100 + 290}; // frame: 10 wide, 70 high
    const struct {
        const char* name;
        const wchar_t* record;
        bool sized;
        SIZE size;
    } cases[] = {
        {"both", L"d6:heighti480e5:widthi640ee", true, {650, 550}},
        {"only width", L"d5:widthi640ee", true, {650, 290}},
        {"only height", L"d6:heighti300ee", true, {460, 370}},
        {"not bencoding: an empty dictionary", L"hello", true, {460, 290}},
        {"not a dictionary: nothing added", L"i5e", true, {450, 220}},
        {"a width of the wrong type stops before the height", L"d6:heighti300e5:width3:abce", true, {450, 220}},
        {"no record", L"", false, {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SIZE size{};
        EXPECT_EQ(CDlgSplash::SizeForRecord(c.record, host, window, size), c.sized);
        // When no size results, the output is not looked at.
        if (c.sized) {
            EXPECT_EQ(size.cx, c.size.cx);
            EXPECT_EQ(size.cy, c.size.cy);
        }
    }
}

TEST_F(SplashTest, RefusedMissingAndNeverCompletedPagesLeaveNoWindow)
{
    // A path outside the torrent's folder is never shown, and not kept.
    WriteInternetShortcut({L"C:\\windows\\help.htm", after}, CDlgSplash::ShortcutPath(hash));
    {
        CDlgSplash outside(hash, true);
        EXPECT_EQ(outside.GetWindow(), nullptr);
        // Relies on earlier views having cleared the pointer when they were destroyed.
        EXPECT_EQ(FakeHtmlView::last, nullptr) << "no view was even made";
        EXPECT_EQ(Stored().url, L"");
        EXPECT_EQ(Stored().urlPost, after);
    }
    // A page that is gone: the window closes itself during creation.
    ::DeleteFileW(after.c_str());
    {
        // The entry is removed from the shortcut although the page could not be shown, so it is
        // not tried again.
        CDlgSplash missing(hash, false);
        EXPECT_FALSE(::IsWindow(missing.GetWindow()));
        EXPECT_EQ(Stored().urlPost, L"");
    }
    // A page that never completes: its timer closes the hidden window.
    {
        std::ofstream out(after.c_str(), std::ios::binary);
        out << "<html></html>";
    }
    // The entries were used up by the two windows above and must be written again. No completion
    // is fired, so this window stays hidden until the timer message, which is sent directly to
    // avoid the wait.
    WriteInternetShortcut({before, L""}, CDlgSplash::ShortcutPath(hash));
    CDlgSplash stuck(hash, true);
    const HWND window = stuck.GetWindow();
    ASSERT_TRUE(::IsWindow(window));
    ::SendMessageW(window, WM_TIMER, CDlgSplash::kTimer, 0);
    EXPECT_FALSE(::IsWindow(window));
}

TEST_F(SplashTest, TheRealControlFailingGivesNoSplashAndNoCrash)
{
    // Undoes the factory set in SetUp for this test.
    CDHTMLControlImpl::SetViewFactory(nullptr); // the platform's web-browser control
    HWND parent = ::CreateWindowExW(0, L"STATIC", L"host parent", WS_POPUP, 0, 0, 300, 200, nullptr, nullptr,
                                    nullptr, nullptr);
    {
        CDHTMLControlImpl host;
        ASSERT_NE(host.Create(parent, RECT{0, 0, 300, 200}, L"about:blank", CDlgSplash::kBrowserId), nullptr)
            << "the host window exists with or without a control";
        // Whether the control can be made depends on the platform. Where it cannot, the host keeps
        // the first failure, returns it from later calls and leaves the caller's text alone.
        if (FAILED(host.GetViewResult())) {
            EXPECT_EQ(host.Navigate(before.c_str()), host.GetViewResult());
            std::wstring text = L"untouched";
            EXPECT_EQ(host.GetPageSizeText(text), host.GetViewResult());
            EXPECT_EQ(text, L"untouched");
        }
        // The null check holds both with and without a control.
        EXPECT_EQ(host.Navigate(nullptr), E_INVALIDARG);
    }
    ::DestroyWindow(parent);

    CDlgSplash splash(hash, true);
    Pump();
    const HWND window = splash.GetWindow();
    // Either outcome is accepted here: the window is already gone, or it is still waiting, hidden,
    // for the page.
    EXPECT_TRUE(!::IsWindow(window) || !::IsWindowVisible(window)) << "nothing shows without a rendered page";
    EXPECT_EQ(Stored().url, L"") << "tried once";
    if (::IsWindow(window)) // a control that loads but never completes: closed by its timer
        ::SendMessageW(window, WM_TIMER, CDlgSplash::kTimer, 0);
    EXPECT_FALSE(::IsWindow(window));
}

} // namespace
