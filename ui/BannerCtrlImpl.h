#pragma once
// The banner strip shared by the About dialog and the main window: it takes
// over static control 1046 of its dialog, draws a left picture at its
// natural width, a middle one stretched over the gap and a right one at its
// natural width through a memory bitmap, shows the system hand cursor and
// reports clicks to its dialog as WM_COMMAND 1046 (the static's SS_NOTIFY).
// The pictures are resources of type 23 (BMP or JPEG data). Member of its
// dialog; user-interface thread only.
#include <windows.h>
#include <ocidl.h>
#include <olectl.h>

#include "platform/ComPtr.h"
#include "platform/Handle.h"
#include "platform/WindowImpl.h"

class CBannerCtrlImpl : public platform::CWindowImplRoot {
public:
    CBannerCtrlImpl(UINT leftId, UINT middleId, UINT rightId) : m_ids{leftId, middleId, rightId} {}

    // Subclasses the dialog's control, then Init.
    BOOL Attach(HWND control);
    // SS_NOTIFY, the pictures (left, right, then middle; a failure leaves
    // that one null), the 8-point Tahoma font, the hand cursor.
    void Init();

    bool HasAllPictures() const { return m_pictures[0] && m_pictures[1] && m_pictures[2]; }
    HFONT GetFont() const { return static_cast<HFONT>(m_font.Get()); }

    // The resource's bytes. E_POINTER for a null size; a missing resource or
    // an empty one fails even when the last error is 0.
    static HRESULT LoadResourceData(HMODULE module, const wchar_t* name, const wchar_t* type, const void** data,
                                    DWORD* size);
    static HRESULT LoadPicture(UINT id, platform::CComPtr<IPicture>& out);

    // The banner as WM_PAINT draws it, into any device context.
    void PaintTo(HDC target, const RECT& client);

    // The three destinations for a client area of width x height and left
    // and right pictures of l and r pixels: the outer two one pixel taller.
    static void LayOut(int width, int height, int l, int r, RECT out[3]);

    BEGIN_MSG_MAP(CBannerCtrlImpl)
        MESSAGE_HANDLER(WM_ERASEBKGND, OnEraseBackground)
        MESSAGE_HANDLER(WM_PAINT, OnPaint)
        MESSAGE_HANDLER(WM_SETCURSOR, OnSetCursor)
    END_MSG_MAP()

protected:
    // Drawn over the pictures into the memory context; nothing by default.
    virtual void PaintText(HDC, const RECT&) {}

private:
    LRESULT OnEraseBackground(UINT, WPARAM, LPARAM, BOOL&) { return 1; }
    LRESULT OnPaint(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnSetCursor(UINT, WPARAM, LPARAM, BOOL&);

    UINT m_ids[3];
    platform::CComPtr<IPicture> m_pictures[3]; // left, middle, right
    platform::CGdiObject m_font;
    // The shared system cursor: never destroyed.
    HCURSOR m_cursor = nullptr;
};
