#pragma once
// Builds "CRVP" records for the payload tests.
#include <cstdint>
#include <string>

#include "core/PayloadReader.h"

inline std::string Record(uint16_t flags, const std::wstring& name, const std::string& data, const char* magic = "CRVP",
                          int64_t length = -1)
{
    std::string r(magic, 4);
    const uint32_t n = length < 0 ? static_cast<uint32_t>(data.size()) : static_cast<uint32_t>(length);
    for (int i = 0; i < 4; ++i)
        r += static_cast<char>(n >> (8 * i));
    r += static_cast<char>(flags & 0xFF);
    r += static_cast<char>(flags >> 8);
    for (size_t i = 0; i < kPayloadNameUnits; ++i) {
        const wchar_t c = i < name.size() ? name[i] : L'\0';
        r += static_cast<char>(c & 0xFF);
        r += static_cast<char>(c >> 8);
    }
    return r + data;
}
