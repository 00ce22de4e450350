/*
 * Turns an existing static control into a three-picture banner. Attach subclasses the control and
 * Init then loads the pictures, font and cursor; after that, WM_PAINT goes through PaintTo, which
 * builds background, pictures and the PaintText override in a memory bitmap and copies the result
 * to the target. A picture travels from resource bytes through a global memory block and a stream
 * to an IPicture. If one picture is absent, none is drawn, but the text still is.
 */
#include "ui/BannerCtrlImpl.h"

#include <olectl.h>

#include "platform/AppModule.h"

namespace {

constexpr wchar_t kPictureType[] = L"#23"; // RT_HTML

} // namespace

BOOL CBannerCtrlImpl::Attach(HWND control)
{
    if (!SubclassWindow(control))
        return FALSE;
    Init();
    return TRUE;
}

void CBannerCtrlImpl::Init()
{
    const LONG_PTR style = ::GetWindowLongPtrW(m_hWnd, GWL_STYLE);
    // Without SS_NOTIFY a static control sends its parent no click notifications and lets the
    // mouse through to the window below.
    if (!(style & SS_NOTIFY))
        ::SetWindowLongPtrW(m_hWnd, GWL_STYLE, style | SS_NOTIFY);
    for (int index : {0, 2, 1}) {
        if (FAILED(LoadPicture(m_ids[index], m_pictures[index])))
            m_pictures[index].Release();
    }
    LOGFONTW font{};
    HFONT parentFont = reinterpret_cast<HFONT>(::SendMessageW(::GetParent(m_hWnd), WM_GETFONT, 0, 0));
    // The parent's font supplies weight, character set and the other fields; just the face and
    // height are replaced below.
    if (!parentFont || !::GetObjectW(parentFont, sizeof(font), &font))
        ::GetObjectW(::GetStockObject(DEFAULT_GUI_FONT), sizeof(font), &font);
    wcscpy_s(font.lfFaceName, L"Tahoma");
    if (HDC dc = ::GetDC(m_hWnd)) {
        // A negative height means character height, not cell height: 8 points at 96 dpi give
        // -MulDiv(8, 96, 72) = -11.
        font.lfHeight = -::MulDiv(8, ::GetDeviceCaps(dc, LOGPIXELSY), 72);
        ::ReleaseDC(m_hWnd, dc);
    }
    m_font.Reset(::CreateFontIndirectW(&font));
    m_cursor = ::LoadCursorW(nullptr, IDC_HAND);
}

HRESULT CBannerCtrlImpl::LoadResourceData(HMODULE module, const wchar_t* name, const wchar_t* type,
                                          const void** data, DWORD* size)
{
    if (!size || !data)
        return E_POINTER;
    // A missing resource may leave the last error at 0: never report success then.
    auto failure = [] {
        const DWORD error = ::GetLastError();
        return error ? HRESULT_FROM_WIN32(error) : HRESULT_FROM_WIN32(ERROR_RESOURCE_DATA_NOT_FOUND);
    };
    ::SetLastError(0);
    HRSRC found = ::FindResourceW(module, name, type);
    if (!found)
        return failure();
    HGLOBAL loaded = ::LoadResource(module, found);
    const void* locked = loaded ? ::LockResource(loaded) : nullptr;
    const DWORD length = ::SizeofResource(module, found);
    if (!locked || length == 0)
        return failure();
    *data = locked;
    *size = length;
    return S_OK;
}

HRESULT CBannerCtrlImpl::LoadPicture(UINT id, platform::CComPtr<IPicture>& out)
{
    out.Release();
    const void* data = nullptr;
    DWORD size = 0;
    HRESULT result = LoadResourceData(platform::AppModule().GetResourceInstance(), MAKEINTRESOURCEW(id),
                                      kPictureType, &data, &size);
    if (FAILED(result))
        return result;
    HGLOBAL block = ::GlobalAlloc(GMEM_FIXED, size);
    if (!block)
        return E_OUTOFMEMORY;
    memcpy(block, data, size); // GMEM_FIXED: the handle is the address
    platform::CComPtr<IStream> stream;
    // TRUE hands the block to the stream, which frees it with its last reference. If the call
    // fails, the block still belongs to this method.
    result = ::CreateStreamOnHGlobal(block, TRUE, &stream);
    if (FAILED(result)) {
        ::GlobalFree(block);
        return result;
    }
    return ::OleLoadPicture(stream, 0, FALSE, IID_IPicture, reinterpret_cast<void**>(&out));
}

