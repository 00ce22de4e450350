#pragma once
// Dialog resizing: listed controls move or grow with the dialog's client
// area, a size gripper sits in the bottom-right corner (hidden while the
// dialog is maximised) and the dialog cannot be made smaller than it was at
// DlgResize_Init. T lists its controls in GetDlgResizeMap() and chains this
// map before its own WM_SIZE handling. User-interface thread only.
#include <cstddef>
#include <vector>
#include <windows.h>

#include "platform/MessageMap.h"

namespace platform {

enum : unsigned {
    DLSZ_SIZE_X = 0x1,
    DLSZ_SIZE_Y = 0x2,
    DLSZ_MOVE_X = 0x4,
    DLSZ_MOVE_Y = 0x8,
};

struct DlgResizeEntry {
    int id;
    unsigned flags;
};

// The layout state of one dialog, independent of the dialog's class.
class CDialogResizeCore {
public:
    static constexpr int kGripperId = 0x7FF0;

    // Records the current client size and control rectangles.
    void Init(HWND dialog, const DlgResizeEntry* entries, size_t count, bool gripper, bool minTrackSize);
    // Lays the controls out for the new client size.
    void OnSize(HWND dialog, WPARAM type, int width, int height);
    void OnGetMinMaxInfo(MINMAXINFO* info) const;
    bool IsInitialised() const { return m_initialised; }
    HWND GetGripper() const { return m_gripper; }

private:
    struct TItem {
        int id;
        unsigned flags;
        RECT rect; // client coordinates at Init
    };
    std::vector<TItem> m_items;
    SIZE m_initialClient{};
    POINT m_minTrack{};
    bool m_useMinTrack = false;
    bool m_initialised = false;
    HWND m_gripper = nullptr;
};

template <class T>
class CDialogResize {
public:
    void DlgResize_Init(bool gripper = true, bool minTrackSize = true)
    {
        size_t count = 0;
        const DlgResizeEntry* entries = T::GetDlgResizeMap(count);
        m_resize.Init(static_cast<T*>(this)->m_hWnd, entries, count, gripper, minTrackSize);
    }
    HWND GetResizeGripper() const { return m_resize.GetGripper(); }

    BEGIN_MSG_MAP_MIXIN(CDialogResize)
        MESSAGE_HANDLER(WM_SIZE, OnResizeSize)
        MESSAGE_HANDLER(WM_GETMINMAXINFO, OnResizeGetMinMaxInfo)
    END_MSG_MAP()

private:
    LRESULT OnResizeSize(UINT, WPARAM wParam, LPARAM lParam, BOOL& handled)
    {
        m_resize.OnSize(static_cast<T*>(this)->m_hWnd, wParam, LOWORD(lParam), HIWORD(lParam));
        handled = FALSE;
        return 0;
    }
    LRESULT OnResizeGetMinMaxInfo(UINT, WPARAM, LPARAM lParam, BOOL&)
    {
        m_resize.OnGetMinMaxInfo(reinterpret_cast<MINMAXINFO*>(lParam));
        return 0;
    }

    CDialogResizeCore m_resize;
};

} // namespace platform
