#pragma once
// The log viewer (dialog 129, "log_viewer"): follows the text log file as it
// grows (CLogTail, every 200 ms), keeps the view at the end only while the
// user is at the end, and copies, clears and closes. Modeless, no owner, not
// localized. It reads the file by its own handle and never takes the log's
// lock. User-interface thread only; ShowLogViewer keeps one per process.
#include <memory>
#include <string>
#include <windows.h>

#include "core/LogTail.h"
#include "platform/DialogImpl.h"
#include "platform/DialogResize.h"
#include "platform/WindowIcons.h"
#include "resources/resource.h"

class CLogViewDlg : public platform::CDialogImpl<CLogViewDlg>, public platform::CDialogResize<CLogViewDlg> {
public:
    enum { IDD = IDD_LOG_VIEWER };
    static constexpr UINT_PTR kTimer = 1000;
    static constexpr UINT kPeriodMs = 200;

    CLogViewDlg() = default;
    ~CLogViewDlg() override;

    // Follows `path` from its start; no owner.
    HWND Create(const std::wstring& path);
    // One tick of the timer (tests call it without waiting).
    void ReadNewText();
    // Appends at the end; the view follows only when it was at the end.
    void AppendText(const std::wstring& text);
    void CopyAll();

    static const platform::DlgResizeEntry* GetDlgResizeMap(size_t& count);

    BEGIN_MSG_MAP(CLogViewDlg)
        MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
        MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
        MESSAGE_HANDLER(WM_GETDLGCODE, OnGetDlgCode)
        TIMER_ID_HANDLER(kTimer, OnTimer)
        MESSAGE_HANDLER(WM_CTLCOLORSTATIC, OnCtlColorStatic)
        COMMAND_ID_HANDLER(IDOK, OnExit)
        COMMAND_ID_HANDLER(IDCANCEL, OnExit)
        COMMAND_ID_HANDLER(IDC_LOG_CLEAR, OnClear)
        COMMAND_ID_HANDLER(IDC_LOG_COPY, OnCopy)
        CHAIN_MSG_MAP(platform::CDialogResize<CLogViewDlg>)
    END_MSG_MAP()

private:
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL& handled);
    LRESULT OnGetDlgCode(UINT, WPARAM, LPARAM, BOOL&) { return DLGC_WANTARROWS; }
    LRESULT OnTimer(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnCtlColorStatic(UINT, WPARAM dc, LPARAM control, BOOL& handled);
    LRESULT OnExit(WORD, WORD, HWND, BOOL&);
    LRESULT OnClear(WORD, WORD, HWND, BOOL&);
    LRESULT OnCopy(WORD, WORD, HWND, BOOL&);

    std::unique_ptr<CLogTail> m_tail;
    platform::CWindowIcons m_icons; // after the window's end: the destructor destroys the window first
};

// Shows the process's one viewer for `path`: created when its window does
// not exist (never made, or closed since), then shown normally and activated.
// Null when it cannot be created.
HWND ShowLogViewer(const std::wstring& path);
// The viewer's window when it exists (tests).
HWND GetLogViewerWindow();
