// The banners drawn from their resource pictures, the main window's banner
// and web links, and the About dialog driven from a helper thread.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>
#include <windows.h>

#include "core/MakerAddresses.h"
#include "core/RegistrySettings.h"
#include "platform/AppModule.h"
#include "resources/resource.h"
#include "ui/BannerCtrl.h"
#include "ui/DlgAbout.h"
#include "ui/DlgTorrents.h"
#include "ui/MainBannerCtrl.h"
#include "DialogDriver.h"
#include "FakeJobSource.h"
#include "PumpWindowMessages.h"

namespace {

// A banner drawn into a memory bitmap; its pixels read back.
class Canvas {
public:
    Canvas(CBannerCtrlImpl& banner, int width, int height)
    {
        HDC screen = ::GetDC(nullptr);
        m_dc = ::CreateCompatibleDC(screen);
        // The bitmap is made compatible with the screen DC, not with m_dc: a new memory DC holds a
        // one-pixel monochrome bitmap, and a bitmap matched to that would lose the colours that At
        // reads back.
        m_bitmap = ::CreateCompatibleBitmap(screen, width, height);
        ::ReleaseDC(nullptr, screen);
        // The DC's first bitmap is kept because a bitmap cannot be deleted while it is selected;
        // the destructor selects this one back before it deletes m_bitmap.
        m_old = ::SelectObject(m_dc, m_bitmap);
        banner.PaintTo(m_dc, RECT{0, 0, width, height});
    }
    ~Canvas()
    {
        ::SelectObject(m_dc, m_old);
        ::DeleteObject(m_bitmap);
        ::DeleteDC(m_dc);
    }
    // A point outside the bitmap gives CLR_INVALID, which differs from white and so adds nothing
    // in WhiteIn.
    COLORREF At(int x, int y) const { return ::GetPixel(m_dc, x, y); }
    // How many pixels of a row are white.
    int WhiteIn(int y, int from, int to) const
    {
        // The range is half open: WhiteIn(10, 400, 600) reads columns 400 to 599, the last ones of
        // a 600-pixel canvas. Only exact white counts, so the blended edge pixels of smoothed text
        // are left out.
        int count = 0;
        for (int x = from; x < to; ++x)
            count += At(x, y) == RGB(255, 255, 255);
        return count;
    }

private:
    HDC m_dc;
    HBITMAP m_bitmap;
    HGDIOBJ m_old;
};

// A plain parent with a static 1046 for a banner to take over.
class BannerHost {
public:
    BannerHost()
    {
        m_parent = ::CreateWindowExW(0, L"STATIC", L"banner test", WS_POPUP, 0, 0, 700, 100, nullptr, nullptr,
                                     nullptr, nullptr);
        // For a child window the menu argument carries the control id. The style leaves out
        // SS_NOTIFY, so finding it after Attach shows that the banner added it.
        m_control = ::CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | SS_BLACKRECT, 0, 0, 600, 25,
                                      m_parent, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(1046)), nullptr,
                                      nullptr);
    }
    // Destroying the parent destroys the control too. A banner declared after its host goes first,
    // while its window still exists.
    ~BannerHost() { ::DestroyWindow(m_parent); }
    HWND Control() const { return m_control; }

private:
    HWND m_parent;
    HWND m_control;
};

// Compares channel by channel. The BYTE values are promoted to int before the subtraction, so a
// negative difference reaches abs intact.
bool Near(COLORREF a, COLORREF b, int tolerance)
{
    return abs(GetRValue(a) - GetRValue(b)) <= tolerance && abs(GetGValue(a) - GetGValue(b)) <= tolerance &&
           abs(GetBValue(a) - GetBValue(b)) <= tolerance;
}

