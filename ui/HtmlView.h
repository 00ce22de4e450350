#pragma once
// An embeddable HTML view as the browser host needs it: created over a
// rectangle of a parent window, navigated to a page, asked for the first
// element's inner HTML; it reports titles, completed documents, navigations
// about to happen and context menus to its events. The page's selection,
// dragging and dropping are the view's to suppress. The real one is the
// platform's web-browser control (CWebBrowserView); tests use a fake.
// User-interface thread only; the events object outlives the view.
#include <memory>
#include <string>
#include <windows.h>
#include <oaidl.h>

// What a context menu was opened over.
struct HtmlElementFacts {
    bool found = false;           // the event named an element
    bool internalPresent = false; // the element has the attribute "internal"
    std::wstring internal;        // its value as text
    bool internalReadable = true; // false: the attribute could not be read as text
    std::wstring id;              // the element's id
};

class IHtmlViewEvents {
public:
    virtual ~IHtmlViewEvents() = default;
    virtual void OnTitleChange(const wchar_t* title) = 0;
    // frame: the window or frame whose document completed.
    virtual void OnDocumentComplete(IDispatch* frame, const wchar_t* url) = 0;
    // True cancels the navigation.
    virtual bool OnBeforeNavigate(const wchar_t* url) = 0;
    // True lets the view show its own menu.
    virtual bool OnContextMenu(const HtmlElementFacts& element) = 0;
};

class IHtmlView {
public:
    virtual ~IHtmlView() = default;
    // The view as a child of parent over rect; its events go to events.
    virtual HRESULT Create(HWND parent, const RECT& rect, IHtmlViewEvents* events) = 0;
    virtual HRESULT Navigate(const wchar_t* url) = 0;
    // S_OK with the first element's inner HTML; S_FALSE when there is no
    // document or element; a failure code otherwise.
    virtual HRESULT GetFirstElementHtml(std::wstring& html) = 0;
    virtual void SetRect(const RECT& rect) = 0;
    virtual void Focus() = 0;
    // Disconnects the events and releases the control; safe to repeat.
    virtual void Destroy() = 0;
};
