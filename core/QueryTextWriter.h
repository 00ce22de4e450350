#pragma once
// Builds a query text in a caller's wide-character buffer. Every append is
// bounded by an end position and keeps the last character before it free for
// the NUL, which the caller writes at Position() when done. Numbers and
// escapes are written whole or not at all.
#include <cstdint>

class QueryTextWriter {
public:
    explicit QueryTextWriter(wchar_t* position) : m_position(position) {}

    wchar_t* Position() const { return m_position; }

    // As much of text as fits.
    void AppendText(const wchar_t* text, const wchar_t* end);
    // Form encoding: a blank becomes "+", the unreserved characters
    // (letters, digits, "-", "_", ".", "~") stay, every other character
    // becomes the percent-encoded bytes of its UTF-8 form.
    void AppendEscaped(const wchar_t* text, const wchar_t* end);
    void AppendDecimal(int32_t value, const wchar_t* end);
    // Upper-case digits without leading zeros; a negative value as its 32-bit pattern.
    void AppendHex(int32_t value, const wchar_t* end);

private:
    // Room for n characters before the NUL's place.
    bool HasRoom(const wchar_t* end, size_t n) const;
    void AppendWhole(const wchar_t* text, size_t n, const wchar_t* end);

    wchar_t* m_position;
};
