/*
 * Posts fields and files as one multipart/form-data request through WinHTTP, in two passes over
 * the same calls. The first pass sends nothing: it adds up the body's length and lets the boundary
 * object scan the content. Finish closes that pass, Connect announces the length, and the caller
 * then repeats AddField and AddFile in the same order to send the bytes. A second Finish checks
 * the count before ReceiveReply reads the answer. m_state decides what each call does, a failure
 * sticks, and a sink that returns false stops the upload.
 */
#include "crash/HTTPUpload.h"

#include <cstdio>
#include <cwctype>

#include "crash/SystemLibrary.h"

namespace halyard::crash {

namespace {

// Null and empty text give an empty result with ok set. Text that is not valid UTF-16, such as
// half a surrogate pair, clears ok instead of being sent with replacement characters.
std::string ToUtf8(const wchar_t* text, bool* ok)
{
    *ok = true;
    std::string out;
    if (!text || !*text)
        return out;
    const int length = ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, -1, nullptr, 0, nullptr, nullptr);
    if (length <= 0) {
        *ok = false;
        return out;
    }
    out.resize(static_cast<size_t>(length));
    ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, -1, &out[0], length, nullptr, nullptr);
    // The length of -1 made the count include the terminating null, which must not reach the body:
    // one "é" reports 3 bytes and keeps 2.
    out.resize(static_cast<size_t>(length) - 1);
    return out;
}

std::wstring FromUtf8(const char* data, size_t length)
{
    std::wstring out;
    if (length == 0)
        return out;
    const int count = ::MultiByteToWideChar(CP_UTF8, 0, data, static_cast<int>(length), nullptr, 0);
    if (count > 0) {
        out.resize(static_cast<size_t>(count));
        ::MultiByteToWideChar(CP_UTF8, 0, data, static_cast<int>(length), &out[0], count);
    }
    return out;
}

template <class F>
bool Load(HMODULE module, const char* name, F& entry)
{
    entry = reinterpret_cast<F>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
    return entry != nullptr;
}

bool IsBlank(wchar_t c)
{
    return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n';
}

} // namespace

// Splits an address into security, host, port and path with query, dropping user information and
// the fragment. Only lower-case "http" and "https" are accepted. On failure parsed is left
// untouched, because the parts are collected in a local result first.
bool ParseReportAddress(const std::wstring& address, ReportAddress& parsed)
{
    size_t at = 0;
    while (at < address.size() && std::iswalnum(address[at]))
        ++at;
    if (at == 0 || address.compare(at, 3, L"://") != 0)
        return false;
    const std::wstring scheme = address.substr(0, at);
    ReportAddress result;
    if (scheme == L"http")
        result.secure = false;
    else if (scheme == L"https")
        result.secure = true;
    else
        return false;
    at += 3;
    size_t authorityEnd = address.find_first_of(L"/?#", at);
    if (authorityEnd == std::wstring::npos)
        authorityEnd = address.size();
    std::wstring authority = address.substr(at, authorityEnd - at);
    // The last "@" is the one that counts, so everything up to it is cut off before the host is
    // read.
    const size_t user = authority.rfind(L'@');
    if (user != std::wstring::npos)
        authority.erase(0, user + 1);
    const size_t colon = authority.find(L':');
    result.host = authority.substr(0, colon);
    if (result.host.empty())
        return false;
    result.port = result.secure ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT;
    if (colon != std::wstring::npos) {
        const std::wstring port = authority.substr(colon + 1);
        // At most five digits keeps the sum small enough not to overflow; the range test below
        // then refuses values such as 99999. "8443" builds up as 8, 84, 844, 8443.
        if (port.empty() || port.size() > 5)
            return false;
        unsigned long value = 0;
        for (wchar_t c : port) {
            if (c < L'0' || c > L'9')
                return false;
            value = value * 10 + static_cast<unsigned long>(c - L'0');
        }
        if (value < 1 || value > 65535)
            return false;
        result.port = static_cast<unsigned short>(value);
    }
    at = authorityEnd;
    size_t pathEnd = address.find_first_of(L"?#", at);
    if (pathEnd == std::wstring::npos)
        pathEnd = address.size();
    result.pathAndQuery = address.substr(at, pathEnd - at);
    // A request needs a path even if the address stops after the host; a query with no path
    // becomes "/" followed by the query.
    if (result.pathAndQuery.empty())
        result.pathAndQuery = L"/";
    if (pathEnd < address.size() && address[pathEnd] == L'?') {
        const size_t queryEnd = address.find(L'#', pathEnd);
        result.pathAndQuery += address.substr(pathEnd, queryEnd == std::wstring::npos ? queryEnd : queryEnd - pathEnd);
    }
    parsed = result;
    return true;
}

