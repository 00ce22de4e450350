#pragma once
// One multipart/form-data POST built in two passes over the same calls:
// pass one measures the body and chooses its boundary, pass two connects,
// sends the measured length and writes the body. WinHTTP is loaded at run
// time from the system folder. The status sink hears every state, part and
// byte and cancels by answering false. One thread (the sending dialog's
// worker); WinHTTP is synchronous, every call bounded by time-outs.
#include <windows.h>
#include <winhttp.h>

#include <cstdint>
#include <string>
#include <vector>

#include "crash/BoundaryBuilder.h"

namespace halyard::crash {

// An address of the report server: http or https, host, port, path and query.
struct ReportAddress {
    bool secure = false;
    std::wstring host;
    unsigned short port = 0;
    std::wstring pathAndQuery;
};
bool ParseReportAddress(const std::wstring& address, ReportAddress& parsed);

// "text/plain; charset=UTF-8" gives "text/plain" and "utf8".
void ParseContentType(const std::wstring& text, std::wstring& mediaType, std::wstring& charset);

class THTTPUpload {
public:
    enum State {
        kCreated = 0, kCollecting = 1, kMeasured = 2, kSending = 3, kWaiting = 4, kReceived = 5, kFailed = 6,
        kClosed = 7
    };

    // Called on the uploading thread; false cancels.
    class TStatusInfo {
    public:
        virtual bool OnState(int state) = 0;
        virtual bool OnPart(const wchar_t* name) = 0;  // null when a pass ends
        virtual bool OnProgress(uint64_t sent, uint64_t total) = 0;

    protected:
        ~TStatusInfo() = default;
    };

    struct Reply {
        int status = 0;
        std::wstring body;
        std::wstring mediaType;
        std::wstring charset;
    };

    explicit THTTPUpload(TStatusInfo* sink);
    ~THTTPUpload();  // Close
    THTTPUpload(const THTTPUpload&) = delete;
    THTTPUpload& operator=(const THTTPUpload&) = delete;

    int GetState() const { return m_state; }
    uint64_t ContentLength() const { return m_contentLength; }
    uint64_t BytesSent() const { return m_bytesSent; }
    const std::string& Boundary() const { return m_boundary.Boundary(); }

    void AddField(const wchar_t* name, const wchar_t* value);
    // A file that cannot be opened in pass one is left out of the body; one
    // that changed between the passes fails the upload (the length is sent).
    void AddFile(const wchar_t* name, const wchar_t* path);
    bool Finish();
    bool Connect(const wchar_t* address);
    bool ReceiveReply(Reply& reply);

    // Each WinHTTP call is bounded by this time-out (milliseconds).
    static constexpr int kTimeoutMs = 10000;

private:
    void SetState(int state);
    void Write(const char* data, size_t length);
    void Write(const std::string& text) { Write(text.data(), text.size()); }
    void WriteQuoted(const wchar_t* text);
    void StartPart();
    bool QueryHeader(DWORD info, std::wstring& value);
    // The request (its status callback first) and the connection, closed.
    void CloseRequest();
    void Close();
    static void CALLBACK OnWinHttpStatus(HINTERNET handle, DWORD_PTR context, DWORD status, void* info,
                                         DWORD length);

    struct FilePart {
        bool present = false;
        uint64_t size = 0;
    };

    int m_state = kCreated;
    TStatusInfo* m_sink;
    BoundaryBuilder m_boundary;
    uint64_t m_contentLength = 0;
    uint64_t m_bytesSent = 0;
    volatile bool m_serverAnswered = false;
    int m_partCount = 0;
    std::vector<FilePart> m_files;  // by order of AddFile, measured in pass one
    size_t m_fileIndex = 0;
    HINTERNET m_session = nullptr;
    HINTERNET m_connection = nullptr;
    HINTERNET m_request = nullptr;
    HMODULE m_module = nullptr;

    decltype(&::WinHttpCloseHandle) m_closeHandle = nullptr;
    decltype(&::WinHttpConnect) m_connect = nullptr;
    decltype(&::WinHttpOpen) m_open = nullptr;
    decltype(&::WinHttpOpenRequest) m_openRequest = nullptr;
    decltype(&::WinHttpQueryHeaders) m_queryHeaders = nullptr;
    decltype(&::WinHttpReadData) m_readData = nullptr;
    decltype(&::WinHttpReceiveResponse) m_receiveResponse = nullptr;
    decltype(&::WinHttpSendRequest) m_sendRequest = nullptr;
    decltype(&::WinHttpSetStatusCallback) m_setStatusCallback = nullptr;
    decltype(&::WinHttpWriteData) m_writeData = nullptr;
    decltype(&::WinHttpSetTimeouts) m_setTimeouts = nullptr;
    decltype(&::WinHttpQueryDataAvailable) m_queryDataAvailable = nullptr;
    decltype(&::WinHttpSetOption) m_setOption = nullptr;
};

} // namespace halyard::crash
