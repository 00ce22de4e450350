/*
 * Fetches a URL with a blocking WinHTTP GET, either into a string or into an open file. Both
 * public functions let CHttpRequest::Open do everything up to the reply headers, then call Read
 * until it delivers 0 bytes, checking the caller's cap on the way and the announced length at the
 * end. The table of WinHTTP entry points is shared by all requests and filled on first use; the
 * handles belong to the single request and close when it goes out of scope.
 */
#include "core/HttpGet.h"

#include <winhttp.h>

#include <cwchar>
#include <memory>
#include <vector>

#include "core/Application.h"
#include "platform/Hresult.h"
#include "platform/SystemLibrary.h"

namespace {

// The WinHTTP entry points, loaded once from the system folder only: a
// winhttp.dll beside a downloaded executable is never taken.
struct WinHttpApi {
    decltype(&::WinHttpCloseHandle) closeHandle = nullptr;
    decltype(&::WinHttpConnect) connect = nullptr;
    decltype(&::WinHttpCrackUrl) crackUrl = nullptr;
    decltype(&::WinHttpOpen) open = nullptr;
    decltype(&::WinHttpOpenRequest) openRequest = nullptr;
    decltype(&::WinHttpQueryHeaders) queryHeaders = nullptr;
    decltype(&::WinHttpReadData) readData = nullptr;
    decltype(&::WinHttpReceiveResponse) receiveResponse = nullptr;
    decltype(&::WinHttpSendRequest) sendRequest = nullptr;
    decltype(&::WinHttpSetTimeouts) setTimeouts = nullptr;
    // True only when the library and all ten entry points were found; Open tests it before calling
    // through the pointers.
    bool loaded = false;
};

// Stores the entry point under its own function type; the step through void* avoids a direct cast
// between unrelated function types. False ends the && chain in Api, so later pointers stay null.
template <class F>
bool Load(HMODULE module, const char* name, F& entry)
{
    entry = reinterpret_cast<F>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
    return entry != nullptr;
}

const WinHttpApi& Api()
{
    // Initialization of a local static runs once even when several worker threads arrive together,
    // and the table is constant afterwards. A failed load is remembered too and not tried again.
    static const WinHttpApi api = [] {
        WinHttpApi a;
        HMODULE module = platform::LoadSystemLibrary(L"winhttp.dll");
        // Kept loaded for the rest of the process.
        a.loaded = module && Load(module, "WinHttpCloseHandle", a.closeHandle) &&
                   Load(module, "WinHttpConnect", a.connect) && Load(module, "WinHttpCrackUrl", a.crackUrl) &&
                   Load(module, "WinHttpOpen", a.open) && Load(module, "WinHttpOpenRequest", a.openRequest) &&
                   Load(module, "WinHttpQueryHeaders", a.queryHeaders) &&
                   Load(module, "WinHttpReadData", a.readData) &&
                   Load(module, "WinHttpReceiveResponse", a.receiveResponse) &&
                   Load(module, "WinHttpSendRequest", a.sendRequest) &&
                   Load(module, "WinHttpSetTimeouts", a.setTimeouts);
        return a;
    }();
    return api;
}

// Owns one WinHTTP handle and closes it through the loaded table. Copying is disabled because two
// owners would close the same handle twice.
class CInternetHandle {
public:
    explicit CInternetHandle(HINTERNET handle = nullptr) : m_handle(handle) {}
    CInternetHandle(const CInternetHandle&) = delete;
    CInternetHandle& operator=(const CInternetHandle&) = delete;
    ~CInternetHandle()
    {
        if (m_handle)
            Api().closeHandle(m_handle);
    }
    HINTERNET Get() const { return m_handle; }
    explicit operator bool() const { return m_handle != nullptr; }

private:
    HINTERNET m_handle;
};

// One GET: the handles live as long as the object.
class CHttpRequest {
public:
    // Sends the request and waits for the headers; S_OK means a 2xx reply whose body can be read.
    // Must succeed before Read is called, since m_request is null until then. On failure the
    // handles opened so far stay with the object and are closed by its destructor.
    HRESULT Open(const std::wstring& url)
    {
        const WinHttpApi& api = Api();
        if (!api.loaded)
            return HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);
        URL_COMPONENTS parts{};
        parts.dwStructSize = sizeof(parts);
        // A length of -1 with a null pointer asks WinHttpCrackUrl to point into the URL itself
        // instead of copying. The parts are therefore not NUL-terminated and are copied out below
        // by pointer and length.
        parts.dwHostNameLength = static_cast<DWORD>(-1);
        parts.dwUrlPathLength = static_cast<DWORD>(-1);
        parts.dwExtraInfoLength = static_cast<DWORD>(-1);
        if (!api.crackUrl(url.c_str(), static_cast<DWORD>(url.size()), 0, &parts))
            return platform::HResultFromLastError();
        if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS)
            return E_INVALIDARG;
        const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
        std::wstring path(parts.lpszUrlPath, parts.dwUrlPathLength);
        // The extra info is the part from the "?" on, so "/a" and "?b=1" are sent as "/a?b=1".
        path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
        if (path.empty())
            path = L"/";
        // The agent text is widened one char at a time, which is correct for ASCII.
        const std::string agent = GetUserAgent();
        m_session = std::make_unique<CInternetHandle>(api.open(std::wstring(agent.begin(), agent.end()).c_str(),
                                                                WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                                                                WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
        if (!*m_session)
            return platform::HResultFromLastError();
        // The four values bound name resolution, connecting, sending and receiving separately.
        // They do not limit the whole transfer: a slow but steady server can take longer.
        api.setTimeouts(m_session->Get(), kHttpTimeoutMs, kHttpTimeoutMs, kHttpTimeoutMs, kHttpTimeoutMs);
        m_connection = std::make_unique<CInternetHandle>(api.connect(m_session->Get(), host.c_str(), parts.nPort, 0));
        if (!*m_connection)
            return platform::HResultFromLastError();
        // The secure flag turns on TLS and has to follow the scheme; the port alone does not
        // select it.
        m_request = std::make_unique<CInternetHandle>(api.openRequest(
            m_connection->Get(), L"GET", path.c_str(), nullptr, WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
            WINHTTP_FLAG_BYPASS_PROXY_CACHE | (parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0)));
        if (!*m_request)
            return platform::HResultFromLastError();
        if (!api.sendRequest(m_request->Get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0) ||
            !api.receiveResponse(m_request->Get(), nullptr))
            return platform::HResultFromLastError();
        DWORD status = 0, size = sizeof(status);
        if (!api.queryHeaders(m_request->Get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                              WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX))
            return platform::HResultFromLastError();
        // Redirects that WinHTTP follows by itself are already behind us, so this is the status of
        // the last reply.
        if (status < 200 || status > 299)
            return kHttpStatusError;
        DWORD length = 0;
        // The previous query overwrote size with the number of bytes it returned, so it is set
        // anew.
        size = sizeof(length);
        // The length header is optional. Without it the request still succeeds and m_announced
        // stays 0.
        if (api.queryHeaders(m_request->Get(), WINHTTP_QUERY_CONTENT_LENGTH | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &length, &size, WINHTTP_NO_HEADER_INDEX))
            m_announced = length;
        return S_OK;
    }

    // Up to `room` bytes; 0 read at the end of the body.
    HRESULT Read(char* buffer, DWORD room, DWORD& read)
    {
        // Zeroed first, so that a failed call does not leave an old count with the caller.
        read = 0;
        if (!Api().readData(m_request->Get(), buffer, room, &read))
            return platform::HResultFromLastError();
        return S_OK;
    }

    uint64_t Announced() const { return m_announced; }

private:
    // Closed in reverse order of opening.
    std::unique_ptr<CInternetHandle> m_session;
    std::unique_ptr<CInternetHandle> m_connection;
    std::unique_ptr<CInternetHandle> m_request;
    // 0 stands for unknown; a reply that announces an empty body is treated the same way, and the
    // callers then skip the length comparison.
    uint64_t m_announced = 0;
};

} // namespace

