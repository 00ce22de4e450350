/*
 * Hosts the web-browser control in a parent window and turns its COM callbacks into calls on
 * IHtmlViewEvents. Create makes the control and a CSite, which the control then asks for its
 * window, frame and user-interface choices. Browser events enter at CSite::Invoke and go on to the
 * view's events; when the top-level page completes, a fresh CDocumentSink is attached to that
 * page. The view, the control and the site hold references to one another, so Destroy takes them
 * apart in a fixed order. Navigate and GetFirstElementHtml fail with E_FAIL unless a control
 * exists.
 */
#include "ui/WebBrowserView.h"

#include <exdisp.h>
#include <exdispid.h>
#include <mshtml.h>
#include <mshtmdid.h>
#include <mshtmhst.h>
#include <ocidl.h>
#include <oleidl.h>

#include "platform/ComPtr.h"

using platform::CComBSTR;
using platform::CComPtr;

namespace {

// HTMLDocumentEvents2, declared here: not every import library carries it.
constexpr GUID kHtmlDocumentEvents2 = {0x3050f613, 0x98b5, 0x11cf, {0xbb, 0x82, 0x00, 0xaa, 0x00, 0xbd, 0xce, 0x0b}};
// Marks a cookie that no Advise has filled; the disconnecting code compares with it before calling
// Unadvise.
constexpr DWORD kNotConnected = 0xFEFEFEFE;

// The text of a VARIANT, following one level of reference.
const wchar_t* VariantText(const VARIANT& value)
{
    // The returned pointer is borrowed from the VARIANT and must not be used after that is
    // cleared. It can be null even for a matching type, as a null BSTR stands for an empty string.
    if (value.vt == VT_BSTR)
        return value.bstrVal;
    // BeforeNavigate2 and DocumentComplete declare their address as a pointer to a VARIANT, which
    // arrives in this form.
    if (value.vt == (VT_BYREF | VT_VARIANT) && value.pvarVal && value.pvarVal->vt == VT_BSTR)
        return value.pvarVal->bstrVal;
    if (value.vt == (VT_BYREF | VT_BSTR) && value.pbstrVal)
        return *value.pbstrVal;
    return nullptr;
}

// Collects what the context-menu decision needs to know about the element clicked. An object that
// is null or not an HTML element gives the default facts, with found left unset by this function.
HtmlElementFacts FactsOf(IDispatch* object)
{
    HtmlElementFacts facts;
    CComPtr<IHTMLElement> element;
    if (!object || FAILED(object->QueryInterface(IID_IHTMLElement, reinterpret_cast<void**>(&element))) || !element)
        return facts;
    facts.found = true;
    VARIANT attribute;
    ::VariantInit(&attribute);
    CComBSTR name(L"internal");
    // An attribute the element does not have comes back as success with VT_NULL, so success alone
    // does not prove that it is present.
    if (SUCCEEDED(element->getAttribute(name, 0, &attribute))) {
        facts.internalPresent = attribute.vt != VT_NULL && attribute.vt != VT_EMPTY;
        if (facts.internalPresent) {
            // The value may be of another type than text. VARIANT_ALPHABOOL makes a boolean true
            // become "True" instead of "-1". The conversion is done in place, so one VariantClear
            // frees whatever the VARIANT holds in the end.
            facts.internalReadable =
                SUCCEEDED(::VariantChangeType(&attribute, &attribute, VARIANT_ALPHABOOL, VT_BSTR));
            if (facts.internalReadable && attribute.bstrVal)
                facts.internal = attribute.bstrVal;
        }
    } else {
        facts.internalPresent = true; // unreadable: treated as true
        facts.internalReadable = false;
    }
    ::VariantClear(&attribute);
    CComBSTR id;
    // An element without an id can succeed with a null BSTR, which must not be used to build a
    // string.
    if (SUCCEEDED(element->get_id(&id)) && id)
        facts.id = static_cast<BSTR>(id);
    return facts;
}

// An IDispatch that only takes events by their numbers: no type
// information, no names.
class CEventDispatch : public IDispatch {
public:
    STDMETHODIMP GetTypeInfoCount(UINT* count) override
    {
        if (count)
            *count = 0;
        return E_NOTIMPL;
    }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    // Names need no lookup, because event sources call Invoke directly with the numbers fixed by
    // the event interface.
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
};

} // namespace

