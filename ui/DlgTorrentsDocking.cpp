// The main window: placement and docking at the edges of the work area.
#include "ui/DlgTorrents.h"

#include <commctrl.h>
#include <cwchar>

#include "core/PlaceholderFormat.h"
#include "core/RegistrySettings.h"
#include "ui/MainWindowPlacement.h"

// Keeps the main window's rectangle in the settings and snaps the window to the work area while
// the user drags it. Sizing and moving share one flag: OnSizing sets m_sizing and snaps the
// dragged edge, OnMoving clears it, and OnWindowPosChanging snaps the position while it is clear.
// When the drag ends, OnExitSizeMove saves the rectangle for LoadWindowRect, which fails if one of
// the four values cannot be read and writes to the caller after all four were read.
bool CDlgTorrents::LoadWindowRect(RECT* out)
{
    DWORD values[4];
    const wchar_t* names[4] = {L"Left", L"Top", L"Right", L"Bottom"};
    for (int i = 0; i < 4; ++i) {
        if (FAILED(GetSettings()->GetDword(L"View", names[i], &values[i])))
            return false;
    }
    if (out)
        *out = {static_cast<LONG>(values[0]), static_cast<LONG>(values[1]), static_cast<LONG>(values[2]),
                static_cast<LONG>(values[3])};
    return true;
}

bool CDlgTorrents::SaveWindowRect(const RECT* rect)
{
    if (!rect)
        return false;
    const LONG values[4] = {rect->left, rect->top, rect->right, rect->bottom};
    const wchar_t* names[4] = {L"Left", L"Top", L"Right", L"Bottom"};
    for (int i = 0; i < 4; ++i) {
        // Negative coordinates survive the unsigned store: -8 is written as 4294967288 and
        // LoadWindowRect casts it back to -8.
        if (FAILED(GetSettings()->SetDword(L"View", names[i], static_cast<DWORD>(values[i]))))
            return false;
    }
    return true;
}

LRESULT CDlgTorrents::OnSizing(UINT, WPARAM wParam, LPARAM lParam, BOOL& handled)
{
    handled = FALSE;
    auto* rect = reinterpret_cast<RECT*>(lParam);
    if (!rect || wParam < WMSZ_LEFT || wParam > WMSZ_BOTTOMRIGHT)
        return 0;
    m_sizing = true;
    *rect = SnapSizingRect(*rect, static_cast<int>(wParam), WorkAreaNearest(*rect));
    return 0;
}

LRESULT CDlgTorrents::OnMoving(UINT, WPARAM, LPARAM, BOOL& handled)
{
    handled = FALSE;
    m_sizing = false;
    return 0;
}

LRESULT CDlgTorrents::OnWindowPosChanging(UINT, WPARAM, LPARAM lParam, BOOL& handled)
{
    handled = FALSE;
    auto* pos = reinterpret_cast<WINDOWPOS*>(lParam);
    // Sizing from the left or top also changes x and y; snapping those here would work against the
    // edge OnSizing has just placed.
    if (m_sizing || !pos || (pos->flags & SWP_NOMOVE))
        return 0;
    RECT window;
    GetWindowRect(&window);
    const int width = window.right - window.left;
    const int height = window.bottom - window.top;
    POINT point{pos->x, pos->y};
    HMONITOR monitor = ::MonitorFromPoint(point, MONITOR_DEFAULTTONEAREST);
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    if (!monitor || !::GetMonitorInfoW(monitor, &info))
        return 0;
    const POINT snapped = SnapWindowPosition(point, width, height, info.rcWork);
    pos->x = snapped.x;
    pos->y = snapped.y;
    return 0;
}

LRESULT CDlgTorrents::OnExitSizeMove(UINT, WPARAM, LPARAM, BOOL& handled)
{
    handled = FALSE;
    WINDOWPLACEMENT placement{};
    placement.length = sizeof(placement);
    // The normal position is the restored rectangle, so a maximized window does not save its
    // maximized size.
    if (::GetWindowPlacement(m_hWnd, &placement) && SaveWindowRect(&placement.rcNormalPosition) && m_onPlacementSaved)
        m_onPlacementSaved();
    return 0;
}
