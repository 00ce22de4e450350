#pragma once
// Dialog data exchange: save reads the control into the value, otherwise the
// value is written to the control. A text exchange that fails beeps, moves
// the focus to the control and returns false; a failed save leaves the value
// unchanged.
#include <string>
#include <vector>
#include <windows.h>

namespace platform {

inline void DDX_Check(HWND dialog, int id, bool& value, bool save)
{
    if (save)
        value = ::IsDlgButtonChecked(dialog, id) == BST_CHECKED;
    else
        ::CheckDlgButton(dialog, id, value ? BST_CHECKED : BST_UNCHECKED);
}

inline bool DDX_TextFailed(HWND control)
{
    ::MessageBeep(static_cast<UINT>(-1));
    if (control)
        ::SetFocus(control);
    return false;
}

inline bool DDX_Text(HWND dialog, int id, std::wstring& value, bool save)
{
    HWND control = ::GetDlgItem(dialog, id);
    if (!control)
        return DDX_TextFailed(nullptr);
    if (!save)
        return ::SetWindowTextW(control, value.c_str()) ? true : DDX_TextFailed(control);
    const LRESULT length = ::SendMessageW(control, WM_GETTEXTLENGTH, 0, 0);
    if (length < 0)
        return DDX_TextFailed(control);
    std::vector<wchar_t> buffer(static_cast<size_t>(length) + 1, L'\0');
    const LRESULT read = ::SendMessageW(control, WM_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(buffer.data()));
    // The whole text must have come: a control may report the length of a
    // text it shortens as it hands it out (the path edit trims spaces).
    if (read < length)
        return DDX_TextFailed(control);
    buffer.back() = L'\0';
    value.assign(buffer.data());
    return true;
}

// Load only.
inline bool DDX_Text(HWND dialog, int id, const std::wstring& value, bool save)
{
    if (save)
        return true;
    HWND control = ::GetDlgItem(dialog, id);
    if (!control || !::SetWindowTextW(control, value.c_str()))
        return DDX_TextFailed(control);
    return true;
}

// The exchange as members of a dialog class T.
template <class T>
class CWinDataExchangeEx {
public:
    bool DDX_Text(int id, std::wstring& value, bool save)
    {
        return platform::DDX_Text(static_cast<T*>(this)->m_hWnd, id, value, save);
    }
    bool DDX_Text(int id, const std::wstring& value, bool save)
    {
        return platform::DDX_Text(static_cast<T*>(this)->m_hWnd, id, value, save);
    }
    void DDX_Check(int id, bool& value, bool save)
    {
        platform::DDX_Check(static_cast<T*>(this)->m_hWnd, id, value, save);
    }
};

} // namespace platform
