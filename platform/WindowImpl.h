#pragma once
// Windows implemented by a C++ object. The object is bound to its window from
// the window's first message (before WM_NCCREATE / WM_CREATE) through a
// thread-local "object being created" and GWLP_USERDATA; no executable
// thunks. Foreign windows can be subclassed (SetWindowSubclass).
// OnFinalMessage runs once the outermost message for the window has returned
// after WM_NCDESTROY; the object may delete itself there.
#include <string>
#include <windows.h>

#include "platform/WindowObjectRoot.h"

namespace platform {

struct WndClassInfo {
    const wchar_t* className = nullptr; // null: a name is made up
    UINT style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
    HBRUSH background = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    const wchar_t* cursor = IDC_ARROW;  // a system cursor id
    HICON icon = nullptr;
    HICON smallIcon = nullptr;
};

class CWindowImplRoot : public CWindowObjectRoot {
public:
    CWindowImplRoot() = default;
    ~CWindowImplRoot() override;

    // The default processing: DefWindowProcW, or the previous procedure of a
    // subclassed window.
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    BOOL SubclassWindow(HWND window);
    // Stops dispatch to this object; the window goes on with its own procedure.
    HWND UnsubclassWindow();

protected:
    HWND CreateImpl(const WndClassInfo& info, HWND parent, const RECT* rect, const wchar_t* name,
                    DWORD style, DWORD exStyle, HMENU menuOrId, void* param);

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK SubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                         UINT_PTR id, DWORD_PTR refData);
    LRESULT Dispatch(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void Unbind();

    bool m_subclassed = false;
};

template <class T>
class CWindowImpl : public CWindowImplRoot {
public:
    // A class overrides this to name its window class and its looks.
    static WndClassInfo& GetWndClassInfo()
    {
        static WndClassInfo info;
        return info;
    }

    HWND Create(HWND parent, const RECT* rect = nullptr, const wchar_t* name = nullptr, DWORD style = 0,
                DWORD exStyle = 0, HMENU menuOrId = nullptr, void* param = nullptr)
    {
        return CreateImpl(T::GetWndClassInfo(), parent, rect, name, style, exStyle, menuOrId, param);
    }
};

} // namespace platform
