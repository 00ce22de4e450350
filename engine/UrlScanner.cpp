#include "engine/UrlScanner.h"

#include <cwchar>

#include "engine/UrlCharacters.h"

size_t UrlScanner::DigitPiece(const wchar_t* at, const wchar_t* /*end*/)
{
    return IsAsciiDigit(*at) ? 1 : 0;
}

size_t UrlScanner::ZeroDashNinePiece(const wchar_t* at, const wchar_t* end)
{
    return end - at >= 3 && at[0] == L'0' && at[1] == L'-' && at[2] == L'9' ? 3 : 0;
}

bool UrlScanner::IsTailChar(wchar_t c) const
{
    return IsAsciiAlnum(c) || (c != 0 && std::wcschr(m_tailMarks, c) != nullptr);
}

bool UrlScanner::Matches(const std::wstring& text) const
{
    const wchar_t* p = nullptr;
    for (size_t i = 0; i < m_schemeCount; ++i)
        if (text.compare(0, std::wcslen(m_schemes[i]), m_schemes[i]) == 0)
            p = text.c_str() + std::wcslen(m_schemes[i]);
    const wchar_t* const end = text.c_str() + text.size();
    if (!p || p == end || !IsAsciiAlnum(*p))
        return false;
    ++p; // past the host's first character

    const auto allTail = [this](const wchar_t* first, const wchar_t* last) {
        for (; first != last; ++first)
            if (!IsTailChar(*first))
                return false;
        return true;
    };

    // A colon is in no other set, so it can only open the port groups:
    // before it lies the host's rest (host characters, ending in A when not
    // empty); from it to the last colon only colons and port pieces; after
    // that only tail characters.
    const wchar_t* firstColon = std::wmemchr(p, L':', end - p);
    if (firstColon) {
        if (!AllOf(p, firstColon, IsHostChar) || (firstColon != p && !IsAsciiAlnum(firstColon[-1])))
            return false;
        const wchar_t* lastColon = firstColon;
        for (const wchar_t* q = firstColon; q != end; ++q)
            if (*q == L':')
                lastColon = q;
        for (const wchar_t* q = firstColon; q <= lastColon;) {
            if (*q == L':') {
                ++q;
                continue;
            }
            const size_t piece = m_portPiece(q, end);
            if (piece == 0)
                return false;
            q += piece;
        }
        return allTail(lastColon + 1, end);
    }

    // No port: a host character outside the tail set must lie in the host's
    // rest, so everything up to the last such character is host characters,
    // and after it the host runs on through "-", "." or "_" to an A.
    const wchar_t* lastHostOnly = nullptr;
    for (const wchar_t* q = p; q != end; ++q)
        if (!IsTailChar(*q) && IsHostChar(*q))
            lastHostOnly = q;
    if (!lastHostOnly)
        return allTail(p, end);
    if (!AllOf(p, lastHostOnly, IsHostChar) || !allTail(lastHostOnly + 1, end))
        return false;
    const wchar_t* q = lastHostOnly + 1;
    while (q != end && IsHostChar(*q) && !IsAsciiAlnum(*q))
        ++q;
    return q != end && IsAsciiAlnum(*q);
}
