/*
 * Answers the file dialog's notifications, centring the dialog once the system has finished
 * arranging it.
 */
#include "ui/CenteredFileDialog.h"

#include "ui/MultiMonitorSystemWindow.h"

LRESULT CCenteredFileDialogImpl::OnNotify(UINT, WPARAM, LPARAM lParam, BOOL& handled)
{
    const auto* notify = reinterpret_cast<const OFNOTIFYW*>(lParam);
    switch (notify->hdr.code) {
    case CDN_INITDONE:
        if (notify->lpOFN) {
            // The hook's window is a child of the real file dialog, so the parent is what has to
            // move.
            HWND explorer = ::GetParent(m_hWnd);
            if (::IsWindow(explorer))
                CenterWindowOn(explorer, notify->lpOFN->hwndOwner);
        }
        return 0;
    case CDN_INCLUDEITEM:
        // Nonzero keeps the item in the list.
        return 1;
    case CDN_SELCHANGE:
    case CDN_FOLDERCHANGE:
    case CDN_SHAREVIOLATION:
    case CDN_HELP:
    case CDN_FILEOK:
    case CDN_TYPECHANGE:
        return 0;
    default:
        handled = FALSE;
        return 0;
    }
}
