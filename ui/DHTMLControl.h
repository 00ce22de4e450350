#pragma once
// The browser host: a child window holding an HTML view (the platform's
// web-browser control unless a test supplies another) that keeps a local
// page from acting like a web browser. Web links (http, https) open in the
// user's default browser; any other navigation than the page itself and
// "about:blank" is cancelled and never reaches the shell. A context menu
// over an element whose attribute "internal" is true posts the element's id
// as WM_COMMAND to the host's parent when the parent allowed that id; the
// page's selection, dragging and dropping are suppressed by the view. Titles
// and completed documents are sent to the parent as WM_HTML_TITLECHANGE and
// WM_HTML_DOCUMENTCOMPLETE. A member of its owner window; user-interface
// thread only.
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include <windows.h>

#include "platform/WindowImpl.h"
#include "ui/HtmlView.h"

// wParam: the new title (valid during the call); lParam 0.
constexpr UINT WM_HTML_TITLECHANGE = WM_USER + 1003;
// wParam: the IDispatch of the window or frame that completed; lParam: its URL text.
constexpr UINT WM_HTML_DOCUMENTCOMPLETE = WM_USER + 1004;

class CDHTMLControlImpl : public platform::CWindowImpl<CDHTMLControlImpl>, private IHtmlViewEvents {
public:
    using ViewFactory = std::function<std::unique_ptr<IHtmlView>()>;
    using UrlOpener = std::function<void(const wchar_t* url)>;

    // What becomes of a navigation.
    enum class Navigation { inside, browser, cancel };
    // The page itself (its path or its file: URL) and "about:blank" load
    // inside; http and https addresses go to the browser; all else is cancelled.
    static Navigation ChooseNavigation(const wchar_t* url, const std::wstring& page);
    // The element's id to post, or 0 for none, and whether the view's own
    // menu shows (an element that is not internal keeps it).
    static bool ChooseContextMenu(const HtmlElementFacts& element, const std::vector<UINT>& allowed, UINT& command);

    CDHTMLControlImpl();
    ~CDHTMLControlImpl() override;

    static platform::WndClassInfo& GetWndClassInfo();
    // Process-wide, for tests: the views the hosts create from now on (an
    // empty function restores the platform's control).
    static void SetViewFactory(ViewFactory factory);

    // The host window over rect of parent, with the view showing name
    // ("about:blank"). The window exists even when the view could not be
    // created; Navigate then fails with the creation's code.
    HWND Create(HWND parent, const RECT& rect, const wchar_t* name, UINT id);
    // Only these ids are posted by a page's internal elements.
    void SetCommandIds(std::vector<UINT> ids) { m_commandIds = std::move(ids); }
    // Instead of ShellExecuteW (tests).
    void SetUrlOpener(UrlOpener opener) { m_openUrl = std::move(opener); }

    // E_INVALIDARG for null; the view's failure when there is none.
    HRESULT Navigate(const wchar_t* url);
    // The first element's inner HTML without its first 4 and last 3
    // characters (an HTML comment's delimiters): S_OK; S_FALSE without a
    // document or element (out untouched); a failure code otherwise.
    HRESULT GetPageSizeText(std::wstring& out);
    // The creation's result: S_OK when a view exists.
    HRESULT GetViewResult() const { return m_viewResult; }

    BEGIN_MSG_MAP(CDHTMLControlImpl)
        MESSAGE_HANDLER(WM_CREATE, OnCreate)
        MESSAGE_HANDLER(WM_SIZE, OnSize)
        MESSAGE_HANDLER(WM_SETFOCUS, OnSetFocus)
        MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
    END_MSG_MAP()

private:
    LRESULT OnCreate(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnSize(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnSetFocus(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL& handled);

    void OnTitleChange(const wchar_t* title) override;
    void OnDocumentComplete(IDispatch* frame, const wchar_t* url) override;
    bool OnBeforeNavigate(const wchar_t* url) override;
    bool OnContextMenu(const HtmlElementFacts& element) override;
    void SendToParent(UINT message, WPARAM wParam, LPARAM lParam);

    std::unique_ptr<IHtmlView> m_view;
    HRESULT m_viewResult = E_FAIL;
    std::wstring m_initialName;
    std::wstring m_page; // the last page navigated to
    std::vector<UINT> m_commandIds;
    UrlOpener m_openUrl;
};