// One object for the control's container side. Its events pointer is
// cleared by Detach, so a control that calls late reaches nothing.
class CWebBrowserView::CSite final : public IOleClientSite,
                                     public IOleInPlaceSite,
                                     public IOleInPlaceFrame,
                                     public IDocHostUIHandler,
                                     public CEventDispatch {
public:
    CSite(HWND parent, IHtmlViewEvents* events) : m_parent(parent), m_events(events) {}

    HWND m_parent;
    // Not owned. Null after Detach, so it is tested before each use.
    IHtmlViewEvents* m_events;
    // The control keeps its client site and the site keeps the control. This cycle does not end by
    // itself; Destroy breaks it by releasing both pointers explicitly.
    CComPtr<IOleObject> m_object;
    CComPtr<IWebBrowser2> m_browser;
    // Identifies the DWebBrowserEvents2 connection made in Create and ended in Destroy.
    DWORD m_browserCookie = kNotConnected;

    // The document events of the page shown: selection and dragging cancelled.
    class CDocumentSink final : public CEventDispatch {
    public:
        STDMETHODIMP QueryInterface(REFIID iid, void** out) override
        {
            if (!out)
                return E_POINTER;
            // The connection point may ask for its own event interface. That is a dispatch
            // interface, so the IDispatch pointer serves for all three.
            if (iid == IID_IUnknown || iid == IID_IDispatch || iid == kHtmlDocumentEvents2) {
                *out = static_cast<IDispatch*>(this);
                AddRef();
                return S_OK;
            }
            *out = nullptr;
            return E_NOINTERFACE;
        }
        STDMETHODIMP_(ULONG) AddRef() override { return ++m_refs; }
        STDMETHODIMP_(ULONG) Release() override
        {
            // The count is copied first, because m_refs no longer exists after the delete.
            const ULONG refs = --m_refs;
            if (refs == 0)
                delete this;
            return refs;
        }
        STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT* result, EXCEPINFO*, UINT*) override
        {
            // DISPID is signed, while event numbers can have the high bit set. Casting both the
            // value and the labels to one unsigned type lets them be compared in the switch.
            const auto event = static_cast<unsigned long>(id);
            switch (event) {
            case static_cast<unsigned long>(DISPID_HTMLDOCUMENTEVENTS2_ONSELECTSTART):
            case static_cast<unsigned long>(DISPID_HTMLDOCUMENTEVENTS2_ONDRAGSTART):
            case static_cast<unsigned long>(DISPID_EVMETH_ONDROP):
                // A caller that wants no return value passes null. Otherwise VARIANT_FALSE is what
                // tells the HTML engine to cancel the default action; S_OK alone would let the
                // selection or drag go on.
                if (result) {
                    ::VariantInit(result);
                    result->vt = VT_BOOL;
                    result->boolVal = VARIANT_FALSE;
                }
                return S_OK;
            // The result is left untouched, so other events are not cancelled.
            default:
                return S_OK;
            }
        }

        // Kept with the sink so that DisconnectDocument can end exactly this connection. Point and
        // sink refer to each other until Unadvise.
        CComPtr<IConnectionPoint> point;
        DWORD cookie = kNotConnected;

    private:
        ULONG m_refs = 1;
    };

    // Moves the event sink to the page now loaded. A document that offers no such events, for
    // example one that is not HTML, is left without a sink and no error is reported.
    void ConnectDocument()
    {
        // The sink of the previous page goes first, since m_document has room for one only.
        DisconnectDocument();
        CComPtr<IDispatch> document;
        CComPtr<IConnectionPointContainer> container;
        if (!m_browser || FAILED(m_browser->get_Document(&document)) || !document ||
            FAILED(document->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container))))
            return;
        auto* sink = new CDocumentSink;
        // Advise takes its own reference to the sink and fills the cookie needed to disconnect.
        if (SUCCEEDED(container->FindConnectionPoint(kHtmlDocumentEvents2, &sink->point)) && sink->point &&
            SUCCEEDED(sink->point->Advise(sink, &sink->cookie))) {
            // The reference from construction passes to m_document, so there is no AddRef here.
            m_document = sink;
            return;
        }
        // Not connected: the reference from construction is given back.
        sink->Release();
    }
    void DisconnectDocument()
    {
        if (!m_document)
            return;
        // Unadvise comes before Release, as the point and the cookie live in the sink. The
        // reference in m_document keeps the sink alive while the connection point drops its own.
        if (m_document->point && m_document->cookie != kNotConnected)
            m_document->point->Unadvise(m_document->cookie);
        m_document->Release();
        m_document = nullptr;
    }
    // Silences the site without freeing it, because the control may still hold references and call
    // in while it closes.
    void Detach()
    {
        DisconnectDocument();
        m_events = nullptr;
    }

    // IUnknown
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        // IUnknown is reached through several bases with different addresses. Answering it through
        // IOleClientSite alone gives the site the single identity COM requires.
        if (iid == IID_IUnknown || iid == IID_IOleClientSite)
            *out = static_cast<IOleClientSite*>(this);
        else if (iid == IID_IOleInPlaceSite || iid == IID_IOleWindow)
            *out = static_cast<IOleInPlaceSite*>(this);
        else if (iid == IID_IOleInPlaceFrame || iid == IID_IOleInPlaceUIWindow)
            *out = static_cast<IOleInPlaceFrame*>(this);
        else if (iid == IID_IDocHostUIHandler)
            *out = static_cast<IDocHostUIHandler*>(this);
        else if (iid == IID_IDispatch || iid == DIID_DWebBrowserEvents2)
            *out = static_cast<IDispatch*>(this);
        else
            return E_NOINTERFACE;
        // Only a successful answer adds a reference; a refused interface leaves the pointer null.
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++m_refs; }
    STDMETHODIMP_(ULONG) Release() override
    {
        const ULONG refs = --m_refs;
        if (refs == 0)
            delete this;
        return refs;
    }

    // IOleClientSite
    STDMETHODIMP SaveObject() override { return E_NOTIMPL; }
    STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker** out) override
    {
        if (out)
            *out = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP GetContainer(IOleContainer** out) override
    {
        if (out)
            *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP ShowObject() override { return S_OK; }
    STDMETHODIMP OnShowWindow(BOOL) override { return S_OK; }
    STDMETHODIMP RequestNewObjectLayout() override { return E_NOTIMPL; }

    // IOleWindow (both paths)
    STDMETHODIMP GetWindow(HWND* window) override
    {
        if (!window)
            return E_POINTER;
        *window = m_parent;
        return S_OK;
    }
    STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

    // IOleInPlaceSite
    STDMETHODIMP CanInPlaceActivate() override { return S_OK; }
    STDMETHODIMP OnInPlaceActivate() override { return S_OK; }
    STDMETHODIMP OnUIActivate() override { return S_OK; }
    STDMETHODIMP GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document, LPRECT position,
                                  LPRECT clip, LPOLEINPLACEFRAMEINFO info) override
    {
        // The caller receives a reference of its own and releases it, hence the AddRef.
        if (frame) {
            *frame = static_cast<IOleInPlaceFrame*>(this);
            AddRef();
        }
        // Null tells the control that the frame window is also the document window.
        if (document)
            *document = nullptr;
        // Position and clip are both the parent's whole client area; SetRect can place the control
        // elsewhere later.
        RECT client{};
        ::GetClientRect(m_parent, &client);
        if (position)
            *position = client;
        if (clip)
            *clip = client;
        if (info) {
            info->fMDIApp = FALSE;
            info->hwndFrame = m_parent;
            info->haccel = nullptr;
            info->cAccelEntries = 0;
        }
        return S_OK;
    }
    STDMETHODIMP Scroll(SIZE) override { return E_NOTIMPL; }
    STDMETHODIMP OnUIDeactivate(BOOL) override { return S_OK; }
    STDMETHODIMP OnInPlaceDeactivate() override { return S_OK; }
    STDMETHODIMP DiscardUndoState() override { return E_NOTIMPL; }
    STDMETHODIMP DeactivateAndUndo() override { return E_NOTIMPL; }
    // Grants whatever rectangle the control asks for by handing it straight back as both position
    // and clip.
    STDMETHODIMP OnPosRectChange(LPCRECT rect) override
    {
        CComPtr<IOleInPlaceObject> inPlace;
        if (rect && m_object &&
            SUCCEEDED(m_object->QueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void**>(&inPlace))))
            inPlace->SetObjectRects(rect, rect);
        return S_OK;
    }

    // IOleInPlaceUIWindow / IOleInPlaceFrame
    STDMETHODIMP GetBorder(LPRECT) override { return INPLACE_E_NOTOOLSPACE; }
    STDMETHODIMP RequestBorderSpace(LPCBORDERWIDTHS) override { return INPLACE_E_NOTOOLSPACE; }
    STDMETHODIMP SetBorderSpace(LPCBORDERWIDTHS) override { return S_OK; }
    STDMETHODIMP SetActiveObject(IOleInPlaceActiveObject*, LPCOLESTR) override { return S_OK; }
    STDMETHODIMP InsertMenus(HMENU, LPOLEMENUGROUPWIDTHS) override { return E_NOTIMPL; }
    STDMETHODIMP SetMenu(HMENU, HOLEMENU, HWND) override { return S_OK; }
    STDMETHODIMP RemoveMenus(HMENU) override { return E_NOTIMPL; }
    STDMETHODIMP SetStatusText(LPCOLESTR) override { return S_OK; }
    STDMETHODIMP EnableModeless(BOOL) override { return S_OK; }
    // S_FALSE means that the key was not used here.
    STDMETHODIMP TranslateAccelerator(LPMSG, WORD) override { return S_FALSE; }

    // IDocHostUIHandler: the context menu is the host's decision.
    STDMETHODIMP ShowContextMenu(DWORD, POINT*, IUnknown*, IDispatch* object) override
    {
        // S_OK says that the host has dealt with the menu, so none appears once the view is
        // detached. S_FALSE lets the control show its own, which happens only when OnContextMenu
        // returns true.
        if (!m_events)
            return S_OK;
        return m_events->OnContextMenu(FactsOf(object)) ? S_FALSE : S_OK;
    }
    STDMETHODIMP GetHostInfo(DOCHOSTUIINFO* info) override
    {
        if (!info)
            return E_POINTER;
        info->dwFlags = DOCHOSTUIFLAG_NO3DBORDER | DOCHOSTUIFLAG_THEME;
        info->dwDoubleClick = DOCHOSTUIDBLCLK_DEFAULT;
        return S_OK;
    }
    STDMETHODIMP ShowUI(DWORD, IOleInPlaceActiveObject*, IOleCommandTarget*, IOleInPlaceFrame*,
                        IOleInPlaceUIWindow*) override
    {
        return S_OK;
    }
    STDMETHODIMP HideUI() override { return S_OK; }
    STDMETHODIMP UpdateUI() override { return S_OK; }
    STDMETHODIMP OnDocWindowActivate(BOOL) override { return S_OK; }
    STDMETHODIMP OnFrameWindowActivate(BOOL) override { return S_OK; }
    STDMETHODIMP ResizeBorder(LPCRECT, IOleInPlaceUIWindow*, BOOL) override { return S_OK; }
    // S_FALSE leaves the key to the HTML engine's own handling.
    STDMETHODIMP TranslateAccelerator(LPMSG, const GUID*, DWORD) override { return S_FALSE; }
    // With no key given, the engine uses its default registry settings.
    STDMETHODIMP GetOptionKeyPath(LPOLESTR* key, DWORD) override
    {
        if (key)
            *key = nullptr;
        return S_FALSE;
    }
    STDMETHODIMP GetDropTarget(IDropTarget*, IDropTarget** out) override
    {
        if (out)
            *out = nullptr;
        return E_NOTIMPL;
    }
    // Scripts in the page get no host object through window.external.
    STDMETHODIMP GetExternal(IDispatch** out) override
    {
        if (out)
            *out = nullptr;
        return S_FALSE;
    }
    // S_FALSE means the address is used as it stands.
    STDMETHODIMP TranslateUrl(DWORD, LPWSTR, LPWSTR* out) override
    {
        if (out)
            *out = nullptr;
        return S_FALSE;
    }
    STDMETHODIMP FilterDataObject(IDataObject*, IDataObject** out) override
    {
        if (out)
            *out = nullptr;
        return S_FALSE;
    }

    // IDispatch: DWebBrowserEvents2
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override
    {
        // If the handler calls Destroy, the view's reference goes away during the call. This extra
        // one keeps the members valid until OnBrowserEvent returns; the Release below may then
        // delete the site.
        AddRef(); // an event may end the view
        OnBrowserEvent(id, params);
        Release();
        return S_OK;
    }

