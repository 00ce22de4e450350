// The upload against the Python report server on 127.0.0.1 (report_server.py
// starts it and sets CRV_REPORT_SERVER); skipped without it.
#include <gtest/gtest.h>

#include <winsock2.h>
#include <windows.h>
#include <wincrypt.h>

#include <map>
#include <string>

#include "CrashTestSupport.h"
#include "../platform/LoopbackSockets.h"
#include "crash/CrashContext.h"
#include "crash/HTTPUpload.h"
#include "crash/ReportReply.h"
#include "crash/SubmitCrashReport.h"

using namespace halyard::crash;

namespace {

// Sends real crash reports to a local server and compares what it says it received with what was
// sent. The fixture writes a dump and a log to a fresh folder and fills a context with their
// paths; a test changes that context, uploads, and then checks the reply, the ticket and the calls
// its sink recorded. Tests that need the raw reply or the byte counts drive the upload class
// through the fixture's Upload, the others call SubmitCrashReport. Without a server address every
// test is skipped.
std::wstring Server()
{
    wchar_t url[256] = L"";
    // For a value that does not fit, Windows returns the size it needs, 256 or more, so the check
    // below treats an overlong address like an unset one.
    const DWORD length = ::GetEnvironmentVariableW(L"CRV_REPORT_SERVER", url, 256);
    return length > 0 && length < 256 ? std::wstring(url, length) : std::wstring();
}

// Gives lower-case hex, or an empty string when a crypto call fails, which then shows up as a
// mismatch with the server's digest.
std::string Sha1(const std::string& bytes)
{
    HCRYPTPROV provider = 0;
    HCRYPTHASH hash = 0;
    std::string hex;
    if (::CryptAcquireContextW(&provider, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT) &&
        ::CryptCreateHash(provider, CALG_SHA1, 0, 0, &hash) &&
        ::CryptHashData(hash, reinterpret_cast<const BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()), 0)) {
        BYTE digest[20];
        DWORD size = sizeof(digest);
        if (::CryptGetHashParam(hash, HP_HASHVAL, digest, &size, 0))
            for (DWORD i = 0; i < size; ++i) {
                char two[3];
                std::snprintf(two, sizeof(two), "%02x", digest[i]);
                hex += two;
            }
    }
    // The hash belongs to the provider, so it has to go first.
    if (hash)
        ::CryptDestroyHash(hash);
    if (provider)
        ::CryptReleaseContext(provider, 0);
    return hex;
}

// "name = value" lines of the server's echo after the marker.
std::map<std::wstring, std::wstring> Echo(const std::wstring& body)
{
    std::map<std::wstring, std::wstring> values;
    // Holds the newline before the next line to read, so starting at the first one skips the
    // marker line. A last line without a newline is still read, after which npos ends the loop.
    size_t at = body.find(L'\n');
    while (at != std::wstring::npos && at + 1 < body.size()) {
        const size_t end = body.find(L'\n', at + 1);
        const std::wstring line = body.substr(at + 1, end == std::wstring::npos ? end : end - at - 1);
        const size_t equal = line.find(L" = ");
        if (equal != std::wstring::npos)
            values[line.substr(0, equal)] = line.substr(equal + 3);
        at = end;
    }
    return values;
}

// Widens char by char without decoding, which is enough for hex digests.
std::wstring Wide(const std::string& text)
{
    return std::wstring(text.begin(), text.end());
}

