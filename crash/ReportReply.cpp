/*
 * Reads the server's answer to a crash report and turns its ticket into a web address.
 * ParseReportReply checks only the form of the text and hands over whatever stands as the ticket;
 * IsValidTicket decides whether that is usable, and BuildTicketPageAddress repeats this test
 * itself, so callers may pass a raw ticket.
 */
#include "crash/ReportReply.h"

#include <cwctype>

#include "crash/AppendFormat.h"
#include "crash/HTTPUpload.h"

namespace halyard::crash {

namespace {

bool IsSpace(wchar_t c)
{
    return c == L' ' || c == L'\t';
}

bool IsLineEnd(wchar_t c)
{
    return c == L'\r' || c == L'\n';
}

} // namespace

bool ParseReportReply(const std::wstring& body, std::wstring& ticket)
{
    const std::wstring marker = kReplyMarker;
    // A body shorter than the marker compares unequal too, so an empty reply fails here.
    if (body.compare(0, marker.size(), marker) != 0)
        return false;
    size_t at = marker.size();
    // The marker must fill its line: carriage returns may follow, then a line feed is required, so
    // a body that ends right after the marker is rejected.
    while (at < body.size() && body[at] == L'\r')
        ++at;
    if (at >= body.size() || body[at] != L'\n')
        return false;
    ++at;
    // Collected locally so that a malformed later line leaves the caller's ticket untouched.
    std::wstring found;
    for (;;) {
        while (at < body.size() && (IsLineEnd(body[at]) || IsSpace(body[at])))
            ++at;
        if (at >= body.size())
            break;
        const size_t nameStart = at;
        while (at < body.size() && !IsSpace(body[at]) && !IsLineEnd(body[at]) && body[at] != L'=')
            ++at;
        const std::wstring name = body.substr(nameStart, at - nameStart);
        while (at < body.size() && IsSpace(body[at]))
            ++at;
        // One line without "=" fails the whole reply, and so does a name with a blank inside: "A B
        // = 1" stops at "B".
        if (at >= body.size() || body[at] != L'=')
            return false;
        ++at;
        // Skips blanks but not line ends, so "TICKET =" yields an empty value instead of taking in
        // the next line.
        while (at < body.size() && IsSpace(body[at]))
            ++at;
        const size_t valueStart = at;
        while (at < body.size() && !IsLineEnd(body[at]))
            ++at;
        size_t valueEnd = at;
        while (valueEnd > valueStart && IsSpace(body[valueEnd - 1]))
            --valueEnd;
        // The name must match in case; other names are ignored and the last of several tickets
        // wins.
        if (name == L"TICKET")
            found = body.substr(valueStart, valueEnd - valueStart);
    }
    ticket = found;
    return true;
}

bool IsValidTicket(const std::wstring& ticket)
{
    if (ticket.empty() || ticket.size() > 20)
        return false;
    for (wchar_t c : ticket)
        if (c < L'0' || c > L'9')
            return false;
    return true;
}

std::wstring BuildTicketPageAddress(const std::wstring& reportAddress, const std::wstring& ticket)
{
    ReportAddress parsed;
    if (!IsValidTicket(ticket) || !ParseReportAddress(reportAddress, parsed))
        return std::wstring();
    // Brackets and colon admit an IPv6 host such as "[::1]"; a character outside this set gives an
    // empty address.
    for (wchar_t c : parsed.host)
        if (!(std::iswalnum(c) || c == L'.' || c == L'-' || c == L'[' || c == L']' || c == L':'))
            return std::wstring();
    std::wstring address = parsed.secure ? L"https://" : L"http://";
    address += parsed.host;
    // The port is left out only when it is the scheme's default: https with 443 adds nothing, http
    // with 443 adds ":443".
    if (parsed.port != (parsed.secure ? 443 : 80))
        AppendFormatW(address, L":%u", static_cast<unsigned>(parsed.port));
    address += L"/view_ticket.php?ticket=";
    for (wchar_t c : ticket) {
        if ((c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || c == L'-' ||
            c == L'.' || c == L'_' || c == L'~')
            address += c;
        else
            AppendFormatW(address, L"%%%02X", static_cast<unsigned>(c & 0xFF));
    }
    return address;
}

} // namespace halyard::crash
