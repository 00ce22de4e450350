/*
 * Shows the shell's folder picker and keeps the chosen path; cancelling, or a choice with no file
 * system path, gives IDCANCEL and leaves m_folder as it was.
 */
#include "platform/FolderDialog.h"

#include <shlobj.h>

namespace platform {

CFolderDialog::CFolderDialog(HWND owner, std::wstring title, UINT flags)
    : m_owner(owner), m_title(std::move(title)), m_flags(flags)
{
}

INT_PTR CFolderDialog::DoModal()
{
    BROWSEINFOW info{};
    info.hwndOwner = m_owner;
    info.lpszTitle = m_title.c_str();
    // The caller's flags are added to the two fixed ones and cannot turn them off.
    info.ulFlags = BIF_NEWDIALOGSTYLE | BIF_RETURNONLYFSDIRS | m_flags;
    PIDLIST_ABSOLUTE chosen = ::SHBrowseForFolderW(&info);
    if (!chosen)
        return IDCANCEL;
    wchar_t path[MAX_PATH] = L"";
    const BOOL converted = ::SHGetPathFromIDListW(chosen, path);
    ::CoTaskMemFree(chosen);
    if (!converted)
        return IDCANCEL;
    m_folder = path;
    return IDOK;
}

} // namespace platform
