#pragma once
// A file dialog that centres itself like our own dialogs: over its owner
// when it has one, else on the monitor under the mouse cursor.
#include <windows.h>
#include <commdlg.h>

#include "platform/FileDialog.h"

class CCenteredFileDialogImpl : public platform::CFileDialogImpl {
public:
    using platform::CFileDialogImpl::CFileDialogImpl;

    BEGIN_MSG_MAP(CCenteredFileDialogImpl)
        MESSAGE_HANDLER(WM_NOTIFY, OnNotify)
    END_MSG_MAP()

private:
    LRESULT OnNotify(UINT, WPARAM, LPARAM lParam, BOOL& handled);
};