private:
    // Private, so the site is deleted through Release only. After Detach the call finds no sink
    // and does nothing.
    ~CSite() { DisconnectDocument(); }

    void OnBrowserEvent(DISPID id, DISPPARAMS* params)
    {
        if (!m_events || !params)
            return;
        VARIANTARG* args = params->rgvarg; // the last argument first
        switch (id) {
        case DISPID_BEFORENAVIGATE2:
            // The seven arguments arrive reversed: parameter n, counted from zero, is args[6 - n].
            // The address is parameter 1 and so args[5]; the cancel flag is parameter 6 and so
            // args[0]. Count and type are checked before the flag is written through its pointer.
            if (params->cArgs == 7 && args[0].vt == (VT_BYREF | VT_BOOL) && args[0].pboolVal) {
                const wchar_t* url = VariantText(args[5]);
                *args[0].pboolVal = m_events->OnBeforeNavigate(url) ? VARIANT_TRUE : VARIANT_FALSE;
            }
            break;
        // Leaving the cancel flag false lets the control go on to its own error page.
        case DISPID_NAVIGATEERROR:
            if (params->cArgs == 5 && args[0].vt == (VT_BYREF | VT_BOOL) && args[0].pboolVal)
                *args[0].pboolVal = VARIANT_FALSE;
            break;
        case DISPID_DOCUMENTCOMPLETE:
            if (params->cArgs == 2) {
                // Reversed again: the frame is the first parameter and the address the second. The
                // event comes for subframes as well as for the page itself.
                IDispatch* frame = args[1].vt == VT_DISPATCH ? args[1].pdispVal : nullptr;
                // Done before the handler is told, because the handler may destroy the view and
                // with it m_browser.
                if (IsTopFrame(frame))
                    ConnectDocument(); // the rules follow the page actually shown
                m_events->OnDocumentComplete(frame, VariantText(args[0]));
            }
            break;
        case DISPID_TITLECHANGE:
            if (params->cArgs == 1)
                m_events->OnTitleChange(VariantText(args[0]));
            break;
        default:
            break;
        }
    }
    // Two interface pointers to one COM object may differ, but its IUnknown pointer is the same
    // each time. Both sides are therefore reduced to IUnknown before they are compared.
    bool IsTopFrame(IDispatch* frame) const
    {
        CComPtr<IUnknown> a, b;
        return frame && m_browser &&
               SUCCEEDED(frame->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&a))) &&
               SUCCEEDED(m_browser->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&b))) && a.Get() == b.Get();
    }

    // The first reference belongs to the creator, CWebBrowserView::Create, which keeps it in
    // m_site.
    ULONG m_refs = 1;
    // Holds one reference, given back by DisconnectDocument.
    CDocumentSink* m_document = nullptr;
};

