#pragma once
// Popup menus: translated items, shown on a monitor. User-interface thread.
#include <windows.h>

// Every item (submenus first) whose command id has a text gets that text
// through the language manager; the others keep the resource's text.
void LocalizeMenu(HMENU menu);

// The point with x moved into [left, right] of the work area when it lies on
// no monitor; y stays.
POINT ClampToWorkArea(POINT point, const RECT& workArea);

// Localizes menu and shows it at screenPoint; the command arrives at owner
// as WM_COMMAND (with TPM_RETURNCMD in `flags` it is the result instead).
// The result of TrackPopupMenuEx.
BOOL TrackPopupMenuOnMonitor(HWND owner, HMENU menu, const POINT* screenPoint, UINT flags = 0);

// The file-list menu of the files dialog (popup 4 of menu 133) at screenPoint.
BOOL ShowFileListMenu(HWND owner, const POINT* screenPoint);