// Splits a header such as "text/html; charset=UTF-8" into "text/html" and "utf8". Parameters with
// other names, or without "=", are skipped, and if charset occurs twice the last one wins.
void ParseContentType(const std::wstring& text, std::wstring& mediaType, std::wstring& charset)
{
    size_t at = 0;
    while (at < text.size() && text[at] == L' ')
        ++at;
    const size_t typeStart = at;
    while (at < text.size() && !IsBlank(text[at]) && text[at] != L';')
        ++at;
    mediaType = text.substr(typeStart, at - typeStart);
    charset.clear();
    while (at < text.size()) {
        while (at < text.size() && text[at] != L';')
            ++at;
        if (at >= text.size())
            break;
        ++at;
        while (at < text.size() && IsBlank(text[at]))
            ++at;
        const size_t nameStart = at;
        while (at < text.size() && !IsBlank(text[at]) && text[at] != L';' && text[at] != L'=')
            ++at;
        const std::wstring name = text.substr(nameStart, at - nameStart);
        while (at < text.size() && IsBlank(text[at]))
            ++at;
        if (at >= text.size() || text[at] != L'=')
            continue;
        ++at;
        while (at < text.size() && IsBlank(text[at]))
            ++at;
        const size_t valueStart = at;
        while (at < text.size() && !IsBlank(text[at]) && text[at] != L';')
            ++at;
        if (name != L"charset")
            continue;
        charset.clear();
        // Dropping dashes and case lets a caller compare one spelling: "UTF-8", "utf-8" and "utf8"
        // all give "utf8".
        for (size_t i = valueStart; i < at; ++i)
            if (text[i] != L'-')
                charset += static_cast<wchar_t>(std::towlower(text[i]));
    }
}

THTTPUpload::THTTPUpload(TStatusInfo* sink) : m_sink(sink)
{
    m_module = LoadSystemLibrary(L"winhttp.dll");
    // The chain stops at the first entry point that is missing, and the object then starts out
    // failed, so Connect refuses before it uses any of them.
    const bool found = m_module && Load(m_module, "WinHttpCloseHandle", m_closeHandle) &&
                       Load(m_module, "WinHttpConnect", m_connect) && Load(m_module, "WinHttpOpen", m_open) &&
                       Load(m_module, "WinHttpOpenRequest", m_openRequest) &&
                       Load(m_module, "WinHttpQueryHeaders", m_queryHeaders) &&
                       Load(m_module, "WinHttpReadData", m_readData) &&
                       Load(m_module, "WinHttpReceiveResponse", m_receiveResponse) &&
                       Load(m_module, "WinHttpSendRequest", m_sendRequest) &&
                       Load(m_module, "WinHttpSetStatusCallback", m_setStatusCallback) &&
                       Load(m_module, "WinHttpWriteData", m_writeData) &&
                       Load(m_module, "WinHttpSetTimeouts", m_setTimeouts) &&
                       Load(m_module, "WinHttpQueryDataAvailable", m_queryDataAvailable) &&
                       Load(m_module, "WinHttpSetOption", m_setOption);
    SetState(found ? kCollecting : kFailed);
}

// Close reports to the sink, so the sink must outlive this object.
THTTPUpload::~THTTPUpload()
{
    Close();
}

void THTTPUpload::CloseRequest()
{
    if (m_request) {
        // The callback is removed before the handle is closed, so that the closing itself does not
        // call back into this object.
        m_setStatusCallback(m_request, nullptr, WINHTTP_CALLBACK_FLAG_ALL_NOTIFICATIONS, 0);
        m_closeHandle(m_request);
        m_request = nullptr;
    }
    if (m_connection) {
        m_closeHandle(m_connection);
        m_connection = nullptr;
    }
}

void THTTPUpload::Close()
{
    CloseRequest();
    if (m_session) {
        m_closeHandle(m_session);
        m_session = nullptr;
    }
    // WinHTTP stays loaded: its own threads can still be ending work of the
    // closed handles (a name lookup's last steps), and would run unmapped code.
    if (m_sink)
        m_sink->OnState(kClosed);
}

