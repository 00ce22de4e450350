#pragma once
// Dialog 101: tells that the program failed; after a three-second countdown
// the user restarts, exits or ignores (when continuable), and chooses
// whether to send the report with an optional e-mail address. Runs modally
// on the report thread; the context outlives it.
#include <string>

#include "crash/CrashContext.h"
#include "platform/DialogImpl.h"
#include "resources/resource.h"

namespace halyard::crash {

class TCrashDialog : public platform::CDialogImpl<TCrashDialog> {
public:
    enum { IDD = IDD_CRASH };

    explicit TCrashDialog(const CrashContext& context) : m_context(context) {}

    bool Send() const { return m_send; }
    const std::wstring& Email() const { return m_email; }  // read when the window went

    BEGIN_MSG_MAP(TCrashDialog)
        MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
        TIMER_ID_HANDLER(kCountdownTimer, OnTimer)
        MESSAGE_HANDLER(WM_CLOSE, OnClose)
        MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
        COMMAND_ID_HANDLER(IDC_CRASH_RESTART, OnRestart)
        COMMAND_ID_HANDLER(IDC_CRASH_EXIT, OnExit)
        COMMAND_ID_HANDLER(IDC_CRASH_IGNORE, OnIgnore)
    END_MSG_MAP()

private:
    static constexpr UINT_PTR kCountdownTimer = 1;

    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnTimer(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnClose(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnRestart(WORD, WORD, HWND, BOOL&);
    LRESULT OnExit(WORD code, WORD, HWND, BOOL&);
    LRESULT OnIgnore(WORD, WORD, HWND, BOOL&);

    void CountdownStep();
    bool Counting() const { return m_timer != 0; }
    bool Checked() const;
    static bool ShiftHeld() { return ::GetKeyState(VK_SHIFT) < 0; }

    const CrashContext& m_context;
    std::wstring m_caption;
    UINT_PTR m_timer = 0;
    int m_count = 3;
    bool m_send = false;
    std::wstring m_email;
};

} // namespace halyard::crash
