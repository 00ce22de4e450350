#pragma once
// Window centring: a child over its parent's client area, a top-level window
// on the work area of the monitor under the mouse cursor.
#include <windows.h>

// The top-left corner of a w x h window centred on `centre` and kept inside
// `area` (a window larger than the area ends at its right or bottom edge).
POINT ComputeCenteredPosition(int w, int h, const RECT& centre, const RECT& area);

// Centres window; centerOn may be null (a child then takes its parent, any
// other window its owner; only a child uses it).
void CenterWindowOn(HWND window, HWND centerOn);

template <class TBase>
class CMultiMonitorSystemWindow : public TBase {
public:
    void CenterWindow(HWND centerOn = nullptr) { CenterWindowOn(this->m_hWnd, centerOn); }
};

// Stands where a dialog needs no centring.
template <class TBase>
class CNullType : public TBase {
};
