/*
 * Draws a static control's label as plain text, underlined link and plain text, and opens the
 * target when the link part is clicked. The label and target may be set before or after
 * SubclassWindow, which creates the tooltip for the target set so far. OnPaint splits the label at
 * its tags and records where the link landed in m_linkRect; the cursor and click handlers test
 * against that rectangle, so nothing is clickable before the first paint.
 */
#include "platform/HyperLink.h"

#include <commctrl.h>
#include <shellapi.h>

namespace platform {
namespace {

constexpr COLORREF kLinkColour = RGB(0, 102, 204);

// Measures with the font selected into dc at the time, so the caller must select the drawing font
// first.
SIZE Extent(HDC dc, const std::wstring& text)
{
    SIZE size{0, 0};
    if (!text.empty())
        ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    return size;
}

bool StartsWithNoCase(const std::wstring& text, const wchar_t* prefix)
{
    const size_t n = wcslen(prefix);
    return text.size() >= n && ::CompareStringOrdinal(text.c_str(), static_cast<int>(n), prefix, static_cast<int>(n), TRUE) == CSTR_EQUAL;
}

size_t FindNoCase(const std::wstring& text, const wchar_t* what, size_t from)
{
    const size_t n = wcslen(what);
    // Adding n to i, rather than subtracting it from the size, keeps a text shorter than n from
    // wrapping round to a huge bound.
    for (size_t i = from; i + n <= text.size(); ++i) {
        if (::CompareStringOrdinal(text.c_str() + i, static_cast<int>(n), what, static_cast<int>(n), TRUE) == CSTR_EQUAL)
            return i;
    }
    return std::wstring::npos;
}

} // namespace

BOOL CHyperLink::SubclassWindow(HWND window)
{
    if (!CWindowImplRoot::SubclassWindow(window))
        return FALSE;
    ::SetWindowLongPtrW(window, GWL_STYLE, ::GetWindowLongPtrW(window, GWL_STYLE) | SS_NOTIFY);
    // A label set before subclassing wins; otherwise the control's own text, tags included,
    // becomes the label.
    if (m_label.empty())
        SetLabel(GetWindowText());
    m_toolTip = ::CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP, CW_USEDEFAULT,
                                  CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, ::GetParent(window), nullptr,
                                  nullptr, nullptr);
    UpdateToolTip();
    return TRUE;
}

void CHyperLink::SetHyperLink(const std::wstring& target)
{
    m_target = target;
    UpdateToolTip();
}