CWebBrowserView::~CWebBrowserView()
{
    Destroy();
}

HRESULT CWebBrowserView::Create(HWND parent, const RECT& rect, IHtmlViewEvents* events)
{
    // A second Create replaces the old control; after a failure the view is empty, not back at its
    // former page.
    Destroy();
    CComPtr<IOleObject> object;
    HRESULT result = ::CoCreateInstance(CLSID_WebBrowser, nullptr, CLSCTX_INPROC_SERVER, IID_IOleObject,
                                        reinterpret_cast<void**>(&object));
    if (FAILED(result))
        return result;
    // Made only once the control exists, so a failure above leaves m_site null.
    m_site = new CSite(parent, events);
    m_site->m_object = object;
    // The site must be set before activation, during which the control asks it for the parent
    // window and the frame.
    result = object->SetClientSite(static_cast<IOleClientSite*>(m_site));
    if (SUCCEEDED(result)) {
        RECT position = rect;
        result = object->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, static_cast<IOleClientSite*>(m_site), 0, parent,
                                &position);
    }
    // Each step runs only if the ones before succeeded, and the first failure is what Create
    // returns.
    if (SUCCEEDED(result))
        result = object->QueryInterface(IID_IWebBrowser2, reinterpret_cast<void**>(&m_site->m_browser));
    if (SUCCEEDED(result)) {
        CComPtr<IConnectionPointContainer> container;
        CComPtr<IConnectionPoint> point;
        result = object->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container));
        if (SUCCEEDED(result))
            result = container->FindConnectionPoint(DIID_DWebBrowserEvents2, &point);
        // Connected before Create returns, so the first Navigate already reports its events.
        if (SUCCEEDED(result))
            result = point->Advise(static_cast<IDispatch*>(m_site), &m_site->m_browserCookie);
    }
    if (FAILED(result)) {
        // Copes with a half-built site: a cookie still at kNotConnected skips Unadvise, and a
        // browser pointer never obtained is simply empty.
        Destroy();
        return result;
    }
    // Registers the control for resolving target names of frames and windows. The result is
    // ignored, as is the next one, so neither can make Create fail.
    m_site->m_browser->put_RegisterAsBrowser(VARIANT_TRUE);
    // Keeps the control from accepting dropped files or links and navigating to them.
    m_site->m_browser->put_RegisterAsDropTarget(VARIANT_FALSE);
    return S_OK;
}

