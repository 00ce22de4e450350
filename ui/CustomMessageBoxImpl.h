#pragma once
// The base of the hooked message boxes: MessageBoxW with a WH_CBT hook on the
// calling thread that subclasses the box window as it is created. The hook
// reaches its box through a thread-local owner (no executable thunks); one
// process-wide lock lets only one hooked box be shown at a time.
#include <string>
#include <windows.h>

#include "platform/WindowImpl.h"
#include "ui/MultiMonitorSystemWindow.h"

namespace Common {

class CCustomMessageBoxRoot : public CMultiMonitorSystemWindow<platform::CWindowImplRoot> {
public:
    int MessageBox(const std::wstring& text, const std::wstring& caption, UINT type, HWND owner);

protected:
    ~CCustomMessageBoxRoot() = default;
    // The message box's own procedure, for handlers that run it first.
    LRESULT CallOriginal(UINT message, WPARAM wParam, LPARAM lParam) { return DefWindowProc(message, wParam, lParam); }

    int m_buttonRowTop = 0;

private:
    static LRESULT CALLBACK HookProc(int code, WPARAM wParam, LPARAM lParam);
    LRESULT CBTProc(int code, WPARAM wParam, LPARAM lParam);

    HHOOK m_hook = nullptr;
};

template <class T>
class CCustomMessageBoxImpl : public CCustomMessageBoxRoot {
};

// Embeds child into the box below the text and above the buttons: the box
// grows by the child's height (and to the left by any extra width), the
// buttons move down, the child takes their former band. Returns the buttons'
// new top in client coordinates, 0 when nothing was moved.
int EmbedChildDialog(HWND box, HWND child);

} // namespace Common
