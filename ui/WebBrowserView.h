#pragma once
// The platform's web-browser control as an HTML view: created in place in
// its parent with our own client site, which answers the control's context
// menus through the view's events, and document event sinks that cancel
// selection, dragging and dropping on every page shown. Creation fails
// where the platform has no such control (or no HTML engine behind it).
// User-interface thread only.
#include "ui/HtmlView.h"

class CWebBrowserView final : public IHtmlView {
public:
    CWebBrowserView() = default;
    ~CWebBrowserView() override;
    CWebBrowserView(const CWebBrowserView&) = delete;
    CWebBrowserView& operator=(const CWebBrowserView&) = delete;

    HRESULT Create(HWND parent, const RECT& rect, IHtmlViewEvents* events) override;
    HRESULT Navigate(const wchar_t* url) override;
    HRESULT GetFirstElementHtml(std::wstring& html) override;
    void SetRect(const RECT& rect) override;
    void Focus() override;
    void Destroy() override;

    class CSite; // the COM side: client site, frame, host handler, event sinks

private:
    CSite* m_site = nullptr; // one reference held
};