void CBannerCtrlImpl::LayOut(int width, int height, int l, int r, RECT out[3])
{
    // For width 500, height 60, l = 100 and r = 80, the columns are 0 to 100, 100 to 420 and 420
    // to 500, with the outer bottoms at 61.
    out[0] = {0, 0, l, height + 1};
    out[1] = {l, 0, width - r, height};
    out[2] = {width - r, 0, width, height + 1};
}

LRESULT CBannerCtrlImpl::OnPaint(UINT, WPARAM, LPARAM, BOOL&)
{
    PAINTSTRUCT paint;
    HDC dc = ::BeginPaint(m_hWnd, &paint);
    if (dc) {
        RECT client;
        GetClientRect(&client);
        PaintTo(dc, client);
    }
    ::EndPaint(m_hWnd, &paint);
    return 0;
}

void CBannerCtrlImpl::PaintTo(HDC target, const RECT& client)
{
    const int width = client.right - client.left, height = client.bottom - client.top;
    HDC memory = ::CreateCompatibleDC(target);
    if (!memory)
        return;
    // Made compatible with the target because a new memory context holds a monochrome bitmap, and
    // one compatible with that would lose the colours.
    platform::CGdiObject bitmap(::CreateCompatibleBitmap(target, width > 0 ? width : 1, height > 0 ? height : 1));
    // Kept so that the bitmap can be deselected at the end; GDI does not delete a bitmap that is
    // still selected into a context.
    HGDIOBJ oldBitmap = ::SelectObject(memory, bitmap.Get());
    ::SetViewportOrgEx(memory, -client.left, -client.top, nullptr);
    ::SetBkColor(memory, ::GetSysColor(COLOR_WINDOWTEXT));
    ::ExtTextOutW(memory, 0, 0, ETO_OPAQUE, &client, nullptr, 0, nullptr);
    if (HasAllPictures()) {
        OLE_XSIZE_HIMETRIC w[3];
        OLE_YSIZE_HIMETRIC h[3];
        for (int i = 0; i < 3; ++i) {
            m_pictures[i]->get_Width(&w[i]);
            m_pictures[i]->get_Height(&h[i]);
        }
        const int dpi = ::GetDeviceCaps(memory, LOGPIXELSX);
        RECT places[3];
        // OLE pictures measure in hundredths of a millimetre, 2540 to the inch: a width of 2646 at
        // 96 dpi becomes 100 pixels.
        LayOut(width, height, ::MulDiv(w[0], dpi, 2540), ::MulDiv(w[2], dpi, 2540), places);
        for (int i = 0; i < 3; ++i) {
            const RECT& p = places[i];
            // The picture's vertical axis points up, so the source starts at h[i] and runs by
            // -h[i]; otherwise it would appear upside down.
            m_pictures[i]->Render(memory, p.left, p.top, p.right - p.left, p.bottom - p.top, 0, h[i], w[i], -h[i],
                                  nullptr);
        }
    }
    PaintText(memory, client);
    ::BitBlt(target, client.left, client.top, width, height, memory, client.left, client.top, SRCCOPY);
    ::SelectObject(memory, oldBitmap);
    ::DeleteDC(memory);
}

LRESULT CBannerCtrlImpl::OnSetCursor(UINT, WPARAM, LPARAM, BOOL& handled)
{
    if (!m_cursor) {
        handled = FALSE;
        return 0;
    }
    ::SetCursor(m_cursor);
    return TRUE;
}
