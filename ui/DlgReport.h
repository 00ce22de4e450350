#pragma once
// The per-torrent report window (dialog 231): resizable, modeless, no owner,
// its own taskbar button. It shows every line the job logged for it when it
// opens, then each new line once WM_REPORT_UPDATE arrives: lines are read by
// number, so an update copies only the lines not yet shown. The object
// outlives its window; the owner (the report windows of CJobManagerUi)
// deletes it. User-interface thread only.
#include <cstdint>
#include <string>
#include <windows.h>

#include "engine/JobManagerUi.h"
#include "engine/TorrentJobSource.h"
#include "platform/DataExchange.h"
#include "platform/DialogImpl.h"
#include "platform/DialogResize.h"
#include "platform/WindowIcons.h"
#include "resources/resource.h"
#include "ui/LocalizedDialog.h"
#include "ui/MultiMonitorSystemWindow.h"

class CDlgReport : public CLocalizedDialog<CNullType, CDlgReport, platform::CDialogImpl<CDlgReport>>,
                   public platform::CWinDataExchangeEx<CDlgReport>,
                   public platform::CDialogResize<CDlgReport> {
    using TLocalized = CLocalizedDialog<CNullType, CDlgReport, platform::CDialogImpl<CDlgReport>>;

public:
    enum { IDD = IDD_REPORT };

    // No source: the window shows its title alone and no lines. The source
    // must outlive the window.
    CDlgReport(ITorrentJobSource* source, unsigned jobId) : m_source(source), m_jobId(jobId) {}
    ~CDlgReport() override;

    // Shown at once, no owner; null when the window cannot be created.
    HWND Create();
    // Restored and brought to the foreground.
    void Activate();
    unsigned GetJobId() const { return m_jobId; }
    // The number of the next line to show (lines shown so far, counting
    // from the job's first).
    uint64_t GetNextLine() const { return m_nextLine; }

    void Localize();
    static const platform::DlgResizeEntry* GetDlgResizeMap(size_t& count);

    BEGIN_MSG_MAP(CDlgReport)
        MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
        MESSAGE_HANDLER(WM_CLOSE, OnClose)
        MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
        MESSAGE_HANDLER(WM_REPORT_UPDATE, OnReportUpdate)
        COMMAND_ID_HANDLER(IDCLOSE, OnHide)
        COMMAND_ID_HANDLER(IDCANCEL, OnCancel)
        CHAIN_MSG_MAP(TLocalized)
        CHAIN_MSG_MAP(platform::CDialogResize<CDlgReport>)
    END_MSG_MAP()

private:
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL& handled);
    LRESULT OnClose(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL& handled);
    LRESULT OnReportUpdate(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnHide(WORD, WORD, HWND, BOOL&);
    LRESULT OnCancel(WORD, WORD, HWND, BOOL&);
    // The lines not shown yet, appended at the end of the text.
    void AppendNewLines();

    ITorrentJobSource* m_source;
    unsigned m_jobId;
    HWND m_edit = nullptr;
    std::wstring m_title;
    uint64_t m_nextLine = 0;
    platform::CWindowIcons m_icons; // after the window's end: the destructor destroys the window first
};
