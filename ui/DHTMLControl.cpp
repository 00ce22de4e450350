/*
 * Hosts a browser view in a child window and decides where its page may lead. OnCreate gets the
 * view from the installed factory, or makes a CWebBrowserView when there is none, and passes
 * itself as the receiver of events. Titles and finished documents go on to the parent as messages,
 * while navigation and context menus are settled by the two Choose functions. A factory has to be
 * set before the window is created, and Navigate needs the view that creation makes.
 */
#include "ui/DHTMLControl.h"

#include <algorithm>
#include <cwchar>
#include <shellapi.h>
#include <shlwapi.h>

#include "ui/WebBrowserView.h"

namespace {

CDHTMLControlImpl::ViewFactory& Factory()
{
    static CDHTMLControlImpl::ViewFactory factory;
    return factory;
}

bool StartsWithNoCase(const wchar_t* text, const wchar_t* prefix)
{
    return _wcsnicmp(text, prefix, wcslen(prefix)) == 0;
}

// http:// or https:// with a host, and nothing a command line could split at.
bool IsWebAddress(const wchar_t* url)
{
    size_t skip = 0;
    if (StartsWithNoCase(url, L"http://"))
        skip = 7;
    else if (StartsWithNoCase(url, L"https://"))
        skip = 8;
    else
        return false;
    // An address with an empty host, where the scheme is followed by the end or another slash, is
    // refused.
    if (url[skip] == L'\0' || url[skip] == L'/' || url[skip] == L'\\')
        return false;
    for (const wchar_t* c = url; *c; ++c) {
        // The first test covers control characters as well as the space: a raw space is refused,
        // while %20 passes.
        if (*c <= L' ' || *c == L'"' || *c == 0x7F)
            return false;
    }
    return true;
}

bool IsThePage(const wchar_t* url, const std::wstring& page)
{
    if (page.empty())
        return false;
    if (_wcsicmp(url, page.c_str()) == 0)
        return true;
    // The page may be known by its plain path while the browser names it by a file URL, so the URL
    // is turned back into a path. One that does not fit the buffer counts as a different page.
    if (!StartsWithNoCase(url, L"file:"))
        return false;
    wchar_t path[MAX_PATH];
    DWORD length = MAX_PATH;
    return SUCCEEDED(::PathCreateFromUrlW(url, path, &length, 0)) && _wcsicmp(path, page.c_str()) == 0;
}

// "true", "-1", "1" and every other number but 0 are true; "false" and 0 are
// false; text that is neither cannot be converted.
bool ReadBoolean(const std::wstring& text, bool& value)
{
    std::wstring trimmed = text;
    // For text of blanks alone the search gives npos, which erases everything; the next line then
    // gets npos + 1 = 0 and is harmless on the empty string.
    trimmed.erase(0, trimmed.find_first_not_of(L" \t"));
    trimmed.erase(trimmed.find_last_not_of(L" \t") + 1);
    if (_wcsicmp(trimmed.c_str(), L"true") == 0 || _wcsicmp(trimmed.c_str(), L"false") == 0) {
        value = _wcsicmp(trimmed.c_str(), L"true") == 0;
        return true;
    }
    // wcstod would read empty text as 0, and a blank value would then count as false.
    if (trimmed.empty())
        return false;
    wchar_t* end = nullptr;
    const double number = wcstod(trimmed.c_str(), &end);
    // Leftover characters make the text unconvertible: "12px" stops at the p and is refused.
    if (*end != L'\0')
        return false;
    value = number != 0;
    return true;
}

bool ReadCommandId(const std::wstring& text, UINT& value)
{
    // Ten digits are enough for 4294967295 and too few to overflow the 64-bit conversion; the
    // range check below then refuses 9999999999.
    if (text.empty() || text.size() > 10 || !std::all_of(text.begin(), text.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; }))
        return false;
    const unsigned long long number = wcstoull(text.c_str(), nullptr, 10);
    if (number > 0xFFFFFFFFull)
        return false;
    value = static_cast<UINT>(number);
    return true;
}

} // namespace

CDHTMLControlImpl::Navigation CDHTMLControlImpl::ChooseNavigation(const wchar_t* url, const std::wstring& page)
{
    if (!url)
        return Navigation::cancel;
    // Tested before the web address rule, so that a page which is itself a web address stays in
    // the control instead of opening in the browser.
    if (_wcsicmp(url, L"about:blank") == 0 || IsThePage(url, page))
        return Navigation::inside;
    if (IsWebAddress(url))
        return Navigation::browser;
    return Navigation::cancel;
}

// Returns true to let the browser show its own menu and false to suppress it, with command 0 when
// there is nothing to post. With internal "0" the menu appears; with internal "true", id "1042"
// and 1042 among the allowed ids, the menu is suppressed and command becomes 1042.
bool CDHTMLControlImpl::ChooseContextMenu(const HtmlElementFacts& element, const std::vector<UINT>& allowed,
                                          UINT& command)
{
    command = 0;
    if (!element.found)
        return false;
    bool internal = true; // unreadable or unconvertible counts as true
    if (!element.internalPresent)
        return true;
    if (element.internalReadable && ReadBoolean(element.internal, internal) && !internal)
        return true;
    UINT id = 0;
    // Posted as its low 16 bits, as WM_COMMAND carries it; only the owner's ids.
    if (ReadCommandId(element.id, id) && std::find(allowed.begin(), allowed.end(), LOWORD(id)) != allowed.end())
        command = LOWORD(id);
    return false;
}