// Reports each change of state once. A failure can be left only for kCreated, so later steps
// cannot hide it. If the sink answers false, the new state is replaced by kFailed and the sink is
// told that as well.
void THTTPUpload::SetState(int state)
{
    if (state == m_state)
        return;
    if (m_state == kFailed && state != kCreated)
        return;
    m_state = state;
    if (m_sink && !m_sink->OnState(state) && m_state != kFailed) {
        m_state = kFailed;
        m_sink->OnState(kFailed);
    }
}

// All body bytes except the boundary lines of the first pass go through here: they are counted and
// scanned while collecting, and sent while sending. After a failure it does nothing more, so
// callers can make several writes in a row without testing each one.
void THTTPUpload::Write(const char* data, size_t length)
{
    if (m_state == kCollecting) {
        m_contentLength += length;
        m_boundary.Scan(data, length);
        if (m_sink && !m_sink->OnProgress(0, m_contentLength))
            SetState(kFailed);
        return;
    }
    if (m_state != kSending) {
        m_state = kFailed;
        return;
    }
    // An answer or a closed connection before the body is complete means that the server has given
    // up on the request, so the rest is not sent.
    if (m_serverAnswered) {
        SetState(kFailed);
        return;
    }
    if (length == 0)
        return;
    DWORD written = 0;
    // Anything less than the full block is a failure, as the announced length could no longer be
    // met. The bytes that did go out are still counted.
    if (!m_writeData(m_request, data, static_cast<DWORD>(length), &written) || written != length) {
        if (written > 0)
            m_bytesSent += written;
        SetState(kFailed);
        return;
    }
    m_bytesSent += written;
    if (m_sink && !m_sink->OnProgress(m_bytesSent, m_contentLength))
        SetState(kFailed);
}