// GoogleTest builds a new fixture for each test, so changes to m_context and files in m_folder do
// not reach the next one.
class UploadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_server = Server();
        if (m_server.empty())
            GTEST_SKIP() << "no report server (run through report_server.py)";
        // A dump that contains the boundary's start and CR LF dashes, and a log.
        for (int i = 0; i < 20000; ++i)
            m_dumpBytes += static_cast<char>((i * 7) & 0xFF);
        // The loop has already produced all 256 byte values, since its step of 7 is odd; these 15
        // bytes bring the dump to 20015.
        m_dumpBytes += "\r\n--\r\n----abc\r\n";
        m_context.dumpPath = m_folder.Write(L"CRV-2.0.120.amd64-x.dmp", m_dumpBytes);
        m_context.logPath = m_folder.Write(L"CRV-2.0.120.amd64-x.log", "trace records\n");
        m_context.systemInfo = L"Version : 2.0.120 (amd64)\nKeyboards : de, en\n";
        m_context.reportAddress = m_server + L"/register_dump.php";
    }

    // The two passes as SubmitCrashReport runs them, keeping the reply.
    bool Upload(const CrashContext& context, const wchar_t* email, RecordingSink& sink, THTTPUpload::Reply& reply,
                uint64_t* length = nullptr, uint64_t* sent = nullptr)
    {
        THTTPUpload upload(&sink);
        // The same parts are added twice. The first pass only measures and ends in kMeasured,
        // where Connect starts the sending pass; if it fails, the state matches neither condition
        // and the loop ends. Both passes must add the same parts in the same order, or the
        // announced length would be wrong.
        while (upload.GetState() == THTTPUpload::kCollecting || upload.GetState() == THTTPUpload::kSending) {
            if (email && *email)
                upload.AddField(L"email", email);
            upload.AddField(L"sysinfo", context.systemInfo.c_str());
            upload.AddFile(L"dump", context.dumpPath.c_str());
            upload.AddFile(L"log", context.logPath.c_str());
            upload.AddField(L"submit", L"submit");
            upload.Finish();
            if (upload.GetState() == THTTPUpload::kMeasured)
                upload.Connect(context.reportAddress.c_str());
        }
        const bool ok = upload.ReceiveReply(reply);
        if (length)
            *length = upload.ContentLength();
        if (sent)
            *sent = upload.BytesSent();
        return ok;
    }

    std::wstring m_server;
    CrashTestFolder m_folder;
    std::string m_dumpBytes;
    CrashContext m_context;
};

TEST_F(UploadTest, EveryPartArrivesAndTheTicketIsRead)
{
    RecordingSink sink;
    THTTPUpload::Reply reply;
    uint64_t length = 0, sent = 0;
    ASSERT_TRUE(Upload(m_context, L"me@example.org", sink, reply, &length, &sent));
    EXPECT_EQ(200, reply.status);
    EXPECT_EQ(L"text/plain", reply.mediaType);
    EXPECT_EQ(L"utf8", reply.charset);
    std::wstring ticket;
    ASSERT_TRUE(ParseReportReply(reply.body, ticket)) << std::string(reply.body.begin(), reply.body.end());
    EXPECT_EQ(L"12345", ticket) << std::string(reply.body.begin(), reply.body.end());

    auto echo = Echo(reply.body);
    EXPECT_EQ(L"email,sysinfo,dump,log,submit", echo[L"PARTS"]);
    EXPECT_EQ(L"me@example.org", echo[L"email.value"]);
    // The echo shows each line break of the value as a bar.
    EXPECT_EQ(L"Version : 2.0.120 (amd64)|Keyboards : de, en|", echo[L"sysinfo.value"]);
    EXPECT_EQ(std::to_wstring(m_dumpBytes.size()), echo[L"dump.size"]);
    EXPECT_EQ(Wide(Sha1(m_dumpBytes)), echo[L"dump.sha1"]);
    EXPECT_EQ(L"CRV-2.0.120.amd64-x.dmp", echo[L"dump.filename"]);
    EXPECT_EQ(Wide(Sha1("trace records\n")), echo[L"log.sha1"]);
    EXPECT_EQ(L"submit", echo[L"submit.value"]);
    EXPECT_EQ(std::to_wstring(length) + L" of " + std::to_wstring(length), echo[L"LENGTH"]);

    // Pass one's length is what pass two sent, and the sink heard all of it.
    EXPECT_EQ(length, sent);
    EXPECT_EQ(sent, sink.lastSent);
    EXPECT_EQ(length, sink.lastTotal);
    // A completed upload passes through 5, a stopped one through 6 instead; both end in 7.
    EXPECT_EQ((std::vector<int>{1, 2, 3, 4, 5, 7}), sink.states);
    // Each pass reports five parts and then a null name, which the sink records as (end).
    EXPECT_EQ((std::vector<std::wstring>{L"email", L"sysinfo", L"dump", L"log", L"submit", L"(end)", L"email",
                                         L"sysinfo", L"dump", L"log", L"submit", L"(end)"}),
              sink.parts);
}

