// Fuzzers of the crash reporter's readers of what the report server sends
// and is configured with: the reply with its ticket, and the ticket page
// built from the report address (a browser is sent there).
#include <gtest/gtest.h>

#include <cwctype>

#include "crash/HTTPUpload.h"
#include "crash/ReportReply.h"
#include "FuzzFolder.h"
#include "Fuzzer.h"

using namespace halyard::crash;

namespace {

// Plain ASCII text, so the tests may widen it char by char with the iterator constructor of
// std::wstring.
const std::string kMarker = "--- Corvane DUMP was registered ---";

bool IsSpaceOrLineEnd(wchar_t c)
{
    return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n';
}

// Reads each input as a reply, then feeds the ticket to three further steps: the validity check, a
// second reply written around the ticket, and the page address. Each must agree with the first
// reading.
TEST(CrashFuzz, ReportReply)
{
    FuzzTarget target;
    target.name = "reply";
    target.corpus = {kMarker + "\nTICKET = 12345\n", kMarker + "\r\n  NAME=x\r\nTICKET=7 \r\nTICKET = 8\n",
                     kMarker + "\n\n", kMarker + "TICKET=1", "TICKET=1\n" + kMarker + "\n"};
    // BytesToWide joins 0xFF and the two bytes after it into one unit, low byte first, so FF 61 06
    // arrives at the parser as the single unit 0x0661.
    target.dictionary = {kMarker, "\r\n", "\n", "\r", "TICKET", "=", " ", "\t", "0", "9", "12345678901234567890",
                         "\"&", "\xFF\x61\x06", "\xFF\xFF\xFE"};
    target.maxLength = 10000;
    const std::wstring report = L"http://127.0.0.1:8080/register_dump.php";
    target.run = [&](const std::string& input, CFuzzCheck& check) {
        const std::wstring body = BytesToWide(input);
        std::wstring ticket = L"unset";
        const bool accepted = ParseReportReply(body, ticket);
        const bool valid = accepted && IsValidTicket(ticket);
        // Bit 0 is accepted, bit 1 valid, and the ticket length starts at bit 2. An accepted,
        // valid ticket of 5 characters gives 1 + 2 + 20 = 23. The cap of 24 keeps long tickets
        // from each counting as something new.
        check.Feature(accepted | (valid << 1) | (std::min<size_t>(ticket.size(), 24) << 2));
        if (!accepted)
            return;
        if (body.compare(0, kMarker.size(), std::wstring(kMarker.begin(), kMarker.end())) != 0)
            return check.Fail("a reply without the marker taken");
        // The empty test must come first, since front() and back() need at least one character. An
        // empty ticket is allowed here.
        if (!ticket.empty() && (IsSpaceOrLineEnd(ticket.front()) || IsSpaceOrLineEnd(ticket.back()) ||
                                ticket.find_first_of(L"\r\n") != std::wstring::npos))
            return check.Fail("a ticket with blanks around it or a line break");
        // What was read reads back the same from a reply of its own.
        std::wstring again;
        const std::wstring own = std::wstring(kMarker.begin(), kMarker.end()) + L"\nTICKET = " + ticket + L"\n";
        if (!ParseReportReply(own, again) || again != ticket)
            return check.Fail("the ticket does not read back");
        const std::wstring page = BuildTicketPageAddress(report, ticket);
        // Both sides are bools: the page must be there exactly when the ticket is valid.
        if (valid != !page.empty())
            return check.Fail("a ticket page for a ticket that is not valid, or none for one that is");
        if (valid && page != L"http://127.0.0.1:8080/view_ticket.php?ticket=" + ticket)
            check.Fail("a ticket page of another form");
    };
    RunFuzzer(target);
}

// The ticket stays 42, so only the address varies. The parser and the page builder get the same
// text, and their verdicts are held against each other.
TEST(CrashFuzz, ReportAddress)
{
    FuzzTarget target;
    target.name = "report-address";
    target.corpus = {"http://127.0.0.1:8080/register_dump.php", "https://u:p@r.example:8443/a?b=c#d",
                     "http://[::1]:80/", "https://host", "ftp://x/"};
    target.dictionary = {"http://", "https://", "://", ":", "@", "/", "?", "#", "[", "]", "65535", "65536", "0", "\"",
                         "&", "|", "^", "%", " ", "\t", "\xFF\xE9\x00", "\xFF\x00\x4E", "calc"};
    target.maxLength = 2048;
    target.run = [&](const std::string& input, CFuzzCheck& check) {
        const std::wstring address = BytesToWide(input);
        ReportAddress parsed;
        const bool ok = ParseReportAddress(address, parsed);
        const std::wstring page = BuildTicketPageAddress(address, L"42");
        // The lengths are capped at 16 so that the fields stay apart: 16 << 3 is 128, still below
        // bit 8 where the path length begins.
        check.Feature(ok | (!page.empty() << 1) | (parsed.secure << 2) | (std::min<size_t>(parsed.host.size(), 16) << 3) |
                      (std::min<size_t>(parsed.pathAndQuery.size(), 16) << 8) | (uint64_t{parsed.port == 80 || parsed.port == 443} << 16));
        // An address that parses may still give no page. Only the reverse, a page without a parsed
        // address, is a failure.
        if (ok) {
            if (parsed.host.empty() || parsed.host.find_first_of(L"/?#@") != std::wstring::npos)
                return check.Fail("a host that is empty or holds a separator");
            if (parsed.port == 0)
                return check.Fail("port 0");
            if (parsed.pathAndQuery.empty() || parsed.pathAndQuery[0] != L'/' ||
                parsed.pathAndQuery.find(L'#') != std::wstring::npos)
                return check.Fail("a path that does not start with / or holds a fragment");
        } else if (!page.empty()) {
            return check.Fail("a ticket page from an address that does not parse");
        }
        if (page.empty())
            return;
        // The page goes to the shell: only an address's own characters, no
        // blank, quote or command mark from the configured text.
        const std::wstring tail = L"/view_ticket.php?ticket=42";
        // The size test stands before the subtraction, which would wrap round for a page shorter
        // than the 26 characters of the tail.
        if ((page.rfind(L"http://", 0) != 0 && page.rfind(L"https://", 0) != 0) || page.size() < tail.size() ||
            page.compare(page.size() - tail.size(), tail.size(), tail) != 0)
            return check.Fail("a ticket page of another form");
        // A list of what may pass, not of what may not: an "&", "%" or "@" fails here even when
        // the address holding it parses.
        for (wchar_t c : page)
            if (!std::iswalnum(c) && std::wstring(L":/.?=-[]_").find(c) == std::wstring::npos)
                return check.Fail("a ticket page holding a character no address needs");
    };
    RunFuzzer(target);
}

} // namespace
