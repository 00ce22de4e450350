/*
 * Fills the About dialog in two passes and translates it again in place. OnInitDialog runs
 * ExchangeData first to take over the link and banner controls, so the addresses and labels set
 * afterwards go to subclassed windows; the second pass writes the version and legal texts.
 * Localize rebuilds the translated strings and goes through the same ExchangeData, where
 * m_attached keeps the controls from being taken over twice.
 */
#include "ui/DlgAbout.h"

#include <shellapi.h>

#include "core/Application.h"
#include "core/LanguageManager.h"
#include "core/MakerAddresses.h"
#include "core/PlaceholderFormat.h"

LRESULT CDlgAbout::OnInitDialog(UINT, WPARAM, LPARAM, BOOL& handled)
{
    m_copyright = kCopyrightText;
    m_banner.SetCopyright(m_copyright);
    ExchangeData();
    CenterWindow();
    m_version = FormatString(IDS_VERSION, {GetVersionString()});
    m_legal = TranslateString(IDS_LEGAL_TEXT);
    ::SendDlgItemMessageW(m_hWnd, IDC_ABOUT_LEGAL, WM_SETFONT, reinterpret_cast<WPARAM>(GetSmallFont(m_hWnd)), TRUE);
    m_homePage.SetHyperLink(kHomePageAddress);
    m_forum.SetHyperLink(kForumAddress);
    SetLinkLabels();
    ExchangeData();
    ::SetFocus(GetDlgItem(IDOK));
    handled = FALSE; // on to the localization mix-in
    return FALSE;
}

HFONT CDlgAbout::GetSmallFont(HWND dialog)
{
    // The lambda runs on the first call only, so the font keeps the weight and resolution found
    // for that dialog; later calls ignore their argument and return the same handle, which callers
    // must not delete.
    static HFONT font = [dialog] {
        LOGFONTW logFont{};
        HFONT dialogFont = reinterpret_cast<HFONT>(::SendMessageW(dialog, WM_GETFONT, 0, 0));
        if (!dialogFont || !::GetObjectW(dialogFont, sizeof(logFont), &logFont))
            ::GetObjectW(::GetStockObject(DEFAULT_GUI_FONT), sizeof(logFont), &logFont);
        wcscpy_s(logFont.lfFaceName, L"Arial");
        HDC dc = ::GetDC(dialog);
        // A negative height asks for the character height without internal leading. At 96 dots per
        // inch, 7 points give MulDiv(7, 96, 72) = 9, so lfHeight is -9.
        logFont.lfHeight = -::MulDiv(7, ::GetDeviceCaps(dc, LOGPIXELSY), 72);
        ::ReleaseDC(dialog, dc);
        return ::CreateFontIndirectW(&logFont);
    }();
    return font;
}

void CDlgAbout::ExchangeData()
{
    if (!m_attached) {
        m_attached = true;
        m_homePage.SubclassWindow(GetDlgItem(IDC_ABOUT_HOME_PAGE));
        m_forum.SubclassWindow(GetDlgItem(IDC_ABOUT_FORUM));
        m_banner.Attach(GetDlgItem(IDC_ABOUT_BANNER));
    }
    DDX_Text(IDC_ABOUT_LEGAL, m_legal, false);
    DDX_Text(IDC_ABOUT_VERSION, m_version, false);
    DDX_Text(IDC_ABOUT_COPYRIGHT, m_copyright, false);
}

void CDlgAbout::SetLinkLabels()
{
    m_homePage.SetLabel(FormatString(IDS_HOME_PAGE_LINK, {kHomePageAddress}));
    m_forum.SetLabel(FormatString(IDS_FORUM_LINK, {kForumAddress}));
}

LRESULT CDlgAbout::OnCloseCmd(WORD, WORD id, HWND, BOOL&)
{
    EndDialog(id);
    return 0;
}

LRESULT CDlgAbout::OnBannerClick(WORD, WORD, HWND, BOOL&)
{
    ::ShellExecuteW(m_hWnd, L"open", kHomePageAddress, nullptr, nullptr, SW_SHOWNORMAL);
    return 0;
}

void CDlgAbout::Localize()
{
    SetDlgItemText(IDOK, TranslateString(IDS_OK).c_str());
    m_version = FormatString(IDS_VERSION, {GetVersionString()});
    SetLinkLabels();
    SetWindowText(TranslateString(IDS_ABOUT_CAPTION).c_str());
    m_legal = TranslateString(IDS_LEGAL_TEXT);
    if (m_banner.m_hWnd)
        ::InvalidateRect(m_banner.m_hWnd, nullptr, TRUE);
    ExchangeData();
}