TEST_F(UploadTest, AMissingLogAndAnEmptyEmailAreLeftOut)
{
    // Only the path is made, not the file, so both passes must leave the log out.
    m_context.logPath = m_folder.File(L"never-written.log");
    RecordingSink sink;
    THTTPUpload::Reply reply;
    uint64_t length = 0, sent = 0;
    ASSERT_TRUE(Upload(m_context, L"", sink, reply, &length, &sent));
    auto echo = Echo(reply.body);
    EXPECT_EQ(L"sysinfo,dump,submit", echo[L"PARTS"]) << std::string(reply.body.begin(), reply.body.end());
    EXPECT_EQ(L"12345", echo[L"TICKET"]);
    EXPECT_EQ(length, sent);
    EXPECT_EQ(std::to_wstring(length) + L" of " + std::to_wstring(length), echo[L"LENGTH"]);

    std::wstring ticket;
    EXPECT_TRUE(SubmitCrashReport(m_context, L"", nullptr, ticket));
    EXPECT_EQ(L"12345", ticket);
}

// Being submitted and having a usable ticket are separate results: /noticket and /badticket count
// as submitted, yet their ticket must still fail IsValidTicket.
TEST_F(UploadTest, RepliesWithoutAValidTicket)
{
    struct Case {
        std::wstring address;
        bool submitted;
        bool validTicket;
    } cases[] = {
        {m_server + L"/error500", false, false},
        {m_server + L"/html", false, false},
        {m_server + L"/noticket", true, false},
        {m_server + L"/badticket", true, false},
        {L"http://127.0.0.1:" + std::to_wstring(FreeLoopbackPort()) + L"/register_dump.php", false, false},
        {L"gopher://127.0.0.1/", false, false},
        {m_server + L"/register_dump.php", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.address.begin(), c.address.end()));
        CrashContext context = m_context;
        context.reportAddress = c.address;
        RecordingSink sink;
        std::wstring ticket;
        EXPECT_EQ(c.submitted, SubmitCrashReport(context, L"me@example.org", &sink, ticket));
        EXPECT_EQ(c.validTicket, IsValidTicket(ticket));
        // State 7 comes last even when the address is refused, as for gopher.
        EXPECT_EQ(7, sink.states.back());
    }
}

// WinHTTP's threads may still be ending a closed request's work (a name
// lookup) when the upload is over: unloading the library under them crashes.
TEST_F(UploadTest, WinHttpStaysLoadedAfterTheUpload)
{
    HMODULE ours = ::LoadLibraryW(L"winhttp.dll");
    ASSERT_NE(nullptr, ours);
    {
        RecordingSink sink;
        std::wstring ticket;
        EXPECT_TRUE(SubmitCrashReport(m_context, L"", &sink, ticket));
    }
    ::FreeLibrary(ours);
    // This lookup takes no reference, so a non-null result means the library is still loaded after
    // the test gave its own back.
    EXPECT_NE(nullptr, ::GetModuleHandleW(L"winhttp.dll"));
}

TEST_F(UploadTest, StopDuringATrickledReply)
{
    m_context.reportAddress = m_server + L"/trickle";
    RecordingSink sink;
    // Progress calls made while sending come in a lower state and are not counted. From kWaiting
    // on, calls 1 to 3 are answered true and the fourth, being more than 3, false.
    sink.cancelInState = THTTPUpload::kWaiting;
    sink.cancelAfterProgress = 3; // a few pieces of the reply, then Stop
    std::wstring ticket;
    EXPECT_FALSE(SubmitCrashReport(m_context, nullptr, &sink, ticket));
    EXPECT_TRUE(ticket.empty());
    EXPECT_EQ((std::vector<int>{1, 2, 3, 4, 6, 7}), sink.states);
    EXPECT_EQ(4, sink.progressInState); // stopped at once, long before the reply's 200 bytes
}

} // namespace
