#pragma once
// Dialogs from resources implemented by a C++ object, modal (DoModal) or
// modeless (Create). The object is bound before WM_INITDIALOG (WM_SETFONT
// comes first) and kept in DWLP_USER. The init parameter reaches
// WM_INITDIALOG as its lParam. A modeless dialog takes part in the thread's
// message loop (IsDialogMessage) while its window exists.
#include <windows.h>

#include "platform/WindowObjectRoot.h"

namespace platform {

class CDialogImplRoot : public CWindowObjectRoot {
public:
    CDialogImplRoot() = default;
    ~CDialogImplRoot() override;

    BOOL EndDialog(INT_PTR result);
    bool IsModal() const { return m_modal; }

protected:
    INT_PTR DoModalImpl(UINT resourceId, HWND parent, LPARAM initParam);
    HWND CreateImpl(UINT resourceId, HWND parent, LPARAM initParam);

private:
    static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR Dispatch(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    bool m_modal = false;
};

// T names its resource with `enum { IDD = ... };`.
template <class T>
class CDialogImpl : public CDialogImplRoot {
public:
    INT_PTR DoModal(HWND parent = ::GetActiveWindow(), LPARAM initParam = 0)
    {
        return DoModalImpl(T::IDD, parent, initParam);
    }
    HWND Create(HWND parent, LPARAM initParam = 0) { return CreateImpl(T::IDD, parent, initParam); }
};

} // namespace platform
