/*
 * Connects a Win32 dialog window to its C++ object and routes its messages. DoModalImpl and
 * CreateImpl leave the object in a thread-local slot; the first message DialogProc receives moves
 * it into DWLP_USER, where later messages find it. Dispatch then runs the message map and turns
 * its outcome into what the dialog manager expects. On WM_NCDESTROY it breaks the link and lets
 * the final message run.
 */
#include "platform/DialogImpl.h"

#include "platform/AppModule.h"
#include "platform/MessageLoop.h"

namespace platform {
namespace {

thread_local CDialogImplRoot* t_creating = nullptr;

// Messages whose result a dialog procedure returns directly instead of
// through DWLP_MSGRESULT.
bool ReturnsDirectly(UINT message)
{
    switch (message) {
    case WM_COMPAREITEM:
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM:
    case WM_INITDIALOG:
    case WM_QUERYDRAGICON:
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
        return true;
    default:
        return false;
    }
}

} // namespace

CDialogImplRoot::~CDialogImplRoot()
{
    // The window can outlive the object, and the slot is cleared only if it still points here;
    // later messages then end at DialogProc's null check.
    if (m_hWnd && ::IsWindow(m_hWnd) &&
        reinterpret_cast<CDialogImplRoot*>(::GetWindowLongPtrW(m_hWnd, DWLP_USER)) == this)
        ::SetWindowLongPtrW(m_hWnd, DWLP_USER, 0);
}

INT_PTR CDialogImplRoot::DoModalImpl(UINT resourceId, HWND parent, LPARAM initParam)
{
    m_modal = true;
    CDialogImplRoot* saved = t_creating;
    t_creating = this;
    const INT_PTR result = ::DialogBoxParamW(AppModule().GetResourceInstance(), MAKEINTRESOURCEW(resourceId), parent,
                                             DialogProc, initParam);
    // DialogProc has normally emptied the slot; if creation fails before any message, this keeps a
    // pointer to this object from reaching the next dialog.
    t_creating = saved;
    return result;
}

HWND CDialogImplRoot::CreateImpl(UINT resourceId, HWND parent, LPARAM initParam)
{
    m_modal = false;
    CDialogImplRoot* saved = t_creating;
    t_creating = this;
    HWND window = ::CreateDialogParamW(AppModule().GetResourceInstance(), MAKEINTRESOURCEW(resourceId), parent,
                                       DialogProc, initParam);
    t_creating = saved;
    if (window) {
        if (CMessageLoop* loop = AppModule().GetMessageLoop())
            loop->AddDialog(window);
    }
    return window;
}

BOOL CDialogImplRoot::EndDialog(INT_PTR result)
{
    // ::EndDialog ends the modal loop and makes DialogBoxParamW return result; a modeless window
    // is simply destroyed and result is dropped.
    if (m_modal)
        return ::EndDialog(m_hWnd, result);
    return ::DestroyWindow(m_hWnd);
}

INT_PTR CALLBACK CDialogImplRoot::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* self = reinterpret_cast<CDialogImplRoot*>(::GetWindowLongPtrW(window, DWLP_USER));
    if (!self && t_creating) {
        self = t_creating;
        // Emptied at once, so another window that reaches DialogProc during this creation does not
        // bind to the same object.
        t_creating = nullptr;
        self->m_hWnd = window;
        ::SetWindowLongPtrW(window, DWLP_USER, reinterpret_cast<LONG_PTR>(self));
    }
    if (!self)
        return FALSE;
    return self->Dispatch(window, message, wParam, lParam);
}

INT_PTR CDialogImplRoot::Dispatch(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    BOOL handled = FALSE;
    {
        // The inner block ends this scope, which was given *this, before the final message that
        // may destroy the object.
        CurrentMessageScope current(*this, window, message, wParam, lParam);
        // The one boundary of this dialog's handlers: an exception leaves the
        // message to the dialog manager's default (FALSE), never unwinds into Win32.
        try {
            handled = ProcessWindowMessage(window, message, wParam, lParam, result, 0);
        } catch (...) {
            LogHandlerException(L"Dialog", message);
            handled = FALSE;
            result = 0;
        }
    }

    if (message == WM_NCDESTROY) {
        if (!m_modal) {
            if (CMessageLoop* loop = AppModule().GetMessageLoop())
                loop->RemoveDialog(window);
        }
        ::SetWindowLongPtrW(window, DWLP_USER, 0);
        SetFinalMessageDue();
    }
    if (RunFinalMessageIfDue(window, L"Dialog final message")) // this may be gone
        return handled ? (ReturnsDirectly(message) ? static_cast<INT_PTR>(result) : TRUE) : FALSE;

    if (!handled)
        return FALSE;
    // For example, WM_CTLCOLOREDIT returns its brush as the value itself, while WM_NOTIFY leaves
    // its result in DWLP_MSGRESULT and returns TRUE.
    if (ReturnsDirectly(message))
        return static_cast<INT_PTR>(result);
    ::SetWindowLongPtrW(window, DWLP_MSGRESULT, result);
    return TRUE;
}

} // namespace platform