// Quotes and backslashes get a backslash in front, so a name cannot end its quoted value early:
// a"b is written as "a\"b".
void THTTPUpload::WriteQuoted(const wchar_t* text)
{
    bool ok = true;
    const std::string utf8 = ToUtf8(text, &ok);
    if (!ok) {
        SetState(kFailed);
        return;
    }
    std::string quoted = "\"";
    for (char c : utf8) {
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    Write(quoted);
}

// The boundary depends on the scan of all content, so the first pass only counts parts; Finish
// adds the length of their boundary lines once the scan is over.
void THTTPUpload::StartPart()
{
    if (m_state == kCollecting)
        ++m_partCount;
    else
        Write("--" + m_boundary.Boundary() + "\r\n");
}

// Needs one of the two passes to be open. The sink hears the part's name before anything is
// written and can stop the upload there.
void THTTPUpload::AddField(const wchar_t* name, const wchar_t* value)
{
    if (m_state != kCollecting && m_state != kSending) {
        SetState(kFailed);
        return;
    }
    if (m_sink && !m_sink->OnPart(name)) {
        SetState(kFailed);
        return;
    }
    StartPart();
    Write("Content-Disposition: form-data; name=");
    WriteQuoted(name);
    Write("\r\n\r\n");
    bool ok = true;
    const std::string utf8 = ToUtf8(value, &ok);
    if (!ok) {
        SetState(kFailed);
        return;
    }
    Write(utf8);
    Write("\r\n");
}

// The first pass records for each call whether the file could be opened and how long it was; the
// second finds that record by position alone, so the order of calls must not change between them.
void THTTPUpload::AddFile(const wchar_t* name, const wchar_t* path)
{
    if (m_state != kCollecting && m_state != kSending) {
        SetState(kFailed);
        return;
    }
    const bool measuring = m_state == kCollecting;
    // An entry is added even for a file that cannot be opened, which keeps the positions of the
    // two passes in step.
    if (measuring)
        m_files.emplace_back();
    if (m_fileIndex >= m_files.size()) {
        SetState(kFailed);
        return;
    }
    FilePart& part = m_files[m_fileIndex++];
    FILE* file = path ? ::_wfopen(path, L"rb") : nullptr;
    if (measuring)
        part.present = file != nullptr;
    if (!part.present) {
        if (file)
            std::fclose(file); // appeared after pass one: still left out
        return;
    }
    if (!file) {
        SetState(kFailed); // vanished between the passes
        return;
    }
    if (m_sink && !m_sink->OnPart(name)) {
        std::fclose(file);
        SetState(kFailed);
        return;
    }
    StartPart();
    std::wstring fileName = path;
    const size_t slash = fileName.find_last_of(L"\\/");
    if (slash != std::wstring::npos)
        fileName.erase(0, slash + 1);
    Write("Content-Disposition: form-data; name=");
    WriteQuoted(name);
    Write("; filename=");
    WriteQuoted(fileName.c_str());
    Write("\r\nContent-Type: application/octet-stream\r\n\r\n");
    char buffer[4096];
    uint64_t total = 0;
    // Pass two sends exactly the bytes pass one measured.
    while (m_state == kCollecting || m_state == kSending) {
        size_t want = sizeof(buffer);
        // A file that has grown is cut at its measured size. With 5000 bytes measured, pass two
        // reads 4096, then 904, and then stops at zero.
        if (!measuring && part.size - total < want)
            want = static_cast<size_t>(part.size - total);
        if (want == 0)
            break;
        const size_t count = std::fread(buffer, 1, want, file);
        if (count == 0) {
            // The end of the file is normal while measuring, but in pass two it means that the
            // file has shrunk and the announced length cannot be reached.
            if (std::ferror(file) || (!measuring && total != part.size))
                SetState(kFailed);
            break;
        }
        total += count;
        Write(buffer, count);
    }
    if (measuring)
        part.size = total;
    std::fclose(file);
    Write("\r\n");
}

// Ends whichever pass is open, and fails in any other state. The null part name tells the sink
// that no part is in progress.
bool THTTPUpload::Finish()
{
    if (m_sink && !m_sink->OnPart(nullptr))
        SetState(kFailed);
    if (m_state == kCollecting) {
        // Each part's line is the boundary plus 4 characters ("--" and the line end), and the
        // closing line has 2 more. Two parts and a boundary of 30 give 3 * 34 + 2 = 104, the same
        // as 34 + 34 + 36.
        m_contentLength += static_cast<uint64_t>(m_partCount + 1) * (m_boundary.Boundary().size() + 4) + 2;
        m_fileIndex = 0;
        SetState(kMeasured);
    } else if (m_state == kSending) {
        Write("--" + m_boundary.Boundary() + "--\r\n");
        // Moves on only if the bytes sent match the announced length exactly; otherwise the server
        // would wait for more or see a broken body.
        if (m_state == kSending)
            SetState(m_bytesSent == m_contentLength ? kWaiting : kFailed);
    } else {
        SetState(kFailed);
    }
    return m_state != kFailed;
}

void CALLBACK THTTPUpload::OnWinHttpStatus(HINTERNET, DWORD_PTR context, DWORD status, void*, DWORD)
{
    // The context is null for notifications that come before the send call has supplied it, hence
    // the test.
    if (status == WINHTTP_CALLBACK_STATUS_RESPONSE_RECEIVED || status == WINHTTP_CALLBACK_STATUS_CONNECTION_CLOSED)
        if (auto* upload = reinterpret_cast<THTTPUpload*>(context))
            upload->m_serverAnswered = true;
}

// Allowed only after the first pass is finished, since the request header needs both the final
// boundary and the total length.
bool THTTPUpload::Connect(const wchar_t* address)
{
    if (m_state != kMeasured) {
        SetState(kFailed);
        return false;
    }
    ReportAddress parsed;
    if (!address || !ParseReportAddress(address, parsed)) {
        SetState(kFailed);
        return false;
    }
    // The session and its time-outs are kept for further use; only the request and the connection
    // are replaced.
    if (!m_session) {
        m_session = m_open(L"Halyard Uploader/0.1", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                           WINHTTP_NO_PROXY_BYPASS, 0);
        if (!m_session) {
            SetState(kFailed);
            return false;
        }
        m_setTimeouts(m_session, kTimeoutMs, kTimeoutMs, kTimeoutMs, kTimeoutMs);
    }
    CloseRequest();
    m_connection = m_connect(m_session, parsed.host.c_str(), parsed.port, 0);
    if (m_connection)
        m_request = m_openRequest(m_connection, L"POST", parsed.pathAndQuery.c_str(), nullptr, WINHTTP_NO_REFERER,
                                  WINHTTP_DEFAULT_ACCEPT_TYPES,
                                  WINHTTP_FLAG_BYPASS_PROXY_CACHE | (parsed.secure ? WINHTTP_FLAG_SECURE : 0));
    if (!m_request) {
        SetState(kFailed);
        return false;
    }
    // The wait for the reply has a time-out of its own (not WinHttpSetTimeouts').
    DWORD responseTimeout = kTimeoutMs;
    m_setOption(m_request, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &responseTimeout, sizeof(responseTimeout));
    m_serverAnswered = false;
    m_setStatusCallback(m_request, &THTTPUpload::OnWinHttpStatus,
                        WINHTTP_CALLBACK_FLAG_RECEIVE_RESPONSE | WINHTTP_CALLBACK_FLAG_CLOSE_CONNECTION, 0);
    const std::wstring header =
        L"Content-Type: multipart/form-data; boundary=\"" +
        std::wstring(m_boundary.Boundary().begin(), m_boundary.Boundary().end()) + L"\"";
    // WinHTTP takes the total length as a 32-bit DWORD, so a body of 4 GB or more is refused
    // rather than cut short. The header length of -1 lets WinHTTP measure the string, and this
    // object is passed as the context for OnWinHttpStatus.
    if (m_contentLength > 0xFFFFFFFFull ||
        !m_sendRequest(m_request, header.c_str(), static_cast<DWORD>(-1), WINHTTP_NO_REQUEST_DATA, 0,
                       static_cast<DWORD>(m_contentLength), reinterpret_cast<DWORD_PTR>(this))) {
        SetState(kFailed);
        return false;
    }
    // The second pass must start again at the first recorded file.
    m_fileIndex = 0;
    SetState(kSending);
    // The sink may have turned kSending into kFailed, so the state is tested rather than assumed.
    return m_state == kSending;
}

// Starts with 256 bytes and lets WinHTTP put the needed size into size when the buffer is too
// small, then tries again, four times at most. Sizes are in bytes, so 256 gives room for 128
// characters and one spare; on success size leaves out the terminating null.
bool THTTPUpload::QueryHeader(DWORD info, std::wstring& value)
{
    DWORD size = 256;
    for (int attempt = 0; attempt < 4; ++attempt) {
        value.assign(size / sizeof(wchar_t) + 1, L'\0');
        if (m_queryHeaders(m_request, info, WINHTTP_HEADER_NAME_BY_INDEX, &value[0], &size,
                           WINHTTP_NO_HEADER_INDEX)) {
            value.resize(size / sizeof(wchar_t));
            return true;
        }
        if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER)
            return false;
    }
    return false;
}

