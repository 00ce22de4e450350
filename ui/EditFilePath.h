#pragma once
// The path edit of the files and create-torrent dialogs: subclasses an edit
// of a dialog, completes file-system paths as the user types, takes one
// dropped file or folder, and hands out its text trimmed of spaces when it
// does not have the focus. User-interface thread only.
#include <windows.h>

#include "platform/WindowImpl.h"

namespace Common {

class CEditFilePath : public platform::CWindowImplRoot {
public:
    // Subclasses the edit and turns on auto-completion.
    BOOL SubclassWindow(HWND edit);

    BEGIN_MSG_MAP(CEditFilePath)
        MESSAGE_HANDLER(WM_DROPFILES, OnDropFiles)
        MESSAGE_HANDLER(WM_GETTEXT, OnGetText)
        MESSAGE_HANDLER(WM_COMMAND, OnEditCommand)
    END_MSG_MAP()

private:
    void OnSubclassed();
    LRESULT OnDropFiles(UINT, WPARAM wParam, LPARAM, BOOL& handled);
    LRESULT OnGetText(UINT, WPARAM wParam, LPARAM lParam, BOOL& handled);
    LRESULT OnEditCommand(UINT, WPARAM wParam, LPARAM, BOOL& handled);
};

} // namespace Common