HRESULT CWebBrowserView::Navigate(const wchar_t* url)
{
    if (!m_site || !m_site->m_browser)
        return E_FAIL;
    VARIANT target;
    ::VariantInit(&target);
    target.vt = VT_BSTR;
    // The VARIANT owns this copy, and VariantClear frees it after the call.
    target.bstrVal = ::SysAllocString(url);
    // Success means that navigation was started; the page's arrival is reported through
    // OnDocumentComplete.
    const HRESULT result = m_site->m_browser->Navigate2(&target, nullptr, nullptr, nullptr, nullptr);
    ::VariantClear(&target);
    return result;
}

// Returns S_FALSE when there is no HTML document or no first element yet, and a failure code when
// the engine refuses a request. The string is written only with S_OK.
HRESULT CWebBrowserView::GetFirstElementHtml(std::wstring& html)
{
    if (!m_site || !m_site->m_browser)
        return E_FAIL;
    CComPtr<IDispatch> document;
    CComPtr<IHTMLDocument2> document2;
    if (FAILED(m_site->m_browser->get_Document(&document)) || !document ||
        FAILED(document->QueryInterface(IID_IHTMLDocument2, reinterpret_cast<void**>(&document2))))
        return S_FALSE;
    CComPtr<IHTMLElementCollection> all;
    HRESULT result = document2->get_all(&all);
    if (FAILED(result))
        return result;
    if (!all)
        return S_FALSE;
    VARIANT name, index;
    ::VariantInit(&name);
    // A numeric name is taken as a position, so this asks for item 0, the first element in source
    // order. The index argument matters only when a text name matches several elements.
    name.vt = VT_I4;
    name.lVal = 0;
    ::VariantInit(&index);
    index.vt = VT_UI4;
    index.ulVal = 0;
    CComPtr<IDispatch> item;
    CComPtr<IHTMLElement> element;
    if (FAILED(all->item(name, index, &item)) || !item ||
        FAILED(item->QueryInterface(IID_IHTMLElement, reinterpret_cast<void**>(&element))))
        return S_FALSE;
    CComBSTR inner;
    result = element->get_innerHTML(&inner);
    if (FAILED(result))
        return result;
    // Empty content may come as a null BSTR and becomes an empty string, still with S_OK. Passing
    // the length avoids a search for the terminator.
    html = inner ? std::wstring(inner, inner.Length()) : std::wstring();
    return S_OK;
}