CDHTMLControlImpl::CDHTMLControlImpl()
    : m_openUrl([](const wchar_t* url) { ::ShellExecuteW(nullptr, L"open", url, nullptr, nullptr, SW_SHOW); })
{
}

CDHTMLControlImpl::~CDHTMLControlImpl()
{
    // Destroying the window already destroys the view through OnDestroy, but m_view stays set and
    // is destroyed again below, so a view has to accept a second Destroy.
    if (IsWindow())
        DestroyWindow();
    if (m_view)
        m_view->Destroy();
}

platform::WndClassInfo& CDHTMLControlImpl::GetWndClassInfo()
{
    static platform::WndClassInfo info{L"CorvaneHtmlHost", CS_DBLCLKS, reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1),
                                       IDC_ARROW, nullptr, nullptr};
    return info;
}

void CDHTMLControlImpl::SetViewFactory(ViewFactory factory)
{
    Factory() = std::move(factory);
}

HWND CDHTMLControlImpl::Create(HWND parent, const RECT& rect, const wchar_t* name, UINT id)
{
    // Stored first because OnCreate runs inside the Create call below and reads it.
    m_initialName = name ? name : L"about:blank";
    return platform::CWindowImpl<CDHTMLControlImpl>::Create(
        parent, &rect, m_initialName.c_str(),
        WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0,
        reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)));
}

LRESULT CDHTMLControlImpl::OnCreate(UINT, WPARAM, LPARAM, BOOL&)
{
    m_view = Factory() ? Factory()() : std::make_unique<CWebBrowserView>();
    RECT client;
    GetClientRect(&client);
    // The result is kept so that later calls can report why there is no view.
    m_viewResult = m_view ? m_view->Create(m_hWnd, client, this) : E_FAIL;
    if (FAILED(m_viewResult)) {
        if (m_view)
            m_view->Destroy();
        m_view.reset();
        return 0; // the window stays, empty: Navigate reports the failure
    }
    m_view->Navigate(m_initialName.c_str());
    m_view->Focus();
    return 0;
}

LRESULT CDHTMLControlImpl::OnSize(UINT, WPARAM, LPARAM lParam, BOOL&)
{
    if (m_view)
        m_view->SetRect(RECT{0, 0, LOWORD(lParam), HIWORD(lParam)});
    return 0;
}

LRESULT CDHTMLControlImpl::OnSetFocus(UINT, WPARAM, LPARAM, BOOL&)
{
    if (m_view)
        m_view->Focus();
    return 0;
}

LRESULT CDHTMLControlImpl::OnDestroy(UINT, WPARAM, LPARAM, BOOL& handled)
{
    if (m_view)
        m_view->Destroy(); // the events stop here
    handled = FALSE;
    return 0;
}

HRESULT CDHTMLControlImpl::Navigate(const wchar_t* url)
{
    if (!url)
        return E_INVALIDARG;
    if (!m_view)
        return FAILED(m_viewResult) ? m_viewResult : E_FAIL;
    // Set before the view starts, since OnBeforeNavigate compares against it and could otherwise
    // cancel or redirect this very navigation.
    m_page = url;
    return m_view->Navigate(url);
}

HRESULT CDHTMLControlImpl::GetPageSizeText(std::wstring& out)
{
    if (!m_view)
        return FAILED(m_viewResult) ? m_viewResult : E_FAIL;
    std::wstring html;
    const HRESULT result = m_view->GetFirstElementHtml(html);
    // Compared with S_OK rather than tested for failure, so other success codes also return here
    // and leave out unchanged.
    if (result != S_OK)
        return result;
    if (html.empty())
        return S_OK;
    // Drops four characters in front and three at the end: 14 characters leave the 7 from index 4.
    // The length check keeps the unsigned subtraction from wrapping.
    out = html.size() < 7 ? std::wstring() : html.substr(4, html.size() - 7);
    return S_OK;
}

void CDHTMLControlImpl::SendToParent(UINT message, WPARAM wParam, LPARAM lParam)
{
    // The message is sent, not posted, because its pointers come from the view's callback and may
    // not outlive it.
    const HWND parent = m_hWnd ? ::GetParent(m_hWnd) : nullptr;
    if (::IsWindow(parent))
        ::SendMessageW(parent, message, wParam, lParam);
}

void CDHTMLControlImpl::OnTitleChange(const wchar_t* title)
{
    SendToParent(WM_HTML_TITLECHANGE, reinterpret_cast<WPARAM>(title), 0);
}

void CDHTMLControlImpl::OnDocumentComplete(IDispatch* frame, const wchar_t* url)
{
    SendToParent(WM_HTML_DOCUMENTCOMPLETE, reinterpret_cast<WPARAM>(frame), reinterpret_cast<LPARAM>(url));
}

bool CDHTMLControlImpl::OnBeforeNavigate(const wchar_t* url)
{
    switch (ChooseNavigation(url, m_page)) {
    case Navigation::inside:
        return false;
    case Navigation::browser:
        m_openUrl(url);
        // True cancels the navigation in the view; the address has gone to the external browser
        // instead.
        return true;
    case Navigation::cancel:
    default:
        return true;
    }
}

bool CDHTMLControlImpl::OnContextMenu(const HtmlElementFacts& element)
{
    UINT command = 0;
    const bool showMenu = ChooseContextMenu(element, m_commandIds, command);
    const HWND parent = m_hWnd ? ::GetParent(m_hWnd) : nullptr;
    // Posted, so that the browser's callback returns before the parent acts on the command.
    if (command && ::IsWindow(parent))
        ::PostMessageW(parent, WM_COMMAND, command, 0);
    return showMenu;
}