TEST(BannerTest, PicturesSitLeftStretchedAndRightTheOuterOnesOnePixelTaller)
{
    // The arguments l and r are the widths of the outer pictures. At width 600 the right one
    // starts at 600 - 122 = 478 and the middle fills 277 to 478. At 399 = 277 + 122 the middle is
    // empty. At 300 the right one starts at 300 - 134 = 166, over the left one, and the middle
    // comes out inverted, from 277 to 166.
    const struct {
        const char* name;
        int width, height, l, r;
        RECT left, middle, right;
    } cases[] = {
        {"wide: the middle stretches", 600, 25, 277, 122, {0, 0, 277, 26}, {277, 0, 478, 25}, {478, 0, 600, 26}},
        {"exactly both", 399, 25, 277, 122, {0, 0, 277, 26}, {277, 0, 277, 25}, {277, 0, 399, 26}},
        {"narrow: the right covers the left", 300, 42, 277, 134, {0, 0, 277, 43}, {277, 0, 166, 42},
         {166, 0, 300, 43}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RECT out[3];
        CBannerCtrlImpl::LayOut(c.width, c.height, c.l, c.r, out);
        // EqualRect compares the four coordinates as they are, so the inverted middle of the
        // narrow case must match exactly and not merely count as empty.
        EXPECT_TRUE(::EqualRect(&out[0], &c.left));
        EXPECT_TRUE(::EqualRect(&out[1], &c.middle));
        EXPECT_TRUE(::EqualRect(&out[2], &c.right));
    }
}

TEST(BannerTest, BothBannersLoadTheirPicturesAndDrawThemWithTheHandCursor)
{
    BannerHost host;
    CMainBannerCtrl main;
    ASSERT_TRUE(main.Attach(host.Control()));
    EXPECT_TRUE(main.HasAllPictures()) << "pictures 223-225 (BMP) load";
    EXPECT_TRUE(::GetWindowLongPtrW(host.Control(), GWL_STYLE) & SS_NOTIFY) << "clicks reach the dialog";
    {
        Canvas canvas(main, 600, 25);
        EXPECT_TRUE(Near(canvas.At(2, 12), RGB(0x3D, 0x7B, 0xD9), 8)) << "the left picture's accent stripe";
        const COLORREF middle = canvas.At(400, 12);
        EXPECT_NE(middle, ::GetSysColor(COLOR_WINDOWTEXT)) << "the middle picture covers the fill";
        EXPECT_TRUE(Near(middle, canvas.At(300, 12), 2)) << "one column stretched across";
        EXPECT_EQ(canvas.WhiteIn(10, 400, 600), 0) << "the main banner draws no text";
    }

    ::SendMessageW(host.Control(), WM_SETCURSOR, reinterpret_cast<WPARAM>(host.Control()),
                   MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    // The message was sent, not posted, so its handler has already run. Comparing handles works
    // because LoadCursorW returns the same shared handle for a system cursor on each call.
    EXPECT_EQ(::GetCursor(), ::LoadCursorW(nullptr, IDC_HAND));

    // The about banner needs a control of its own, since main is still attached to the first one.
    BannerHost aboutHost;
    {
        // The inner block destroys this banner before the cursor check below, so that check also
        // covers what its destructor releases.
        CBannerCtrl about;
        about.SetCopyright(kCopyrightText);
        ASSERT_TRUE(about.Attach(aboutHost.Control()));
        EXPECT_TRUE(about.HasAllPictures()) << "pictures 220-222 (BMP and JPEG) load";
        EXPECT_EQ(about.GetText(), std::wstring(L"Version 2.0.120\r\n") + kCopyrightText);
        Canvas canvas(about, 600, 42);
        // Rows 14 and 27 each cross one of the two lines of GetText; columns 380 to 591 are near
        // the right edge, where the text should end.
        EXPECT_GT(canvas.WhiteIn(14, 380, 592), 0) << "the version line, right-aligned";
        EXPECT_GT(canvas.WhiteIn(27, 380, 592), 0) << "the copyright line under it";
    }
    // The banners used the shared system cursor: it is still there for everyone.
    ICONINFO info{};
    // GetIconInfo fails for a destroyed cursor. On success it hands over copies of the bitmaps,
    // which the caller must delete; the colour one is null for a monochrome cursor.
    ASSERT_TRUE(::GetIconInfo(::LoadCursorW(nullptr, IDC_HAND), &info));
    if (info.hbmMask)
        ::DeleteObject(info.hbmMask);
    if (info.hbmColor)
        ::DeleteObject(info.hbmColor);
}

TEST(BannerTest, AMissingOrEmptyResourceIsAFailure)
{
    const void* data = nullptr;
    DWORD size = 0;
    HMODULE module = platform::AppModule().GetResourceInstance();
    // The resource exists, so the missing size pointer alone must cause E_POINTER.
    EXPECT_EQ(CBannerCtrlImpl::LoadResourceData(module, MAKEINTRESOURCEW(IDR_MAIN_BANNER_LEFT), L"#23", &data, nullptr),
              E_POINTER);
    EXPECT_EQ(CBannerCtrlImpl::LoadResourceData(module, MAKEINTRESOURCEW(IDR_MAIN_BANNER_LEFT), L"#23", &data, &size),
              S_OK);
    EXPECT_GT(size, 0u);
    ::SetLastError(0);
    // The last error was cleared just before, so the call must report failure without help from a
    // code left by an earlier call.
    EXPECT_TRUE(FAILED(CBannerCtrlImpl::LoadResourceData(module, MAKEINTRESOURCEW(9999), L"#23", &data, &size)));
    platform::CComPtr<IPicture> picture;
    EXPECT_TRUE(FAILED(CBannerCtrlImpl::LoadPicture(9999, picture)));
    EXPECT_FALSE(picture);
}

TEST(MainWindowBannerTest, TheMainWindowsBannerAndItsWebLinks)
{
    GetSettings()->SetBool(L"View", L"ShowExitNotice", false);
    FakeJobSource source;
    auto dialog = std::make_unique<CDlgTorrents>(source);
    std::vector<std::wstring> opened;
    // The replacement opener records addresses and starts no browser. It holds a reference to
    // opened, which is declared after the dialog and would be destroyed first if the test did not
    // reset the dialog itself.
    dialog->SetWebOpener([&](const std::wstring& address) { opened.push_back(address); });
    ASSERT_NE(dialog->Create(nullptr), nullptr);
    EXPECT_EQ(dialog->GetBanner().m_hWnd, ::GetDlgItem(dialog->m_hWnd, IDC_MAIN_BANNER));
    EXPECT_TRUE(dialog->GetBanner().HasAllPictures());

    const std::pair<UINT, const wchar_t*> links[] = {
        {ID_HELP_ON_WEB, kHomePageAddress}, {ID_HELP_TERMS, kTermsAddress}, {ID_TOOLS_WEB_SITE, kWebSiteAddress}};
    for (const auto& [command, address] : links)
        ::SendMessageW(dialog->m_hWnd, WM_COMMAND, MAKEWPARAM(command, 0), 0);
    ::SendMessageW(dialog->m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_MAIN_BANNER, STN_CLICKED),
                   reinterpret_cast<LPARAM>(dialog->GetBanner().m_hWnd));
    // The banner click comes last, so a page opened by it would make the count four. The assertion
    // also keeps the loop below from indexing past the end.
    ASSERT_EQ(opened.size(), 3u) << "the banner click opens nothing";
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(opened[i], links[i].second);
    EXPECT_EQ(std::wstring(kTermsAddress), std::wstring(kWebSiteAddress) + L"terms/");
    // Destroys the dialog while source and opened still exist, before the remaining messages are
    // pumped.
    dialog.reset();
    Pump();
}

TEST(AboutDialogTest, ShowsTheVersionCopyrightLinksAndLegalTextInSmallType)
{
    struct Seen {
        std::wstring caption, version, copyright, home, forum, legal, legalFace;
        HFONT legalFont = nullptr;
        bool bannerPictures = false;
    };
    std::vector<Seen> seen;
    // Two separate dialogs are shown so that their font handles can be compared at the end.
    for (int round = 0; round < 2; ++round) {
        CDlgAbout dialog;
        Seen s;
        // The driver must exist before DoModal, which blocks this thread. Its callback runs on the
        // helper thread, and the text and font requests it sends are answered by the modal loop
        // here.
        DialogDriver driver(L"About Corvane", [&](HWND window) {
            s.caption = WindowText(window);
            s.version = WindowText(::GetDlgItem(window, IDC_ABOUT_VERSION));
            s.copyright = WindowText(::GetDlgItem(window, IDC_ABOUT_COPYRIGHT));
            s.home = WindowText(::GetDlgItem(window, IDC_ABOUT_HOME_PAGE));
            s.forum = WindowText(::GetDlgItem(window, IDC_ABOUT_FORUM));
            s.legal = WindowText(::GetDlgItem(window, IDC_ABOUT_LEGAL));
            s.legalFont = reinterpret_cast<HFONT>(::SendMessageW(::GetDlgItem(window, IDC_ABOUT_LEGAL), WM_GETFONT, 0, 0));
            LOGFONTW font{};
            if (s.legalFont && ::GetObjectW(s.legalFont, sizeof(font), &font))
                s.legalFace = font.lfFaceName;
            s.bannerPictures = dialog.GetBanner().HasAllPictures();
            ::PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        });
        EXPECT_EQ(dialog.DoModal(nullptr), IDOK);
        // The helper writes to s and to found, so both are read only after it has ended.
        driver.Join();
        // Must follow Join, because the helper can post WM_QUIT until it ends. One left in the
        // queue would end the next modal loop at once.
        DrainQuit();
        ASSERT_TRUE(driver.found);
        EXPECT_EQ(dialog.GetHomePageLink().GetHyperLink(), kHomePageAddress);
        EXPECT_EQ(dialog.GetForumLink().GetHyperLink(), kForumAddress);
        seen.push_back(s);
    }
    const Seen& s = seen[0];
    EXPECT_EQ(s.caption, L"About Corvane");
    EXPECT_EQ(s.version, L"Version 2.0.120");
    EXPECT_EQ(s.copyright, kCopyrightText);
    // The ampersand marking the access key stays in the window text.
    EXPECT_EQ(s.home, std::wstring(L"&Home page: ") + kHomePageAddress) << "the label without its tags";
    EXPECT_EQ(s.forum, std::wstring(L"&Forum: ") + kForumAddress);
    EXPECT_NE(s.legal.find(L"copyright law"), std::wstring::npos);
    EXPECT_EQ(s.legalFace, L"Arial");
    EXPECT_TRUE(s.bannerPictures);
    // Equal handles mean that the second dialog got the font the first one used.
    EXPECT_EQ(seen[1].legalFont, s.legalFont) << "the 7-point font is made once";
}

} // namespace
