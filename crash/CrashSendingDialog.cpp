/*
 * Runs one upload behind a modal dialog, with the work on a thread of its own. OnInitDialog hands
 * the worker a counted reference to a shared job that holds the inputs, the upload status and the
 * ticket, so neither side depends on the other's lifetime. The worker writes values into the
 * status under its lock and posts a message; the dialog reads a snapshot and redraws. Cancelling
 * runs the other way: it only sets a flag, which the uploader meets as a false return from its
 * next status call. The ticket is complete only after OnDestroy has seen the worker end.
 */
#include "crash/CrashSendingDialog.h"

#include <commctrl.h>

#include "crash/DialogText.h"
#include "crash/SubmitCrashReport.h"

namespace halyard::crash {

namespace {

HANDLE StartWithCreateThread(LPTHREAD_START_ROUTINE routine, void* parameter)
{
    return ::CreateThread(nullptr, 0, routine, parameter, 0, nullptr);
}

// A stopped upload also ends in state 6, because the uploader treats a false answer from the sink
// as a failure; only the cancelled flag tells the two apart.
const wchar_t* StageText(int state, bool cancelled)
{
    switch (state) {
    case 0: return L"Initialization";
    case 1: return L"Prepare";
    case 2: return L"Connect";
    case 3: return L"Submit";
    case 4: return L"Wait a response";
    case 5: return L"All done";
    case 6: return cancelled ? L"Canceled" : L"Upload failed";
    default: return L"";
    }
}

} // namespace

TCrashSendingDialog::TUploadStatus::TUploadStatus()
{
    ::InitializeCriticalSection(&m_lock);
}

TCrashSendingDialog::TUploadStatus::~TUploadStatus()
{
    ::DeleteCriticalSection(&m_lock);
}

void TCrashSendingDialog::TUploadStatus::Attach(HWND dialog, UINT message)
{
    ::EnterCriticalSection(&m_lock);
    m_dialog = dialog;
    m_message = message;
    ::LeaveCriticalSection(&m_lock);
}

// Copies the target under the lock but posts after leaving it. PostMessageW does not wait for the
// dialog's thread, so the worker cannot deadlock with OnDestroy, which blocks that thread while it
// waits for the worker.
void TCrashSendingDialog::TUploadStatus::Post()
{
    ::EnterCriticalSection(&m_lock);
    HWND dialog = m_dialog;
    const UINT message = m_message;
    ::LeaveCriticalSection(&m_lock);
    // A null window would make PostMessageW post to the calling thread's own queue, so a detached
    // status posts nothing.
    if (dialog)
        ::PostMessageW(dialog, message, 0, 0);
}

// Closing is kept as a separate flag instead of a state, so FinalState still tells how the upload
// ended after it has closed. The result is false once Cancel was called, which asks the uploader
// to stop.
bool TCrashSendingDialog::TUploadStatus::OnState(int state)
{
    ::EnterCriticalSection(&m_lock);
    if (state == THTTPUpload::kClosed)
        m_values.closed = true;
    else
        m_values.state = state;
    const bool go = !m_values.cancelled;
    ::LeaveCriticalSection(&m_lock);
    Post();
    return go;
}

bool TCrashSendingDialog::TUploadStatus::OnPart(const wchar_t* name)
{
    ::EnterCriticalSection(&m_lock);
    m_values.part = name ? name : L"";
    const bool go = !m_values.cancelled;
    ::LeaveCriticalSection(&m_lock);
    Post();
    return go;
}

// Posts no message, unlike OnState and OnPart: this runs for each block written, and the dialog's
// 250 ms timer picks the numbers up soon enough.
bool TCrashSendingDialog::TUploadStatus::OnProgress(uint64_t done, uint64_t total)
{
    ::EnterCriticalSection(&m_lock);
    m_values.done = done;
    m_values.total = total;
    const bool go = !m_values.cancelled;
    ::LeaveCriticalSection(&m_lock);
    return go;
}

void TCrashSendingDialog::TUploadStatus::Cancel()
{
    ::EnterCriticalSection(&m_lock);
    m_values.cancelled = true;
    ::LeaveCriticalSection(&m_lock);
}

// Returns a whole copy, so state, part and sizes belong to the same moment and can be used without
// holding the lock.
TCrashSendingDialog::TUploadStatus::Snapshot TCrashSendingDialog::TUploadStatus::Read() const
{
    ::EnterCriticalSection(&m_lock);
    Snapshot copy = m_values;
    ::LeaveCriticalSection(&m_lock);
    return copy;
}

TCrashSendingDialog::TCrashSendingDialog(const CrashContext& context, const std::wstring& email,
                                         ThreadStarter starter)
    : m_job(std::make_shared<Job>()), m_starter(starter ? starter : &StartWithCreateThread),
      m_uploaderMessage(::RegisterWindowMessageW(L"Crash Uploader"))
{
    // The job gets its own copies, as the worker may outlast both the dialog and the caller's
    // objects.
    m_job->context = context;
    m_job->email = email;
}

TCrashSendingDialog::~TCrashSendingDialog()
{
    m_job->status.Attach(nullptr, 0);
}

int TCrashSendingDialog::FinalState() const
{
    return m_job->status.Read().state;
}

bool TCrashSendingDialog::Cancelled() const
{
    return m_job->status.Read().cancelled;
}

// Stays empty until Worker has stored a result, and also when the submission failed.
std::wstring TCrashSendingDialog::Ticket() const
{
    ::EnterCriticalSection(&m_job->ticketLock);
    std::wstring ticket = m_job->ticket;
    ::LeaveCriticalSection(&m_job->ticketLock);
    return ticket;
}

DWORD WINAPI TCrashSendingDialog::Worker(void* parameter)
{
    // The worker's own reference: the job lives as long as either side.
    std::unique_ptr<std::shared_ptr<Job>> holder(static_cast<std::shared_ptr<Job>*>(parameter));
    Job& job = **holder;
    std::wstring ticket;
    if (!SubmitCrashReport(job.context, job.email.c_str(), &job.status, ticket))
        ticket.clear();
    ::EnterCriticalSection(&job.ticketLock);
    job.ticket = ticket;
    ::LeaveCriticalSection(&job.ticketLock);
    return 0;
}

LRESULT TCrashSendingDialog::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&)
{
    m_progress = GetDlgItem(IDC_CRASH_PROGRESS);
    m_stage = GetDlgItem(IDC_CRASH_STAGE);
    m_sizes = GetDlgItem(IDC_CRASH_SIZES);
    // Attached before the thread starts, so the first state changes already find a window to post
    // to.
    m_job->status.Attach(m_hWnd, m_uploaderMessage);
    // A thread takes a single raw pointer, so the shared pointer itself goes on the heap. Worker
    // takes ownership of it; if the start fails, Worker never runs and it must be deleted here.
    auto* reference = new std::shared_ptr<Job>(m_job);
    m_worker = m_starter(&TCrashSendingDialog::Worker, reference);
    if (!m_worker) {
        // Shown by RunCrashDialogs' failure message; the dialog ends at once.
        delete reference;
        m_startFailed = true;
        // Failed comes first and closed second: RefreshStatus then shows the failure text, sees
        // the closed flag and ends the dialog.
        m_job->status.OnState(THTTPUpload::kFailed);
        m_job->status.OnState(THTTPUpload::kClosed);
        RefreshStatus();
        return TRUE;
    }
    CenterDialog(m_hWnd);
    m_timer = SetTimer(kRefreshTimer, 250) ? kRefreshTimer : 0;
    RefreshStatus();
    return TRUE;
}

