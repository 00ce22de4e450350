/*
 * Lays out a dialog's controls from a snapshot instead of from their last positions. Init records
 * the client size, the window size and the rectangle of each listed control it finds. OnSize
 * applies the difference between the new and the recorded client size to those rectangles, so
 * repeated resizing adds no drift. OnGetMinMaxInfo can hold the window to its recorded size as the
 * lower limit. Until Init has run, both do nothing.
 */
#include "platform/DialogResize.h"

namespace platform {

void CDialogResizeCore::Init(HWND dialog, const DlgResizeEntry* entries, size_t count, bool gripper,
                             bool minTrackSize)
{
    // A dialog without a sizing border cannot be resized by the user.
    const LONG_PTR style = ::GetWindowLongPtrW(dialog, GWL_STYLE);
    if (!(style & WS_THICKFRAME))
        ::SetWindowLongPtrW(dialog, GWL_STYLE, style | WS_THICKFRAME);

    RECT client;
    ::GetClientRect(dialog, &client);
    m_initialClient = {client.right - client.left, client.bottom - client.top};
    RECT window;
    ::GetWindowRect(dialog, &window);
    // Outer window size, not client size, because ptMinTrackSize limits the whole window with its
    // frame.
    m_minTrack = {window.right - window.left, window.bottom - window.top};
    m_useMinTrack = minTrackSize;

    m_items.clear();
    for (size_t i = 0; i < count; ++i) {
        HWND control = ::GetDlgItem(dialog, entries[i].id);
        if (!control)
            continue;
        RECT rect;
        ::GetWindowRect(control, &rect);
        ::MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
        m_items.push_back({entries[i].id, entries[i].flags, rect});
    }

    // A repeated Init refreshes the snapshot but keeps the existing gripper.
    if (gripper && !m_gripper) {
        const int cx = ::GetSystemMetrics(SM_CXVSCROLL);
        const int cy = ::GetSystemMetrics(SM_CYHSCROLL);
        m_gripper = ::CreateWindowExW(0, L"SCROLLBAR", nullptr,
                                      WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | SBS_SIZEBOX | SBS_SIZEGRIP |
                                          SBS_SIZEBOXBOTTOMRIGHTALIGN,
                                      client.right - cx, client.bottom - cy, cx, cy, dialog,
                                      reinterpret_cast<HMENU>(static_cast<INT_PTR>(kGripperId)), nullptr, nullptr);
    }
    m_initialised = true;
}

void CDialogResizeCore::OnSize(HWND dialog, WPARAM type, int width, int height)
{
    // WM_SIZE can arrive before there is a snapshot, and a minimised window has no useful client
    // size to lay out for.
    if (!m_initialised || type == SIZE_MINIMIZED)
        return;
    if (m_gripper) {
        if (type == SIZE_MAXIMIZED) {
            ::ShowWindow(m_gripper, SW_HIDE);
        } else {
            const int cx = ::GetSystemMetrics(SM_CXVSCROLL);
            const int cy = ::GetSystemMetrics(SM_CYHSCROLL);
            ::SetWindowPos(m_gripper, HWND_TOP, width - cx, height - cy, cx, cy, SWP_NOACTIVATE | SWP_SHOWWINDOW);
        }
    }
    // With a recorded client of 300 by 200 and a new one of 400 by 250, dx is 100 and dy is 50. A
    // control spanning 10 to 110 across then spans 110 to 210 with DLSZ_MOVE_X, or 10 to 210 with
    // DLSZ_SIZE_X.
    const int dx = width - m_initialClient.cx;
    const int dy = height - m_initialClient.cy;
    HDWP defer = ::BeginDeferWindowPos(static_cast<int>(m_items.size()));
    for (const TItem& item : m_items) {
        HWND control = ::GetDlgItem(dialog, item.id);
        if (!control)
            continue;
        RECT rect = item.rect;
        // If both flags of an axis are set, moving wins and the size stays.
        if (item.flags & DLSZ_MOVE_X)
            ::OffsetRect(&rect, dx, 0);
        else if (item.flags & DLSZ_SIZE_X)
            rect.right += dx;
        if (item.flags & DLSZ_MOVE_Y)
            ::OffsetRect(&rect, 0, dy);
        else if (item.flags & DLSZ_SIZE_Y)
            rect.bottom += dy;
        // Shrinking can push the right edge past the left: a control 50 wide with dx of -80 would
        // come to -30, so its width becomes 0.
        const int w = rect.right > rect.left ? rect.right - rect.left : 0;
        const int h = rect.bottom > rect.top ? rect.bottom - rect.top : 0;
        const UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
        if (defer)
            defer = ::DeferWindowPos(defer, control, nullptr, rect.left, rect.top, w, h, flags);
        else
            ::SetWindowPos(control, nullptr, rect.left, rect.top, w, h, flags);
    }
    if (defer)
        ::EndDeferWindowPos(defer);
    // Group boxes and statics leave traces of their old places otherwise.
    ::InvalidateRect(dialog, nullptr, TRUE);
}

void CDialogResizeCore::OnGetMinMaxInfo(MINMAXINFO* info) const
{
    if (m_initialised && m_useMinTrack && info)
        info->ptMinTrackSize = m_minTrack;
}

} // namespace platform
