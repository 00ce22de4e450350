/*
 * Converts info-hashes to and from hex text and checks a hash received as a window message.
 * ParseHashText is lenient and skips foreign characters; ReadCopyDataHash first applies its own
 * strict checks and then uses it for the conversion.
 */
#include "core/InfoHash.h"

#include "core/Format.h"

namespace {

int HexValue(wchar_t c)
{
    if (c >= L'0' && c <= L'9')
        return c - L'0';
    if (c >= L'a' && c <= L'f')
        return c - L'a' + 10;
    if (c >= L'A' && c <= L'F')
        return c - L'A' + 10;
    return -1;
}

} // namespace

lt::sha1_hash TorrentHash(const lt::info_hash_t& hashes)
{
    return hashes.has_v1() ? hashes.v1 : hashes.get_best();
}

std::wstring TorrentHashText(const lt::sha1_hash& hash)
{
    return HashToHex(reinterpret_cast<const unsigned char*>(hash.data()), false);
}

bool ParseHashText(const wchar_t* text, lt::sha1_hash& hash)
{
    if (!text)
        return false;
    unsigned char bytes[20] = {};
    int digits = 0;
    for (const wchar_t* p = text; *p; ++p) {
        const int value = HexValue(*p);
        if (value < 0)
            continue;
        // A 41st digit is refused before it could be stored past the 20 bytes.
        if (digits == 40)
            return false;
        // The first digit of a pair fills the high half: "A3" gives A0, then A3.
        bytes[digits / 2] = static_cast<unsigned char>(bytes[digits / 2] | (digits % 2 ? value : value << 4));
        ++digits;
    }
    if (digits != 40)
        return false;
    // Assigned only on success; a refused text leaves the caller's hash unchanged.
    hash = lt::sha1_hash(reinterpret_cast<const char*>(bytes));
    return true;
}

bool ReadCopyDataHash(const COPYDATASTRUCT& data, lt::sha1_hash& hash)
{
    constexpr DWORD kChars = 41;
    if (data.dwData != 0 || data.cbData != kChars * sizeof(wchar_t) || !data.lpData)
        return false;
    const auto* text = static_cast<const wchar_t*>(data.lpData);
    // With the size fixed at 82 bytes, this NUL guarantees that ParseHashText stops inside the
    // sender's block.
    if (text[kChars - 1] != L'\0')
        return false;
    for (DWORD i = 0; i + 1 < kChars; ++i) {
        if (HexValue(text[i]) < 0)
            return false;
    }
    return ParseHashText(text, hash);
}
