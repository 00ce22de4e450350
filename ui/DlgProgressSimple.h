#pragma once
// The small modal progress dialog (204) behind which slow work runs on a
// worker thread; also the IBindStatusCallback of URL-moniker downloads, so a
// download moves the bar by itself and aborts on Cancel.
//
// Use RunModal: it starts the worker, runs the dialog on the calling
// (user-interface) thread and returns only after the worker has been joined.
// The worker waits until the dialog window exists, does the work (polling
// IsCancelled() or passing the dialog as the download callback), and the
// dialog ends when the work returns: the worker posts a private message and
// the dialog ends itself on its own thread. When the dialog cannot be
// created, or WM_QUIT ends it early, cancel is set and the worker is joined.
// Cancel never ends the dialog; it only asks the work to stop.
#include <atomic>
#include <functional>
#include <windows.h>
#include <urlmon.h>

#include "platform/DialogImpl.h"
#include "platform/Handle.h"
#include "resources/resource.h"
#include "ui/LocalizedDialog.h"
#include "ui/MultiMonitorSystemWindow.h"

class CDlgProgressSimple
    : public CLocalizedDialog<CMultiMonitorSystemWindow, CDlgProgressSimple,
                              platform::CDialogImpl<CDlgProgressSimple>>,
      public IBindStatusCallback {
    using TLocalized =
        CLocalizedDialog<CMultiMonitorSystemWindow, CDlgProgressSimple, platform::CDialogImpl<CDlgProgressSimple>>;

public:
    enum { IDD = IDD_PROGRESS_SIMPLE };
    // Posted by the worker when the work is over.
    static constexpr UINT WM_PROGRESS_DONE = WM_APP + 0x141;
    // Sent by SetStatusText: the pending status text is shown on the dialog's thread.
    static constexpr UINT WM_PROGRESS_TEXT = WM_APP + 0x142;

    CDlgProgressSimple();
    ~CDlgProgressSimple() override;

    // Text shown when a download reports no sizes; format with "%1%" (done)
    // and "%2%" (total) for the progress text. 0: the work writes its own.
    void SetStatusId(UINT id) { m_statusId = id; }
    void SetFormatId(UINT id) { m_formatId = id; }

    // Runs work on a worker thread behind the modal dialog. The result of
    // the modal run (-1 when the dialog could not be created). An exception
    // thrown by work is rethrown here once the worker has been joined.
    INT_PTR RunModal(HWND owner, std::function<void(CDlgProgressSimple&)> work);

    // Any thread: the status text of control 1090 from a string id or as
    // text; once cancelled, "Canceling..." stays.
    bool SetStatus(UINT id);
    bool SetStatusText(const std::wstring& text);
    // Any thread: bar range 0..range at position.
    void SetProgress(int position, int range);
    bool IsCancelled() const { return ::WaitForSingleObject(m_cancel.Get(), 0) == WAIT_OBJECT_0; }
    HANDLE GetCancelEvent() const { return m_cancel.Get(); }
    HANDLE GetReadyEvent() const { return m_ready.Get(); }

    void Localize();

    // IUnknown: IUnknown and IBindStatusCallback; not reference-counted (the
    // object lives on its caller's stack and outlives every download).
    STDMETHODIMP QueryInterface(REFIID riid, void** object) override;
    STDMETHODIMP_(ULONG) AddRef() override { return 1; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    // IBindStatusCallback
    STDMETHODIMP OnStartBinding(DWORD, IBinding*) override { return E_NOTIMPL; }
    STDMETHODIMP GetPriority(LONG*) override { return E_NOTIMPL; }
    STDMETHODIMP OnLowResource(DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP OnProgress(ULONG progress, ULONG progressMax, ULONG statusCode, LPCWSTR statusText) override;
    STDMETHODIMP OnStopBinding(HRESULT, LPCWSTR) override { return E_NOTIMPL; }
    STDMETHODIMP GetBindInfo(DWORD*, BINDINFO*) override { return E_NOTIMPL; }
    STDMETHODIMP OnDataAvailable(DWORD, DWORD, FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    STDMETHODIMP OnObjectAvailable(REFIID, IUnknown*) override { return E_NOTIMPL; }

    BEGIN_MSG_MAP(CDlgProgressSimple)
        MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
        COMMAND_ID_HANDLER(IDCANCEL, OnCancel)
        MESSAGE_HANDLER(WM_PROGRESS_DONE, OnProgressDone)
        MESSAGE_HANDLER(WM_PROGRESS_TEXT, OnProgressText)
        CHAIN_MSG_MAP(TLocalized)
    END_MSG_MAP()

private:
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL& handled);
    LRESULT OnCancel(WORD, WORD, HWND, BOOL&);
    LRESULT OnProgressDone(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnProgressText(UINT, WPARAM, LPARAM, BOOL&);

    platform::CHandle m_cancel;
    platform::CHandle m_ready;
    std::atomic<HWND> m_progressBar{nullptr};
    std::atomic<HWND> m_window{nullptr}; // the dialog window for the worker, set before ready
    std::mutex m_textLock;
    std::wstring m_pendingText; // under m_textLock
    UINT m_statusId = 0;
    UINT m_formatId = 0;
};