LRESULT TCrashSendingDialog::OnUploaderMessage(UINT, WPARAM, LPARAM, BOOL&)
{
    RefreshStatus();
    return 0;
}

LRESULT TCrashSendingDialog::OnTimer(UINT, WPARAM, LPARAM, BOOL&)
{
    RefreshSizes();
    return 0;
}

LRESULT TCrashSendingDialog::OnStop(WORD, WORD, HWND, BOOL&)
{
    m_job->status.Cancel(); // the dialog ends when the upload reports it closed
    RefreshStatus();
    return 0;
}

// Ends the dialog at once, while OnStop leaves it open until the uploader reports its end. The
// wait for the worker then takes place in OnDestroy.
LRESULT TCrashSendingDialog::OnClose(UINT, WPARAM, LPARAM, BOOL&)
{
    m_job->status.Cancel();
    EndDialog(IDOK);
    return 0;
}

LRESULT TCrashSendingDialog::OnDestroy(UINT, WPARAM, LPARAM, BOOL& handled)
{
    if (m_timer)
        KillTimer(m_timer);
    m_timer = 0;
    m_job->status.Attach(nullptr, 0);
    // Closing the handle does not stop the thread. If the wait runs out, the worker carries on
    // with its own reference to the job and finds the cancelled flag at its next status call.
    if (m_worker) {
        // Bounded: once cancelled, the worker stops at its next status call
        // or when its WinHTTP call times out.
        if (::WaitForSingleObject(m_worker, kWorkerWaitMs) != WAIT_OBJECT_0)
            m_job->status.Cancel();
        ::CloseHandle(m_worker);
        m_worker = nullptr;
    }
    // Taken while the window still exists, since Rect() is read after the dialog has gone.
    GetWindowRect(&m_rect);
    handled = FALSE;
    return 0;
}

