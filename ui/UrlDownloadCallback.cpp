/*
 * Forwards the bind-status calls of a download to the progress object and keeps two facts on the
 * way: whether a redirect left the accepted schemes, and the latest HTTP response code. OnProgress
 * and OnResponse record them while the download runs; Result reads them, so it is to be called
 * after the download has returned.
 */
#include "ui/UrlDownloadCallback.h"

#include <cwchar>

bool IsDownloadScheme(const wchar_t* address)
{
    if (!address)
        return false;
    // Each prefix includes the colon and slashes, so a longer scheme name that merely begins with
    // http does not match.
    for (const wchar_t* scheme : {L"http://", L"https://", L"ftp://"})
        if (_wcsnicmp(address, scheme, std::wcslen(scheme)) == 0)
            return true;
    return false;
}

HRESULT CUrlDownloadCallback::Result(HRESULT download) const
{
    if (m_badRedirect)
        return INET_E_REDIRECT_FAILED; // not a cancel, though the callback aborted it
    if (download != S_OK)
        return download;
    // An error page, or a redirect the moniker did not follow: no torrent.
    if (m_responseCode != 0 && (m_responseCode < 200 || m_responseCode >= 300))
        return INET_E_DOWNLOAD_FAILURE;
    // Reached with code 0, when no response was reported, or with 200 to 299; a 404 has already
    // failed above.
    return S_OK;
}

STDMETHODIMP CUrlDownloadCallback::QueryInterface(REFIID riid, void** object)
{
    if (!object)
        return E_POINTER;
    // Both bases carry IUnknown, so that request is answered through one fixed base. AddRef is not
    // called because the count is constant.
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IBindStatusCallback))
        *object = static_cast<IBindStatusCallback*>(this);
    else if (IsEqualIID(riid, IID_IHttpNegotiate))
        *object = static_cast<IHttpNegotiate*>(this);
    else {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    return S_OK;
}

STDMETHODIMP CUrlDownloadCallback::OnStartBinding(DWORD reserved, IBinding* binding)
{
    return m_progress.OnStartBinding(reserved, binding);
}

STDMETHODIMP CUrlDownloadCallback::GetPriority(LONG* priority)
{
    return m_progress.GetPriority(priority);
}

STDMETHODIMP CUrlDownloadCallback::OnLowResource(DWORD reserved)
{
    return m_progress.OnLowResource(reserved);
}

STDMETHODIMP CUrlDownloadCallback::OnProgress(ULONG progress, ULONG progressMax, ULONG statusCode,
                                              LPCWSTR statusText)
{
    // A redirect reported without an address counts as bad too.
    if (statusCode == BINDSTATUS_REDIRECTING && !IsDownloadScheme(statusText)) {
        // The flag stays set, so later progress calls abort without reaching the dialog.
        m_badRedirect = true;
        return E_ABORT;
    }
    if (m_badRedirect)
        return E_ABORT;
    return m_progress.OnProgress(progress, progressMax, statusCode, statusText);
}

STDMETHODIMP CUrlDownloadCallback::OnStopBinding(HRESULT result, LPCWSTR error)
{
    return m_progress.OnStopBinding(result, error);
}

STDMETHODIMP CUrlDownloadCallback::GetBindInfo(DWORD* flags, BINDINFO* info)
{
    return m_progress.GetBindInfo(flags, info);
}

STDMETHODIMP CUrlDownloadCallback::OnDataAvailable(DWORD flags, DWORD size, FORMATETC* format, STGMEDIUM* medium)
{
    return m_progress.OnDataAvailable(flags, size, format, medium);
}

STDMETHODIMP CUrlDownloadCallback::OnObjectAvailable(REFIID riid, IUnknown* object)
{
    return m_progress.OnObjectAvailable(riid, object);
}

STDMETHODIMP CUrlDownloadCallback::BeginningTransaction(LPCWSTR, LPCWSTR, DWORD, LPWSTR* additionalHeaders)
{
    if (additionalHeaders)
        *additionalHeaders = nullptr;
    return S_OK;
}

STDMETHODIMP CUrlDownloadCallback::OnResponse(DWORD responseCode, LPCWSTR, LPCWSTR, LPWSTR* additionalHeaders)
{
    if (additionalHeaders)
        *additionalHeaders = nullptr;
    // A later response overwrites an earlier one. Even a 404 is answered with S_OK here; Result
    // turns it into a failure.
    m_responseCode = responseCode;
    return S_OK;
}
