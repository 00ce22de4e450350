/*
 * Appends plain text, escaped text and numbers to a buffer through one write position that moves
 * forward with each character. HasRoom gates every write; pieces that must stay whole are built in
 * a local array first and then handed to AppendWhole. An append that does not fit reports nothing,
 * and a later, shorter one may still be written.
 */
#include "core/QueryTextWriter.h"

namespace {

bool IsUnreserved(wchar_t c)
{
    return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9') || c == L'-' ||
           c == L'_' || c == L'.' || c == L'~';
}

// The UTF-8 bytes of a code point; lone surrogates become U+FFFD.
int Utf8Bytes(uint32_t cp, unsigned char (&out)[4])
{
    if (cp >= 0xD800 && cp <= 0xDFFF)
        cp = 0xFFFD;
    if (cp < 0x80) {
        out[0] = static_cast<unsigned char>(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = static_cast<unsigned char>(0xC0 | (cp >> 6));
        out[1] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
        return 2;
    }
    // The three bytes carry 4, 6 and 6 bits of the code point: U+20AC gives E2 82 AC.
    if (cp < 0x10000) {
        out[0] = static_cast<unsigned char>(0xE0 | (cp >> 12));
        out[1] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
        out[2] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = static_cast<unsigned char>(0xF0 | (cp >> 18));
    out[1] = static_cast<unsigned char>(0x80 | ((cp >> 12) & 0x3F));
    out[2] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
    out[3] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
    return 4;
}

} // namespace

bool QueryTextWriter::HasRoom(const wchar_t* end, size_t n) const
{
    // The strict comparison reserves the NUL's place: n = 3 needs at least 4 free characters. The
    // order test comes first because a negative distance would become a huge size_t.
    return m_position < end && static_cast<size_t>(end - m_position) > n;
}

void QueryTextWriter::AppendWhole(const wchar_t* text, size_t n, const wchar_t* end)
{
    if (!HasRoom(end, n))
        return;
    for (size_t i = 0; i < n; ++i)
        *m_position++ = text[i];
}

void QueryTextWriter::AppendText(const wchar_t* text, const wchar_t* end)
{
    if (!text)
        return;
    while (*text && HasRoom(end, 1))
        *m_position++ = *text++;
}

void QueryTextWriter::AppendEscaped(const wchar_t* text, const wchar_t* end)
{
    static const wchar_t kDigits[] = L"0123456789ABCDEF";
    if (!text)
        return;
    while (*text) {
        const wchar_t c = *text;
        if (c == L' ' || IsUnreserved(c)) {
            if (!HasRoom(end, 1))
                return;
            *m_position++ = c == L' ' ? L'+' : c;
            ++text;
            continue;
        }
        uint32_t cp = static_cast<uint16_t>(c);
        size_t used = 1;
        // Reading text[1] is allowed because text[0] is not the NUL. The pair D83D DE00 joins to
        // 0x10000 + 0xF400 + 0x200 = 0x1F600, which is then encoded as one character.
        if (cp >= 0xD800 && cp <= 0xDBFF && text[1] >= 0xDC00 && text[1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (static_cast<uint16_t>(text[1]) - 0xDC00);
            used = 2;
        }
        unsigned char bytes[4];
        const int n = Utf8Bytes(cp, bytes);
        // The longest case is four UTF-8 bytes at three characters each.
        wchar_t escaped[12];
        for (int i = 0; i < n; ++i) {
            escaped[i * 3] = L'%';
            escaped[i * 3 + 1] = kDigits[bytes[i] >> 4];
            escaped[i * 3 + 2] = kDigits[bytes[i] & 0x0F];
        }
        if (!HasRoom(end, static_cast<size_t>(n) * 3))
            return; // never half an escape
        AppendWhole(escaped, static_cast<size_t>(n) * 3, end);
        text += used;
    }
}

void QueryTextWriter::AppendDecimal(int32_t value, const wchar_t* end)
{
    wchar_t digits[12];
    int n = 0;
    // Widened before negating, because -2147483648 has no positive counterpart in 32 bits. Its 11
    // characters are the longest result and fit both arrays.
    int64_t magnitude = value < 0 ? -static_cast<int64_t>(value) : value;
    // Digits come out lowest first and are reversed below. The test at the end lets zero produce
    // one digit.
    do {
        digits[n++] = static_cast<wchar_t>(L'0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0)
        digits[n++] = L'-';
    wchar_t text[12];
    for (int i = 0; i < n; ++i)
        text[i] = digits[n - 1 - i];
    AppendWhole(text, static_cast<size_t>(n), end);
}

void QueryTextWriter::AppendHex(int32_t value, const wchar_t* end)
{
    static const wchar_t kDigits[] = L"0123456789ABCDEF";
    // Unsigned, so that the shift brings in zeros and the loop ends after at most eight digits:
    // 255 gives FF, -1 gives FFFFFFFF.
    uint32_t bits = static_cast<uint32_t>(value);
    wchar_t digits[8];
    int n = 0;
    do {
        digits[n++] = kDigits[bits & 0x0F];
        bits >>= 4;
    } while (bits != 0);
    wchar_t text[8];
    for (int i = 0; i < n; ++i)
        text[i] = digits[n - 1 - i];
    AppendWhole(text, static_cast<size_t>(n), end);
}