HRESULT HttpGetBody(const std::wstring& url, size_t maxBytes, std::string& body)
{
    // Cleared at once and filled only after the last check, so a failure leaves the caller with an
    // empty string, not a partial body.
    body.clear();
    CHttpRequest request;
    HRESULT hr = request.Open(url);
    if (FAILED(hr))
        return hr;
    std::string received;
    char buffer[4096];
    for (;;) {
        // One byte past the cap is enough to know the body is too long.
        const size_t room = maxBytes + 1 - received.size();
        // For a cap below the largest size_t, room is at least 1 here, so 0 bytes read means the
        // end of the body and not a full buffer. With a cap of 10 the first read asks for 11
        // bytes, and receiving the 11th is the proof of excess.
        DWORD read = 0;
        hr = request.Read(buffer, static_cast<DWORD>(room < sizeof(buffer) ? room : sizeof(buffer)), read);
        if (FAILED(hr))
            return hr;
        if (read == 0)
            break;
        received.append(buffer, read);
        if (received.size() > maxBytes)
            return kHttpBodyTooLong;
    }
    // WinHTTP may report a dropped connection as a normal end, hence the comparison with the
    // announced length.
    if (request.Announced() != 0 && received.size() != request.Announced())
        return HRESULT_FROM_WIN32(ERROR_HANDLE_EOF); // the connection ended early
    body.swap(received);
    return S_OK;
}

HRESULT HttpDownloadToFile(const std::wstring& url, HANDLE file, uint64_t maxBytes, const HttpProgress& progress)
{
    CHttpRequest request;
    HRESULT hr = request.Open(url);
    if (FAILED(hr))
        return hr;
    uint64_t done = 0;
    std::vector<char> buffer(64 * 1024);
    // Called once before the first read, so the caller learns the total and can cancel before
    // anything is written.
    if (progress && !progress(0, request.Announced()))
        return E_ABORT;
    for (;;) {
        DWORD read = 0;
        hr = request.Read(buffer.data(), static_cast<DWORD>(buffer.size()), read);
        if (FAILED(hr))
            return hr;
        if (read == 0)
            break;
        done += read;
        // Tested before writing, so the file never receives more than maxBytes from this call.
        // After a failure the part already written stays in the file, and removing it is up to the
        // caller.
        if (done > maxBytes)
            return kHttpBodyTooLong;
        DWORD written = 0;
        if (!::WriteFile(file, buffer.data(), read, &written, nullptr) || written != read)
            return platform::HResultFromLastError();
        if (progress && !progress(done, request.Announced()))
            return E_ABORT;
    }
    if (request.Announced() != 0 && done != request.Announced())
        return HRESULT_FROM_WIN32(ERROR_HANDLE_EOF); // the connection ended early
    return S_OK;
}
