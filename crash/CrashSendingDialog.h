#pragma once
// Dialog 102: runs the upload on a worker thread and shows its stage, sizes
// and progress; Stop, the close box and WM_CLOSE cancel it. The worker
// talks to the dialog only through the status object (values under its
// lock, a posted "Crash Uploader" message); the worker and the dialog share
// the job, so a dialog that gave up waiting never leaves the worker with
// freed memory. Runs modally on the report thread.
#include <windows.h>

#include <memory>
#include <string>

#include "crash/CrashContext.h"
#include "crash/HTTPUpload.h"
#include "platform/DialogImpl.h"
#include "resources/resource.h"

namespace halyard::crash {

class TCrashSendingDialog : public platform::CDialogImpl<TCrashSendingDialog> {
public:
    enum { IDD = IDD_CRASH_SENDING };

    // Starts the worker; tests replace it with one that fails.
    using ThreadStarter = HANDLE (*)(LPTHREAD_START_ROUTINE routine, void* parameter);

    TCrashSendingDialog(const CrashContext& context, const std::wstring& email,
                        ThreadStarter starter = nullptr);
    ~TCrashSendingDialog() override;

    // After the dialog: the last state of the upload, whether Stop was
    // pressed, the ticket (empty when none) and the window's rectangle.
    int FinalState() const;
    bool Cancelled() const;
    std::wstring Ticket() const;
    const RECT& Rect() const { return m_rect; }

    // The worker ends within this bound once cancelled (each WinHTTP call
    // has a time-out); the dialog's destruction waits at most this long.
    static constexpr DWORD kWorkerWaitMs = 4 * THTTPUpload::kTimeoutMs;

    class TUploadStatus : public THTTPUpload::TStatusInfo {
    public:
        TUploadStatus();
        ~TUploadStatus();
        bool OnState(int state) override;
        bool OnPart(const wchar_t* name) override;
        bool OnProgress(uint64_t done, uint64_t total) override;

        void Attach(HWND dialog, UINT message);
        void Cancel();
        struct Snapshot {
            int state = 0;
            std::wstring part;
            uint64_t done = 0, total = 0;
            bool closed = false, cancelled = false;
        };
        Snapshot Read() const;

    private:
        void Post();
        mutable CRITICAL_SECTION m_lock;
        HWND m_dialog = nullptr;
        UINT m_message = 0;
        Snapshot m_values;
    };

    BEGIN_MSG_MAP(TCrashSendingDialog)
        MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
        MESSAGE_HANDLER(m_uploaderMessage, OnUploaderMessage)
        TIMER_ID_HANDLER(kRefreshTimer, OnTimer)
        MESSAGE_HANDLER(WM_CLOSE, OnClose)
        MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
        COMMAND_ID_HANDLER(IDOK, OnStop)
        COMMAND_ID_HANDLER(IDCANCEL, OnStop)
    END_MSG_MAP()

private:
    struct Job {
        CrashContext context;
        std::wstring email;
        TUploadStatus status;
        CRITICAL_SECTION ticketLock;
        std::wstring ticket;
        Job() { ::InitializeCriticalSection(&ticketLock); }
        ~Job() { ::DeleteCriticalSection(&ticketLock); }
    };
    static DWORD WINAPI Worker(void* parameter);
    static constexpr UINT_PTR kRefreshTimer = 1;

    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnUploaderMessage(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnTimer(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnClose(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnStop(WORD, WORD, HWND, BOOL&);
    void RefreshStatus();
    void RefreshSizes();

    std::shared_ptr<Job> m_job;
    ThreadStarter m_starter;
    UINT m_uploaderMessage;
    HANDLE m_worker = nullptr;
    bool m_startFailed = false;
    UINT_PTR m_timer = 0;
    HWND m_progress = nullptr, m_stage = nullptr, m_sizes = nullptr;
    RECT m_rect{};
};

} // namespace halyard::crash
