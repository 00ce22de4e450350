/*
 * Turns the text of an address and a port into numbers, and an address back into text. The port is
 * checked first, so when both are wrong badPort is reported.
 */
#include "ui/PeerAddress.h"

#include "core/DecimalText.h"

PeerAddressError ParsePeerAddress(const std::wstring& address, const std::wstring& port, TPeerAddress& out)
{
    uint32_t portValue = 0;
    if (!ParseDecimal(port, 65535, portValue))
        return PeerAddressError::badPort;
    // Three dots alone are four blank fields, which count as nothing typed.
    if (address.empty() || address == L"...")
        return PeerAddressError::blankAddress;
    uint32_t packed = 0;
    size_t begin = 0;
    for (int field = 0; field < 4; ++field) {
        size_t end = address.find(L'.', begin);
        if (field == 3) {
            if (end != std::wstring::npos)
                return PeerAddressError::badAddress; // a fifth field
            end = address.size();
        } else if (end == std::wstring::npos) {
            return PeerAddressError::badAddress; // fewer than four fields
        }
        // Leading zeros are taken as the address control gives them.
        uint32_t byte = 0;
        if (!ParseDecimal(address.substr(begin, end - begin), 255, byte))
            return PeerAddressError::badAddress;
        packed = (packed << 8) | byte;
        begin = end + 1;
    }
    // Reached only after all fields passed, so a refused address leaves the caller's values alone.
    out.address = packed;
    out.port = static_cast<uint16_t>(portValue);
    return PeerAddressError::none;
}

std::wstring PeerAddressText(uint32_t address)
{
    return std::to_wstring(address >> 24) + L"." + std::to_wstring((address >> 16) & 255) + L"." +
           std::to_wstring((address >> 8) & 255) + L"." + std::to_wstring(address & 255);
}
