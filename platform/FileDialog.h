#pragma once
// The explorer-style open or save dialog with a hook: the hook's messages
// (WM_NOTIFY from the dialog among them) go to ProcessWindowMessage of the
// derived class. User-interface thread only.
#include <string>
#include <vector>
#include <windows.h>
#include <commdlg.h>

#include "platform/MessageMap.h"
#include "platform/Window.h"

namespace platform {

class CFileDialogImpl : public CWindow, public CMessageMap {
public:
    // filter: pairs of description and pattern separated by "|".
    CFileDialogImpl(bool openFileDialog, const std::wstring& defaultExtension = L"",
                    const std::wstring& fileName = L"", DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                    const std::wstring& filter = L"", HWND owner = nullptr);
    CFileDialogImpl(const CFileDialogImpl&) = delete;
    CFileDialogImpl& operator=(const CFileDialogImpl&) = delete;
    virtual ~CFileDialogImpl() = default;

    // IDOK with the chosen path, else IDCANCEL.
    INT_PTR DoModal(HWND owner = ::GetActiveWindow());
    std::wstring GetPathName() const { return m_fileName.data(); }

    OPENFILENAMEW m_ofn{};

private:
    static UINT_PTR CALLBACK HookProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    bool m_open;
    std::wstring m_defaultExtension;
    std::wstring m_filter;
    std::vector<wchar_t> m_fileName;
};

} // namespace platform
