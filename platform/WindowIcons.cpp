/*
 * Loads the big and the small image of one icon resource, keeps both handles in members and passes
 * them to a window with WM_SETICON.
 */
#include "platform/WindowIcons.h"

#include "platform/AppModule.h"

namespace platform {

void CWindowIcons::Apply(HWND window, UINT id)
{
    HINSTANCE resources = AppModule().GetResourceInstance();
    // cx and cy are metric indexes, not pixels; GetSystemMetrics turns them into the size.
    const auto load = [&](int cx, int cy) {
        return static_cast<HICON>(::LoadImageW(resources, MAKEINTRESOURCEW(id), IMAGE_ICON, ::GetSystemMetrics(cx),
                                               ::GetSystemMetrics(cy), 0));
    };
    m_big.Reset(load(SM_CXICON, SM_CYICON));
    // When a load fails, no message is sent for that size.
    if (m_big)
        ::SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_big.Get()));
    m_small.Reset(load(SM_CXSMICON, SM_CYSMICON));
    if (m_small)
        ::SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_small.Get()));
}

} // namespace platform
