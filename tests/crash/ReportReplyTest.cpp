// Reading the server's reply, the address, the content type, the ticket and
// the texts of the sending dialog.
#include <gtest/gtest.h>

#include <string>

#include "crash/AppendFormat.h"
#include "crash/DialogText.h"
#include "crash/HTTPUpload.h"
#include "crash/ReportReply.h"

using namespace halyard::crash;

namespace {

// Runs the text functions of the report upload through tables: each test lists inputs with their
// expected results, calls the function for each row and compares. No server is needed, and the
// tests share only this marker text, so a row can be added or removed on its own. Two tests
// pre-fill an output string to catch a function that forgets to clear it.
const std::wstring kMarker = L"--- Corvane DUMP was registered ---";

// The marker must be a whole line ended by a newline: alone it is refused, with a newline it is
// accepted even without a ticket. Keys match by case, so "ticket = 5" yields none. A line without
// an equals sign refuses the whole reply, and of two TICKET lines the last wins.
TEST(ReportReplyTest, ReplyForms)
{
    struct Case {
        std::wstring body;
        bool accepted;
        std::wstring ticket;
    } cases[] = {
        {kMarker + L"\nTICKET   =   12345\n", true, L"12345"},
        {kMarker + L"\r\r\nTICKET=12345", true, L"12345"},
        {kMarker + L"\n\n  \tOTHER = a b c \nTICKET = 99 \t\n\n", true, L"99"},
        {kMarker + L"\nTICKET =\n", true, L""},
        {kMarker + L"\nticket = 5\n", true, L""},
        {kMarker + L"\n", true, L""},
        {kMarker + L" extra\nTICKET = 1\n", false, L""},
        {kMarker, false, L""},
        {L"--- Other DUMP ---\nTICKET = 1\n", false, L""},
        {kMarker + L"\nTICKET 12345\n", false, L""},
        {kMarker + L"\nTICKET = 1\nTICKET = 2\n", true, L"2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.body.begin(), c.body.end()));
        // Accepted replies without a ticket must empty this; after a refusal its value is not
        // looked at.
        std::wstring ticket = L"unchanged";
        EXPECT_EQ(c.accepted, ParseReportReply(c.body, ticket));
        if (c.accepted) {
            EXPECT_EQ(c.ticket, ticket);
        }
    }
}

// UTF-8 comes back as utf8 whatever its case, the other charsets here as empty. In the fourth row
// ISO-8859-1 does not end the search, so the later Utf-8 is still found.
TEST(ReportReplyTest, ContentTypes)
{
    struct Case {
        const wchar_t* text;
        const wchar_t* media;
        const wchar_t* charset;
    } cases[] = {
        {L"text/plain; charset=UTF-8", L"text/plain", L"utf8"},
        {L"  text/plain;charset = utf-8", L"text/plain", L"utf8"},
        {L"text/html", L"text/html", L""},
        {L"text/plain; format=flowed; charset=ISO-8859-1; charset=Utf-8", L"text/plain", L"utf8"},
        {L"text/plain; Charset=latin1", L"text/plain", L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text, c.text + wcslen(c.text)));
        std::wstring media, charset = L"x";
        ParseContentType(c.text, media, charset);
        EXPECT_EQ(c.media, media);
        EXPECT_EQ(c.charset, charset);
    }
}

// A missing port becomes 80 or 443 by scheme, a missing path a slash. User name, password and
// fragment are dropped, the query stays. Ports run from 1 to 65535, and an upper-case scheme is
// refused.
TEST(ReportReplyTest, ReportAddresses)
{
    struct Case {
        const wchar_t* address;
        bool ok;
        bool secure;
        const wchar_t* host;
        unsigned short port;
        const wchar_t* path;
    } cases[] = {
        {L"http://reports.example/register_dump.php", true, false, L"reports.example", 80, L"/register_dump.php"},
        {L"https://reports.example/register_dump.php", true, true, L"reports.example", 443, L"/register_dump.php"},
        {L"http://127.0.0.1:8080/a?b=c#frag", true, false, L"127.0.0.1", 8080, L"/a?b=c"},
        {L"http://user:pw@host", true, false, L"host", 80, L"/"},
        {L"https://host:65535", true, true, L"host", 65535, L"/"},
        {L"http://host:0/", false},
        {L"http://host:65536/", false},
        {L"http://host:80x/", false},
        {L"http://host:/", false},
        {L"ftp://host/", false},
        {L"HTTP://host/", false},
        {L"http:/host/", false},
        {L"http:///path", false},
        {L"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.address, c.address + wcslen(c.address)));
        ReportAddress parsed;
        ASSERT_EQ(c.ok, ParseReportAddress(c.address, parsed));
        // Refused rows leave host and path as null pointers, which must not be compared.
        if (!c.ok)
            continue;
        EXPECT_EQ(c.secure, parsed.secure);
        EXPECT_EQ(c.host, parsed.host);
        EXPECT_EQ(c.port, parsed.port);
        EXPECT_EQ(c.path, parsed.pathAndQuery);
    }
}

// A ticket is 1 to 20 ASCII digits: 20 pass, 21 fail, and so does U+0661, a digit of another
// script.
TEST(ReportReplyTest, TicketsAndTheTicketPage)
{
    struct Case {
        const wchar_t* ticket;
        bool valid;
    } tickets[] = {{L"12345", true}, {L"0", true}, {L"12345678901234567890", true},
                   {L"123456789012345678901", false}, {L"", false}, {L"12a45", false}, {L" 1", false},
                   {L"1&x=2", false}, {L"\u0661", false}};
    for (const auto& c : tickets)
        EXPECT_EQ(c.valid, IsValidTicket(c.ticket)) << c.valid;

    EXPECT_EQ(L"http://reports.example/view_ticket.php?ticket=12345",
              BuildTicketPageAddress(L"http://reports.example/register_dump.php", L"12345"));
    EXPECT_EQ(L"https://r.example:8443/view_ticket.php?ticket=7",
              BuildTicketPageAddress(L"https://u@r.example:8443/register_dump.php?x=1", L"7"));
    // An empty address is the refusal, whether ticket, scheme or host is at fault.
    EXPECT_EQ(L"", BuildTicketPageAddress(L"http://reports.example/", L"1\"&calc"));
    EXPECT_EQ(L"", BuildTicketPageAddress(L"file://c/", L"1"));
    EXPECT_EQ(L"", BuildTicketPageAddress(L"http://a b/", L"1"));
}

// The total picks the unit for both numbers, and scaled values keep three digits, cut rather than
// rounded: 1541000 / 1048576 is 1.4696, shown as 1.46. State 1 shows the total alone.
TEST(ReportReplyTest, TransferSizes)
{
    struct Case {
        int state;
        uint64_t done, total;
        const wchar_t* text;
    } cases[] = {
        {3, 1536000, 3145728, L"1.46 / 3.00  M"},
        {3, 1541000, 3145728, L"1.46 / 3.00  M"},
        {3, 512, 900, L"512 / 900 "},
        {1, 0, 900, L"900 "},
        {2, 0, 900, L"0 / 900 "},
        {3, 20480, 204800, L"20.0 / 200  K"},
        {1, 0, 0, L"0 "},
        {3, 1, 5ull << 30, L"0.00 / 5.00  G"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.text, FormatTransferSizes(c.state, c.done, c.total)) << c.done << " of " << c.total;
}

TEST(ReportReplyTest, AppendFormatGrowsForLongTexts)
{
    std::wstring text = L"a";
    const std::wstring long_(5000, L'x');
    AppendFormatW(text, L"%ls-%d", long_.c_str(), 42);
    EXPECT_EQ(L"a" + long_ + L"-42", text);
    std::string narrow = "b";
    AppendFormat(narrow, "%s %05.2f", std::string(3000, 'y').c_str(), 2.5);
    EXPECT_EQ("b" + std::string(3000, 'y') + " 02.50", narrow);
}

} // namespace