void TCrashSendingDialog::RefreshStatus()
{
    const TUploadStatus::Snapshot now = m_job->status.Read();
    std::wstring text = StageText(now.state, now.cancelled);
    if (now.state != THTTPUpload::kFailed && !now.part.empty())
        text += L" (" + now.part + L")";
    ::SetWindowTextW(m_stage, text.c_str());
    RefreshSizes();
    if (now.closed)
        EndDialog(IDOK);
}

void TCrashSendingDialog::RefreshSizes()
{
    // Restarting the timer puts the next tick 250 ms after the latest refresh, whether that came
    // from a tick or from a posted message.
    if (m_timer) {
        KillTimer(m_timer);
        m_timer = SetTimer(kRefreshTimer, 250) ? kRefreshTimer : 0;
    }
    const TUploadStatus::Snapshot now = m_job->status.Read();
    const std::wstring text = FormatTransferSizes(now.state, now.done, now.total);
    wchar_t current[128] = L"";
    ::GetWindowTextW(m_sizes, current, 128);
    // Text, range and position are set only when they differ, which saves needless repainting.
    if (text != current)
        ::SetWindowTextW(m_sizes, text.c_str());

    int range = 1, position = 0;
    // With no total known yet, a range of 1 and position 0 give an empty bar.
    if (now.total == 0) {
        range = 1;
    } else if (now.total <= 16384) {
        range = static_cast<int>(now.total);
        position = static_cast<int>(now.done);
    } else {
        range = 0x4000;
        // Larger totals are scaled to 16384 steps, because a 64-bit size may not fit the bar's int
        // range: 16384 of 65536 bytes gives 0.25 * 16384 = 4096.
        position = static_cast<int>(static_cast<double>(now.done) / static_cast<double>(now.total) * 16384);
    }
    if (static_cast<int>(::SendMessageW(m_progress, PBM_GETRANGE, FALSE, 0)) != range)
        ::SendMessageW(m_progress, PBM_SETRANGE32, 0, range);
    if (static_cast<int>(::SendMessageW(m_progress, PBM_GETPOS, 0, 0)) != position)
        ::SendMessageW(m_progress, PBM_SETPOS, static_cast<WPARAM>(position), 0);
}

} // namespace halyard::crash
