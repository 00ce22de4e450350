/*
 * Runs the common open or save dialog and passes the hook's messages to a C++ object. The
 * constructor fills m_ofn with pointers into the object's own buffers and puts the object itself
 * in lCustData. While DoModal shows the dialog, HookProc picks the object up at WM_INITDIALOG and
 * forwards messages to its message map.
 */
#include "platform/FileDialog.h"

#include <algorithm>

#include "platform/ExceptionLog.h"

namespace platform {

CFileDialogImpl::CFileDialogImpl(bool openFileDialog, const std::wstring& defaultExtension,
                                 const std::wstring& fileName, DWORD flags, const std::wstring& filter, HWND owner)
    : m_open(openFileDialog), m_defaultExtension(defaultExtension), m_filter(filter), m_fileName(MAX_PATH * 4, L'\0')
{
    // "Text|*.txt" becomes Text, null, *.txt, null; the string's own terminator then supplies the
    // second null that ends the list.
    std::replace(m_filter.begin(), m_filter.end(), L'|', L'\0');
    m_filter.push_back(L'\0');
    // The buffer holds MAX_PATH * 4 = 1040 characters; a longer name is cut to 1039, which keeps
    // the last null.
    std::copy_n(fileName.begin(), std::min(fileName.size(), m_fileName.size() - 1), m_fileName.begin());
    m_ofn.lStructSize = sizeof(m_ofn);
    m_ofn.hwndOwner = owner;
    m_ofn.lpstrFilter = filter.empty() ? nullptr : m_filter.c_str();
    m_ofn.nFilterIndex = 1;
    m_ofn.lpstrFile = m_fileName.data();
    m_ofn.nMaxFile = static_cast<DWORD>(m_fileName.size());
    m_ofn.lpstrDefExt = m_defaultExtension.empty() ? nullptr : m_defaultExtension.c_str();
    m_ofn.Flags = flags | OFN_EXPLORER | OFN_ENABLEHOOK | OFN_ENABLESIZING;
    m_ofn.lpfnHook = HookProc;
    m_ofn.lCustData = reinterpret_cast<LPARAM>(this);
}

INT_PTR CFileDialogImpl::DoModal(HWND owner)
{
    if (!m_ofn.hwndOwner)
        m_ofn.hwndOwner = owner;
    const BOOL chosen = m_open ? ::GetOpenFileNameW(&m_ofn) : ::GetSaveFileNameW(&m_ofn);
    m_hWnd = nullptr;
    return chosen ? IDOK : IDCANCEL;
}

UINT_PTR CALLBACK CFileDialogImpl::HookProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* self = reinterpret_cast<CFileDialogImpl*>(::GetWindowLongPtrW(window, DWLP_USER));
    if (message == WM_INITDIALOG) {
        self = reinterpret_cast<CFileDialogImpl*>(reinterpret_cast<OPENFILENAMEW*>(lParam)->lCustData);
        ::SetWindowLongPtrW(window, DWLP_USER, reinterpret_cast<LONG_PTR>(self));
        // With OFN_EXPLORER this is the hook's child dialog; the dialog the user sees is its
        // parent.
        self->m_hWnd = window;
    }
    if (!self)
        return 0;
    LRESULT result = 0;
    // The hook's handlers end here: an exception leaves the message to the
    // common dialog, never unwinds into it.
    try {
        if (!self->ProcessWindowMessage(window, message, wParam, lParam, result))
            return 0;
    } catch (...) {
        LogCurrentException(L"File dialog hook");
        return 0;
    }
    if (message == WM_NOTIFY)
        ::SetWindowLongPtrW(window, DWLP_MSGRESULT, result);
    // Returning 0 would let the default processing go on, so a handled message whose result is 0
    // returns TRUE.
    return static_cast<UINT_PTR>(result ? result : TRUE);
}

} // namespace platform
