#pragma once
// The shell's folder browser (new dialog style, file-system folders only).
// Needs OLE initialised on the calling thread. User-interface thread only.
#include <string>
#include <windows.h>

namespace platform {

class CFolderDialog {
public:
    CFolderDialog(HWND owner, std::wstring title, UINT flags = 0);

    // IDOK with GetFolderPath() set, or IDCANCEL.
    INT_PTR DoModal();
    const std::wstring& GetFolderPath() const { return m_folder; }

private:
    HWND m_owner;
    std::wstring m_title;
    UINT m_flags;
    std::wstring m_folder;
};

} // namespace platform
