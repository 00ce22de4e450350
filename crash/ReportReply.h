#pragma once
// The report server's reply and the ticket it carries. Any thread; pure.
#include <string>

namespace halyard::crash {

constexpr const wchar_t* kReplyMarker = L"--- Corvane DUMP was registered ---";

// The marker line, then "name = value" lines; true when the reply has that
// form. The value of "TICKET" (empty when there is none) goes to ticket.
bool ParseReportReply(const std::wstring& body, std::wstring& ticket);

// A ticket is 1 to 20 decimal digits; anything else is no ticket.
bool IsValidTicket(const std::wstring& ticket);

// The ticket page on the report server's host: scheme, host and port of the
// report address, "/view_ticket.php?ticket=" and the ticket percent-encoded.
// Empty when the address or the ticket is not valid.
std::wstring BuildTicketPageAddress(const std::wstring& reportAddress, const std::wstring& ticket);

} // namespace halyard::crash
