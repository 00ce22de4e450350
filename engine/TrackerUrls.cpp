#include "engine/TrackerUrls.h"

#include <cwchar>

#include "core/Format.h"
#include "engine/UrlCharacters.h"

// The accepted language, read as a regular expression:
//   https?://A([-.\w]*A)*(:[0-9]*)*/?[F]*
// A is an ASCII letter or digit, \w a word character of the Win32 locale and
// F the tail set below. It is decided in one left-to-right pass: a
// backtracking engine takes exponential time on a long host-like text.
namespace {

// The characters of the path and query.
bool IsTailChar(wchar_t c)
{
    return IsAsciiAlnum(c) || (c != 0 && std::wcschr(L"-.?,'/\\+&%$#_", c) != nullptr);
}

} // namespace

std::vector<std::wstring> SplitTrackers(const std::wstring& text)
{
    std::vector<std::wstring> urls;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(L"\r\n", start);
        if (end == std::wstring::npos)
            end = text.size();
        std::wstring piece = text.substr(start, end - start);
        TrimChars(piece, L" \r\n\t");
        if (!piece.empty())
            urls.push_back(std::move(piece));
        start = end + 2;
    }
    return urls;
}

bool IsTrackerUrl(const std::wstring& text) noexcept
{
    const wchar_t* p = nullptr;
    for (const wchar_t* scheme : {L"http://", L"https://"})
        if (text.compare(0, std::wcslen(scheme), scheme) == 0)
            p = text.c_str() + std::wcslen(scheme);
    const wchar_t* const end = text.c_str() + text.size();
    if (!p || p == end || !IsAsciiAlnum(*p))
        return false;
    ++p; // past the host's first character

    // A colon is in no other set, so it can only open the port groups:
    // before it lies the host's rest (host characters, ending in A when not
    // empty); from it to the last colon only colons and digits; after that
    // the digits, the slash and the tail are all tail characters.
    const wchar_t* firstColon = std::wmemchr(p, L':', end - p);
    if (firstColon) {
        if (!AllOf(p, firstColon, IsHostChar) || (firstColon != p && !IsAsciiAlnum(firstColon[-1])))
            return false;
        const wchar_t* lastColon = firstColon;
        for (const wchar_t* q = firstColon; q != end; ++q)
            if (*q == L':')
                lastColon = q;
        for (const wchar_t* q = firstColon; q != lastColon; ++q)
            if (*q != L':' && !IsAsciiDigit(*q))
                return false;
        return AllOf(lastColon + 1, end, IsTailChar);
    }

    // No port: a host character outside the tail set must lie in the host's
    // rest, so everything up to the last such character is host characters,
    // and after it the host runs on through "-", "." or "_" to an A.
    const wchar_t* lastHostOnly = nullptr;
    for (const wchar_t* q = p; q != end; ++q)
        if (!IsTailChar(*q) && IsHostChar(*q))
            lastHostOnly = q;
    if (!lastHostOnly)
        return AllOf(p, end, IsTailChar);
    if (!AllOf(p, lastHostOnly, IsHostChar) || !AllOf(lastHostOnly + 1, end, IsTailChar))
        return false;
    const wchar_t* q = lastHostOnly + 1;
    while (q != end && IsHostChar(*q) && !IsAsciiAlnum(*q))
        ++q;
    return q != end && IsAsciiAlnum(*q);
}

bool AreTrackersValid(const std::vector<std::wstring>& urls) noexcept
{
    for (const auto& url : urls)
        if (!IsTrackerUrl(url))
            return false;
    return true;
}
