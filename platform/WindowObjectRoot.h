#pragma once
// What a window object and a dialog object share: the message being handled
// (nested messages stack) and OnFinalMessage, run once the outermost message
// for the window has returned after WM_NCDESTROY. The window's thread only.
#include <windows.h>

#include "platform/MessageMap.h"
#include "platform/Window.h"

namespace platform {

class CWindowObjectRoot : public CWindow, public CMessageMap {
public:
    CWindowObjectRoot() = default;
    CWindowObjectRoot(const CWindowObjectRoot&) = delete;
    CWindowObjectRoot& operator=(const CWindowObjectRoot&) = delete;
    virtual ~CWindowObjectRoot() = default;

    const MSG* GetCurrentMessage() const { return m_currentMsg; }

    // The object may delete itself here.
    virtual void OnFinalMessage(HWND /*window*/) {}

protected:
    // Makes one message the current one for its scope, one level deeper.
    class CurrentMessageScope {
    public:
        CurrentMessageScope(CWindowObjectRoot& owner, HWND window, UINT message, WPARAM wParam, LPARAM lParam);
        ~CurrentMessageScope();
        CurrentMessageScope(const CurrentMessageScope&) = delete;
        CurrentMessageScope& operator=(const CurrentMessageScope&) = delete;

    private:
        CWindowObjectRoot& m_owner;
        MSG m_message{};
        const MSG* m_saved;
    };

    // Logs the exception a handler of `message` threw; `kind` opens the line
    // ("Window", "Dialog").
    static void LogHandlerException(const wchar_t* kind, UINT message);

    // WM_NCDESTROY was handled: OnFinalMessage is due.
    void SetFinalMessageDue() { m_finalPending = true; }
    // Runs OnFinalMessage (once, with m_hWnd cleared) when it is due and no
    // message for the window is being handled any more; true when it ran.
    // The object may be gone then: the caller touches none of its members.
    bool RunFinalMessageIfDue(HWND window, const wchar_t* where);

private:
    const MSG* m_currentMsg = nullptr;
    int m_depth = 0;
    bool m_finalPending = false;
};

} // namespace platform
