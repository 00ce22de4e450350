#include "ui/DlgProgressSimple.h"

#include <exception>
#include <thread>

#include <commctrl.h>

#include "core/Format.h"
#include "core/LanguageManager.h"
#include "core/PlaceholderFormat.h"

CDlgProgressSimple::CDlgProgressSimple()
    : m_cancel(::CreateEventW(nullptr, TRUE, FALSE, nullptr)), m_ready(::CreateEventW(nullptr, TRUE, FALSE, nullptr))
{
}

CDlgProgressSimple::~CDlgProgressSimple()
{
    m_ready.Reset();
    m_cancel.Reset();
}

INT_PTR CDlgProgressSimple::RunModal(HWND owner, std::function<void(CDlgProgressSimple&)> work)
{
    std::exception_ptr failure;
    std::thread worker([this, &work, &failure] {
        ::SetThreadPriority(::GetCurrentThread(), THREAD_PRIORITY_ABOVE_NORMAL);
        ::WaitForSingleObject(m_ready.Get(), INFINITE);
        if (!IsCancelled()) {
            try {
                work(*this);
            } catch (...) {
                // Carried to the dialog's thread, which rethrows it to RunModal's caller.
                failure = std::current_exception();
            }
        }
        // EndDialog belongs to the dialog's own thread.
        if (HWND window = m_window.load())
            ::PostMessageW(window, WM_PROGRESS_DONE, 0, 0);
    });
    const INT_PTR result = DoModal(owner);
    // Not created, or ended by WM_QUIT before the work was over: the worker
    // must neither wait for a window that never comes nor outlive us.
    ::SetEvent(m_cancel.Get());
    ::SetEvent(m_ready.Get());
    m_window = nullptr;
    worker.join();
    if (failure)
        std::rethrow_exception(failure);
    return result;
}

LRESULT CDlgProgressSimple::OnInitDialog(UINT, WPARAM, LPARAM, BOOL& handled)
{
    if (!m_progressBar.load())
        m_progressBar = GetDlgItem(IDC_PROGRESS_BAR);
    m_window = m_hWnd;
    ::SetEvent(m_ready.Get());
    handled = FALSE; // on to the localization mix-in
    return TRUE;
}

LRESULT CDlgProgressSimple::OnCancel(WORD, WORD, HWND, BOOL&)
{
    if (::SetEvent(m_cancel.Get())) {
        SetDlgItemText(IDC_PROGRESS_STATUS, TranslateString(IDS_CANCELING).c_str());
        ::EnableWindow(GetDlgItem(IDCANCEL), FALSE);
    }
    return 0;
}

LRESULT CDlgProgressSimple::OnProgressDone(UINT, WPARAM, LPARAM, BOOL&)
{
    EndDialog(IDOK);
    return 0;
}

bool CDlgProgressSimple::SetStatus(UINT id)
{
    return SetStatusText(TranslateString(id));
}

bool CDlgProgressSimple::SetStatusText(const std::wstring& text)
{
    HWND window = m_window.load();
    if (!window)
        return false;
    {
        std::lock_guard<std::mutex> guard(m_textLock);
        m_pendingText = text;
    }
    // Shown on the dialog's thread, in order with the cancel: a text the
    // worker sent just before it never replaces "Canceling...".
    return ::SendMessageW(window, WM_PROGRESS_TEXT, 0, 0) != FALSE;
}

LRESULT CDlgProgressSimple::OnProgressText(UINT, WPARAM, LPARAM, BOOL&)
{
    if (IsCancelled())
        return FALSE;
    std::wstring text;
    {
        std::lock_guard<std::mutex> guard(m_textLock);
        text = m_pendingText;
    }
    return SetDlgItemText(IDC_PROGRESS_STATUS, text.c_str());
}

void CDlgProgressSimple::SetProgress(int position, int range)
{
    if (HWND bar = m_progressBar.load()) {
        ::SendMessageW(bar, PBM_SETRANGE32, 0, range);
        ::SendMessageW(bar, PBM_SETPOS, position, 0);
    }
}

STDMETHODIMP CDlgProgressSimple::QueryInterface(REFIID riid, void** object)
{
    if (!object)
        return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IBindStatusCallback)) {
        *object = static_cast<IBindStatusCallback*>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP CDlgProgressSimple::OnProgress(ULONG progress, ULONG progressMax, ULONG, LPCWSTR)
{
    if (IsCancelled())
        return E_ABORT;
    SetProgress(static_cast<int>(progress), static_cast<int>(progressMax));
    if (progress == 0 || progressMax == 0) {
        SetStatus(m_statusId);
        return S_OK;
    }
    SetStatusText(FormatString(m_formatId, {FormatSize(static_cast<uint32_t>(progress)),
                                            FormatSize(static_cast<uint32_t>(progressMax))}));
    return S_OK;
}

void CDlgProgressSimple::Localize()
{
    SetDlgItemText(IDCANCEL, TranslateString(IDS_CANCEL).c_str());
}
