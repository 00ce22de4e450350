#pragma once
// The bind-status callback of the add-from-web download: passes progress to
// the progress dialog and adds what the moniker does not check itself: an
// HTTP error reply is a failed download, and a redirect may lead only to
// another web address; a final reply other than 2xx fails too. Lives on the
// download's stack; not reference-counted.
#include <string>
#include <windows.h>
#include <urlmon.h>

// http, https or ftp, in any case: what the download may fetch and a
// redirect may lead to (the URL moniker has no handler for ftps).
bool IsDownloadScheme(const wchar_t* address);

class CUrlDownloadCallback : public IBindStatusCallback, public IHttpNegotiate {
public:
    explicit CUrlDownloadCallback(IBindStatusCallback& progress) : m_progress(progress) {}
    virtual ~CUrlDownloadCallback() = default;

    // The moniker's result made strict: S_OK only for a 2xx HTTP reply (or a
    // protocol without one) reached without a redirect to another scheme.
    HRESULT Result(HRESULT download) const;

    STDMETHODIMP QueryInterface(REFIID riid, void** object) override;
    STDMETHODIMP_(ULONG) AddRef() override { return 1; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    // IBindStatusCallback
    STDMETHODIMP OnStartBinding(DWORD reserved, IBinding* binding) override;
    STDMETHODIMP GetPriority(LONG* priority) override;
    STDMETHODIMP OnLowResource(DWORD reserved) override;
    STDMETHODIMP OnProgress(ULONG progress, ULONG progressMax, ULONG statusCode, LPCWSTR statusText) override;
    STDMETHODIMP OnStopBinding(HRESULT result, LPCWSTR error) override;
    STDMETHODIMP GetBindInfo(DWORD* flags, BINDINFO* info) override;
    STDMETHODIMP OnDataAvailable(DWORD flags, DWORD size, FORMATETC* format, STGMEDIUM* medium) override;
    STDMETHODIMP OnObjectAvailable(REFIID riid, IUnknown* object) override;
    // IHttpNegotiate
    STDMETHODIMP BeginningTransaction(LPCWSTR, LPCWSTR, DWORD, LPWSTR* additionalHeaders) override;
    STDMETHODIMP OnResponse(DWORD responseCode, LPCWSTR, LPCWSTR, LPWSTR* additionalHeaders) override;

private:
    IBindStatusCallback& m_progress;
    DWORD m_responseCode = 0;
    bool m_badRedirect = false;
};
