/*
 * Extends an ordinary edit control by handling three messages in front of its own window
 * procedure. A drop replaces the text, a read of the text may trim it, and the edit commands are
 * translated into the matching edit messages. The original behaviour is reached through
 * DefWindowProc, so the handlers add to the control and do not replace it.
 */
#include "ui/EditFilePath.h"

#include <list>
#include <shellapi.h>
#include <shlwapi.h>
#include <string>

#include "core/Format.h"
#include "ui/DroppedData.h"

namespace Common {
namespace {

// The standard edit commands of a frame's Edit menu.
constexpr WORD kEditClear = 0xE120, kEditCopy = 0xE122, kEditCut = 0xE123, kEditPaste = 0xE125,
               kEditSelectAll = 0xE12A, kEditUndo = 0xE12B;

} // namespace

BOOL CEditFilePath::SubclassWindow(HWND edit)
{
    // Auto-completion works on m_hWnd, so it is set up only after the subclassing has succeeded.
    if (!platform::CWindowImplRoot::SubclassWindow(edit))
        return FALSE;
    OnSubclassed();
    return TRUE;
}

void CEditFilePath::OnSubclassed()
{
    ::SHAutoComplete(m_hWnd, SHACF_FILESYSTEM | SHACF_AUTOSUGGEST_FORCE_ON | SHACF_AUTOAPPEND_FORCE_ON);
}

LRESULT CEditFilePath::OnDropFiles(UINT, WPARAM wParam, LPARAM, BOOL&)
{
    // Every drop handle is released here, also when the drop is ignored.
    HDROP drop = reinterpret_cast<HDROP>(wParam);
    std::list<std::wstring> files;
    // Exactly one path is accepted. A drop of none or several, or one that cannot be read, leaves
    // the text as it was.
    if (SUCCEEDED(GetDroppedFiles(drop, files)) && files.size() == 1)
        ::SetWindowTextW(m_hWnd, files.front().c_str());
    if (drop)
        ::DragFinish(drop);
    return 0;
}

LRESULT CEditFilePath::OnGetText(UINT message, WPARAM wParam, LPARAM lParam, BOOL&)
{
    // The control fills the buffer first; the trimming then works on that copy.
    const LRESULT length = DefWindowProc(message, wParam, lParam);
    auto* buffer = reinterpret_cast<wchar_t*>(lParam);
    // While the edit has the focus the text is left alone, so a space being typed is not taken
    // away under the caret.
    if (!buffer || wParam == 0 || ::GetFocus() == m_hWnd)
        return length;
    std::wstring text(buffer, static_cast<size_t>(length));
    TrimChars(text, L" ");
    // Equal lengths mean nothing was trimmed, and the control is not rewritten. For "C:\data " the
    // length is 8 and the trimmed size 7, so both the reader's buffer and the control get the
    // short text.
    if (static_cast<LRESULT>(text.size()) != length) {
        ::lstrcpynW(buffer, text.c_str(), static_cast<int>(wParam));
        ::SetWindowTextW(m_hWnd, text.c_str());
    }
    // The untrimmed length: the reader asked for that many characters.
    return length;
}

LRESULT CEditFilePath::OnEditCommand(UINT, WPARAM wParam, LPARAM, BOOL& handled)
{
    switch (LOWORD(wParam)) {
    case kEditClear:
        DefWindowProc(WM_CLEAR, 0, 0);
        break;
    case kEditCopy:
        DefWindowProc(WM_COPY, 0, 0);
        break;
    case kEditCut:
        DefWindowProc(WM_CUT, 0, 0);
        break;
    case kEditPaste:
        DefWindowProc(WM_PASTE, 0, 0);
        break;
    case kEditSelectAll:
        // A selection from 0 to -1 covers the whole text.
        DefWindowProc(EM_SETSEL, 0, -1);
        break;
    case kEditUndo:
        DefWindowProc(EM_UNDO, 0, 0);
        break;
    default:
        // Other commands are passed on to the rest of the message handling.
        handled = FALSE;
    }
    return 0;
}

} // namespace Common
