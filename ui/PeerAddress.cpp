#include "ui/PeerAddress.h"

namespace {

bool IsDigit(wchar_t c)
{
    return c >= L'0' && c <= L'9';
}

// Digits only, the value at most `limit`; leading zeros are taken as the
// address control and the port box give them.
bool ParseDecimal(const std::wstring& text, size_t begin, size_t end, uint32_t limit, uint32_t& value)
{
    if (begin >= end)
        return false;
    uint32_t result = 0;
    for (size_t i = begin; i < end; ++i) {
        if (!IsDigit(text[i]))
            return false;
        result = result * 10 + static_cast<uint32_t>(text[i] - L'0');
        if (result > limit)
            return false; // also keeps the sum far from overflowing
    }
    value = result;
    return true;
}

} // namespace

PeerAddressError ParsePeerAddress(const std::wstring& address, const std::wstring& port, TPeerAddress& out)
{
    uint32_t portValue = 0;
    if (!ParseDecimal(port, 0, port.size(), 65535, portValue))
        return PeerAddressError::badPort;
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
        uint32_t byte = 0;
        if (!ParseDecimal(address, begin, end, 255, byte))
            return PeerAddressError::badAddress;
        packed = (packed << 8) | byte;
        begin = end + 1;
    }
    out.address = packed;
    out.port = static_cast<uint16_t>(portValue);
    return PeerAddressError::none;
}

std::wstring PeerAddressText(uint32_t address)
{
    return std::to_wstring(address >> 24) + L"." + std::to_wstring((address >> 16) & 255) + L"." +
           std::to_wstring((address >> 8) & 255) + L"." + std::to_wstring(address & 255);
}