// Needs the state that the second Finish sets. The caller's reply is filled only on full success,
// and a reply without a status code or a content type counts as a failure.
bool THTTPUpload::ReceiveReply(Reply& reply)
{
    if (m_state != kWaiting) {
        SetState(kFailed);
        return false;
    }
    if (!m_receiveResponse(m_request, nullptr)) {
        std::printf("Warn: No HTTP Response (%d)\n", static_cast<int>(::GetLastError()));
        SetState(kFailed);
        return false;
    }
    std::wstring status, contentType;
    if (!QueryHeader(WINHTTP_QUERY_STATUS_CODE, status) || !QueryHeader(WINHTTP_QUERY_CONTENT_TYPE, contentType)) {
        SetState(kFailed);
        return false;
    }
    Reply result;
    result.status = static_cast<int>(std::wcstol(status.c_str(), nullptr, 10));
    ParseContentType(contentType, result.mediaType, result.charset);

    char buffer[10240];
    for (;;) {
        // Waiting for data first returns each piece as it comes, so the sink
        // can stop a reply that trickles in.
        DWORD available = 0;
        if (!m_queryDataAvailable(m_request, &available)) {
            SetState(kFailed);
            return false;
        }
        DWORD read = 0;
        if (available > 0 &&
            !m_readData(m_request, buffer, available < sizeof(buffer) ? available : sizeof(buffer), &read)) {
            SetState(kFailed);
            return false;
        }
        // No data available leaves read at 0, which marks the end of the reply.
        if (read == 0)
            break;
        // Keeps a reply from growing without limit; the test comes before the new piece is added.
        if (result.body.size() + read > 10000) {
            SetState(kFailed);
            return false;
        }
        result.body += FromUtf8(buffer, read);
        if (m_sink && !m_sink->OnProgress(m_bytesSent, m_contentLength)) {
            SetState(kFailed);
            return false;
        }
    }
    SetState(kReceived);
    // The sink can still refuse at this last step, and the reply is then not handed over.
    if (m_state != kReceived)
        return false;
    reply = result;
    return true;
}

} // namespace halyard::crash
