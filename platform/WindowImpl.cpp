/*
 * Binds C++ objects to windows and routes messages to their message maps. CreateImpl registers the
 * class, leaves the object in t_creating and creates the window; WindowProc picks the object up at
 * the first message and finds it in GWLP_USERDATA from then on. Subclassed windows reach the same
 * Dispatch through SubclassProc. Dispatch tries ProcessWindowMessage, then the default processing,
 * and after WM_NCDESTROY it unbinds the object and lets the final message run once no outer
 * message is left.
 */
#include "platform/WindowImpl.h"

#include <commctrl.h>
#include <cstdio>
#include <map>
#include <mutex>

#include "platform/AppModule.h"

namespace platform {
namespace {

thread_local CWindowImplRoot* t_creating = nullptr;
constexpr UINT_PTR kSubclassId = 0xC0DE;

// Registers each distinct class once per process.
const wchar_t* EnsureClass(const WndClassInfo& info, WNDPROC proc)
{
    static std::mutex lock;
    // Keyed by the address of the info, not by its content, so an info must stay in place for the
    // life of the process, as the static one in GetWndClassInfo does. Map entries do not move, so
    // the returned c_str() stays valid after the lock is released.
    static std::map<const WndClassInfo*, std::wstring> registered;
    std::lock_guard<std::mutex> guard(lock);
    auto it = registered.find(&info);
    if (it != registered.end())
        return it->second.c_str();

    std::wstring name;
    if (info.className) {
        name = info.className;
    } else {
        wchar_t generated[48];
        // The address makes the name differ from one info to the next.
        std::swprintf(generated, 48, L"Corvane:%p", static_cast<const void*>(&info));
        name = generated;
    }
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.style = info.style;
    wc.lpfnWndProc = proc;
    wc.hInstance = AppModule().GetModuleInstance();
    wc.hIcon = info.icon;
    wc.hIconSm = info.smallIcon;
    wc.hCursor = info.cursor ? ::LoadCursorW(nullptr, info.cursor) : nullptr;
    wc.hbrBackground = info.background;
    wc.lpszClassName = name.c_str();
    if (!::RegisterClassExW(&wc) && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return nullptr;
    return registered.emplace(&info, name).first->second.c_str();
}

} // namespace

CWindowImplRoot::~CWindowImplRoot()
{
    // A window that outlives its object must not reach freed memory.
    if (m_hWnd && ::IsWindow(m_hWnd))
        Unbind();
}

HWND CWindowImplRoot::CreateImpl(const WndClassInfo& info, HWND parent, const RECT* rect, const wchar_t* name,
                                 DWORD style, DWORD exStyle, HMENU menuOrId, void* param)
{
    const wchar_t* className = EnsureClass(info, WindowProc);
    if (!className)
        return nullptr;
    int x = CW_USEDEFAULT, y = CW_USEDEFAULT, cx = CW_USEDEFAULT, cy = CW_USEDEFAULT;
    // The rect holds edges, CreateWindowExW wants a size: {10, 20, 110, 70} becomes x 10, y 20, cx
    // 100, cy 50.
    if (rect) {
        x = rect->left;
        y = rect->top;
        cx = rect->right - rect->left;
        cy = rect->bottom - rect->top;
    }
    CWindowImplRoot* saved = t_creating;
    t_creating = this;
    HWND window = ::CreateWindowExW(exStyle, className, name, style, x, y, cx, cy, parent, menuOrId,
                                    AppModule().GetModuleInstance(), param);
    // If creation failed before any message arrived, t_creating still points to this object.
    // Putting the old value back keeps a later window from being bound to it.
    t_creating = saved;
    return window;
}

LRESULT CALLBACK CWindowImplRoot::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* self = reinterpret_cast<CWindowImplRoot*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!self && t_creating) {
        self = t_creating;
        // Cleared at once, so that a window created inside this one's WM_CREATE handler is not
        // bound to the same object.
        t_creating = nullptr;
        self->m_hWnd = window;
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    if (!self)
        return ::DefWindowProcW(window, message, wParam, lParam);
    return self->Dispatch(window, message, wParam, lParam);
}

LRESULT CALLBACK CWindowImplRoot::SubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                               UINT_PTR /*id*/, DWORD_PTR refData)
{
    return reinterpret_cast<CWindowImplRoot*>(refData)->Dispatch(window, message, wParam, lParam);
}

LRESULT CWindowImplRoot::Dispatch(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    {
        // The scope ends with the inner block, so m_depth has dropped back before
        // RunFinalMessageIfDue tests it.
        CurrentMessageScope current(*this, window, message, wParam, lParam);
        // The one boundary of this window's handlers: nothing unwinds into Win32.
        try {
            if (!ProcessWindowMessage(window, message, wParam, lParam, result, 0))
                result = DefWindowProc(message, wParam, lParam);
        } catch (...) {
            LogHandlerException(L"Window", message);
            result = DefWindowProc(message, wParam, lParam);
        }
    }

    // Reached even when the handler threw, so the object is unbound in that case too.
    if (message == WM_NCDESTROY) {
        Unbind();
        SetFinalMessageDue();
    }
    RunFinalMessageIfDue(window, L"Window final message"); // this may be gone
    // A local, so it can still be returned when OnFinalMessage has deleted the object.
    return result;
}

LRESULT CWindowImplRoot::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (m_subclassed)
        return ::DefSubclassProc(m_hWnd, message, wParam, lParam);
    return ::DefWindowProcW(m_hWnd, message, wParam, lParam);
}

BOOL CWindowImplRoot::SubclassWindow(HWND window)
{
    // An object serves one window at a time; a second binding is refused while m_hWnd is set.
    if (m_hWnd || !::IsWindow(window))
        return FALSE;
    if (!::SetWindowSubclass(window, SubclassProc, kSubclassId, reinterpret_cast<DWORD_PTR>(this)))
        return FALSE;
    m_hWnd = window;
    m_subclassed = true;
    return TRUE;
}

HWND CWindowImplRoot::UnsubclassWindow()
{
    // Only a subclassed window can be released; one made by CreateImpl gives null and stays bound.
    if (!m_subclassed)
        return nullptr;
    HWND window = m_hWnd;
    Unbind();
    m_hWnd = nullptr;
    return window;
}

// Leaves m_hWnd as it is: UnsubclassWindow and RunFinalMessageIfDue clear it themselves.
// GWLP_USERDATA is zeroed only while it still points to this object; WindowProc then sends later
// messages to the default processing.
void CWindowImplRoot::Unbind()
{
    if (m_subclassed) {
        ::RemoveWindowSubclass(m_hWnd, SubclassProc, kSubclassId);
        m_subclassed = false;
    } else if (m_hWnd && reinterpret_cast<CWindowImplRoot*>(::GetWindowLongPtrW(m_hWnd, GWLP_USERDATA)) == this) {
        ::SetWindowLongPtrW(m_hWnd, GWLP_USERDATA, 0);
    }
}

} // namespace platform
