/*
 * Translates a resource menu in place and opens it at a screen position. ShowFileListMenu loads
 * the menu and passes one of its popups to TrackPopupMenuOnMonitor, which localizes it before it
 * appears and corrects a position that no monitor contains. The texts are looked up again at each
 * showing.
 */
#include "core/PopupMenu.h"

#include <string>

#include "core/LanguageManager.h"
#include "platform/AppModule.h"
#include "platform/Menu.h"
#include "resources/resource.h"

void LocalizeMenu(HMENU menu)
{
    const int count = ::GetMenuItemCount(menu);
    for (int position = 0; position < count; ++position) {
        if (HMENU sub = ::GetSubMenu(menu, position))
            LocalizeMenu(sub);
        const UINT id = ::GetMenuItemID(menu, position);
        // A separator has id 0 and an item that opens a submenu reports -1. Neither has a command
        // id to look up, so a submenu's own title keeps its text.
        if (id == 0 || id == static_cast<UINT>(-1))
            continue;
        std::wstring text;
        if (FAILED(GetLanguageManager()->Translate(platform::AppModule().GetResourceInstance(), id, text)) ||
            text.empty())
            continue;
        MENUITEMINFOW info{};
        info.cbSize = sizeof(info);
        info.fMask = MIIM_STRING;
        info.dwTypeData = text.data();
        ::SetMenuItemInfoW(menu, static_cast<UINT>(position), TRUE, &info);
    }
}

POINT ClampToWorkArea(POINT point, const RECT& workArea)
{
    if (point.x < workArea.left)
        point.x = workArea.left;
    else if (point.x > workArea.right)
        point.x = workArea.right;
    return point;
}

BOOL TrackPopupMenuOnMonitor(HWND owner, HMENU menu, const POINT* screenPoint, UINT flags)
{
    LocalizeMenu(menu);
    POINT point = screenPoint ? *screenPoint : POINT{0, 0};
    // A point on a monitor but outside its work area, such as one on the taskbar, is left as it
    // is.
    if (!::MonitorFromPoint(point, MONITOR_DEFAULTTONULL)) {
        MONITORINFO info{};
        info.cbSize = sizeof(info);
        if (::GetMonitorInfoW(::MonitorFromPoint(point, MONITOR_DEFAULTTONEAREST), &info))
            point = ClampToWorkArea(point, info.rcWork);
    }
    return ::TrackPopupMenuEx(menu, flags, point.x, point.y, owner, nullptr);
}

BOOL ShowFileListMenu(HWND owner, const POINT* screenPoint)
{
    platform::CMenu menu;
    if (!menu.LoadMenu(platform::AppModule().GetResourceInstance(), IDR_POPUP_MENUS))
        return FALSE;
    // Positions count from zero, so this is the fifth popup.
    HMENU popup = menu.GetSubMenu(4);
    return popup ? TrackPopupMenuOnMonitor(owner, popup, screenPoint) : FALSE;
}
