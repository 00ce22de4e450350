#pragma once
// What the add-peer dialog accepts: an IPv4 address of four decimal fields
// (0-255 each) and a port of 0 to 65535. Anything else is refused, never
// connected as 0.0.0.0 or as a port cut to 16 bits.
#include <cstdint>
#include <string>

struct TPeerAddress {
    uint32_t address = 0; // host order: the first field in the top byte
    uint16_t port = 0;
};

enum class PeerAddressError {
    none,
    blankAddress, // nothing typed
    badAddress,   // fewer or more than four fields, a blank field, not a byte
    badPort,      // empty, not decimal digits, above 65535
};

// `address` as the address control gives it ("a.b.c.d", a blank field
// empty), `port` the port box's text. `out` is written only on success.
PeerAddressError ParsePeerAddress(const std::wstring& address, const std::wstring& port, TPeerAddress& out);

// "a.b.c.d" of an address in host order.
std::wstring PeerAddressText(uint32_t address);