void CWebBrowserView::SetRect(const RECT& rect)
{
    // Does nothing without a control. Position and clip are the same, so the whole control is
    // visible.
    CComPtr<IOleInPlaceObject> inPlace;
    if (m_site && m_site->m_object &&
        SUCCEEDED(m_site->m_object->QueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void**>(&inPlace))))
        inPlace->SetObjectRects(&rect, &rect);
}

void CWebBrowserView::Focus()
{
    CComPtr<IDispatch> document;
    CComPtr<IHTMLDocument2> document2;
    CComPtr<IHTMLWindow2> window;
    // Focus goes to the window of the loaded page, so that keys reach its content. Without a page
    // the chain stops and focus stays where it was.
    if (m_site && m_site->m_browser && SUCCEEDED(m_site->m_browser->get_Document(&document)) && document &&
        SUCCEEDED(document->QueryInterface(IID_IHTMLDocument2, reinterpret_cast<void**>(&document2))) &&
        SUCCEEDED(document2->get_parentWindow(&window)) && window)
        window->focus();
}

void CWebBrowserView::Destroy()
{
    // m_site is cleared before anything else, so a nested call made while the control closes finds
    // null and returns at once.
    CSite* site = std::exchange(m_site, nullptr);
    if (!site)
        return;
    // Events are cut off before the control is touched, so nothing it fires while closing reaches
    // the view's owner.
    site->Detach();
    // The connection point is found through m_object, so this has to come before that pointer is
    // released.
    if (site->m_browserCookie != kNotConnected && site->m_object) {
        CComPtr<IConnectionPointContainer> container;
        CComPtr<IConnectionPoint> point;
        if (SUCCEEDED(site->m_object->QueryInterface(IID_IConnectionPointContainer,
                                                     reinterpret_cast<void**>(&container))) &&
            SUCCEEDED(container->FindConnectionPoint(DIID_DWebBrowserEvents2, &point)))
            point->Unadvise(site->m_browserCookie);
        site->m_browserCookie = kNotConnected;
    }
    site->m_browser.Release();
    if (site->m_object) {
        // Closed while the site is still set, then told to drop the site, which ends the control's
        // reference to it.
        site->m_object->Close(OLECLOSE_NOSAVE);
        site->m_object->SetClientSite(nullptr);
        site->m_object.Release();
    }
    // Gives back the view's own reference. When Destroy is called from within an event, Invoke
    // still holds one and the site is deleted when Invoke ends.
    site->Release();
}