void CHyperLink::UpdateToolTip()
{
    // The target may be set before the window exists; SubclassWindow calls this again once it
    // does.
    if (!m_toolTip || !m_hWnd)
        return;
    TOOLINFOW tool{};
    tool.cbSize = sizeof(tool);
    // uId holds a window handle, and the tooltip watches that window's mouse messages itself, so
    // none need relaying to it.
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = GetParent();
    tool.uId = reinterpret_cast<UINT_PTR>(m_hWnd);
    ::SendMessageW(m_toolTip, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    // The old tool is already removed, so an empty target leaves the link without a tooltip.
    if (m_target.empty())
        return;
    tool.lpszText = const_cast<wchar_t*>(m_target.c_str());
    ::SendMessageW(m_toolTip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

void CHyperLink::SplitLabel(const std::wstring& label, std::wstring& before, std::wstring& link, std::wstring& after)
{
    const size_t open = FindNoCase(label, L"<A>", 0);
    const size_t close = open == std::wstring::npos ? std::wstring::npos : FindNoCase(label, L"</A>", open + 3);
    if (open == std::wstring::npos || close == std::wstring::npos) {
        before.clear();
        link = label;
        after.clear();
        return;
    }
    // For "See <A>help</A> now" open is 4 and close is 11: before is "See ", link takes 11 - 4 - 3
    // = 4 characters, "help", and after starts at 15.
    before = label.substr(0, open);
    link = label.substr(open + 3, close - open - 3);
    after = label.substr(close + 4);
}

std::wstring CHyperLink::WithoutPrefixes(const std::wstring& text)
{
    std::wstring shown;
    for (size_t i = 0; i < text.size(); ++i) {
        // A lone ampersand at the very end has nothing to prefix and is kept.
        if (text[i] == L'&' && i + 1 < text.size())
            ++i; // "&&" shows one ampersand, "&H" the letter
        shown += text[i];
    }
    return shown;
}

bool CHyperLink::IsWebTarget(const std::wstring& target)
{
    return StartsWithNoCase(target, L"http://") || StartsWithNoCase(target, L"https://");
}

void CHyperLink::SetLabel(const std::wstring& label)
{
    m_label = label;
    if (m_hWnd) {
        std::wstring before, link, after;
        SplitLabel(label, before, link, after);
        // The plain text, for accessibility tools and tests.
        DefWindowProc(WM_SETTEXT, 0, reinterpret_cast<LPARAM>((before + link + after).c_str()));
        ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_UPDATENOW | RDW_ERASE | RDW_INVALIDATE);
    }
}

bool CHyperLink::Navigate() const
{
    // ShellExecuteW would also start programs and open files, so other kinds of target stop here.
    if (!IsWebTarget(m_target))
        return false;
    const HINSTANCE result = ::ShellExecuteW(nullptr, L"open", m_target.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    // ShellExecuteW returns a number, not a real handle; values up to 32 are error codes.
    return reinterpret_cast<INT_PTR>(result) > 32;
}

LRESULT CHyperLink::OnPaint(UINT, WPARAM, LPARAM, BOOL&)
{
    PAINTSTRUCT paint;
    HDC dc = ::BeginPaint(m_hWnd, &paint);
    RECT client;
    GetClientRect(&client);
    HWND parent = GetParent();
    HBRUSH brush = reinterpret_cast<HBRUSH>(
        ::SendMessageW(parent, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(m_hWnd)));
    ::FillRect(dc, &client, brush ? brush : ::GetSysColorBrush(COLOR_BTNFACE));

    HFONT font = reinterpret_cast<HFONT>(SendMessage(WM_GETFONT));
    if (!font)
        font = static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
    // The underlined font is rebuilt when the control's font handle changes, not on each paint.
    if (!m_underlined || m_underlinedFrom != font) {
        LOGFONTW logFont{};
        ::GetObjectW(font, sizeof(logFont), &logFont);
        logFont.lfUnderline = TRUE;
        m_underlined.Reset(::CreateFontIndirectW(&logFont));
        m_underlinedFrom = font;
    }
    std::wstring before, link, after;
    SplitLabel(m_label, before, link, after);
    before = WithoutPrefixes(before);
    after = WithoutPrefixes(after);
    ::SetBkMode(dc, TRANSPARENT);
    HGDIOBJ old = ::SelectObject(dc, font);
    int x = client.left;
    ::SetTextColor(dc, ::GetSysColor(COLOR_WINDOWTEXT));
    ::TextOutW(dc, x, client.top, before.c_str(), static_cast<int>(before.size()));
    x += Extent(dc, before).cx;
    ::SelectObject(dc, m_underlined.Get());
    // A fixed link blue: Wine's COLOR_HOTLIGHT is barely visible on a dialog.
    ::SetTextColor(dc, kLinkColour);
    ::TextOutW(dc, x, client.top, link.c_str(), static_cast<int>(link.size()));
    const SIZE linkSize = Extent(dc, link);
    m_linkRect = RECT{x, client.top, x + linkSize.cx, client.top + linkSize.cy};
    x += linkSize.cx;
    ::SelectObject(dc, font);
    ::SetTextColor(dc, ::GetSysColor(COLOR_WINDOWTEXT));
    ::TextOutW(dc, x, client.top, after.c_str(), static_cast<int>(after.size()));
    ::SelectObject(dc, old);
    ::EndPaint(m_hWnd, &paint);
    return 0;
}

bool CHyperLink::IsOverLink(POINT client) const
{
    return ::PtInRect(&m_linkRect, client) != FALSE;
}

LRESULT CHyperLink::OnSetCursor(UINT, WPARAM, LPARAM, BOOL& handled)
{
    POINT point;
    ::GetCursorPos(&point);
    ::ScreenToClient(m_hWnd, &point);
    if (!IsOverLink(point)) {
        // Off the link the message goes on down the map, so the usual cursor can be set.
        handled = FALSE;
        return 0;
    }
    ::SetCursor(::LoadCursorW(nullptr, IDC_HAND));
    return TRUE;
}

LRESULT CHyperLink::OnNcHitTest(UINT, WPARAM, LPARAM, BOOL&)
{
    // A static control can answer HTTRANSPARENT, which would pass the mouse to the dialog behind
    // it and cost the link its clicks.
    return HTCLIENT;
}

LRESULT CHyperLink::OnLButtonUp(UINT, WPARAM, LPARAM lParam, BOOL&)
{
    // The casts to short keep the sign, since client coordinates can be negative.
    const POINT point{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    if (IsOverLink(point))
        Navigate();
    return 0;
}

} // namespace platform
