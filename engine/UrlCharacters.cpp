/*
 * Character tests behind the address scanner: the ASCII ones compare fixed ranges, while the word
 * test asks Boost's regex traits.
 */
#include "engine/UrlCharacters.h"

#include <boost/regex/regex_traits.hpp>

bool IsAsciiAlnum(wchar_t c)
{
    return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z');
}

bool IsAsciiDigit(wchar_t c)
{
    return c >= L'0' && c <= L'9';
}

bool IsWordChar(wchar_t c)
{
    static const boost::regex_traits<wchar_t> traits;
    // Looked up on the first call and kept; the range is the single letter w.
    static const auto word = traits.lookup_classname(L"w", L"w" + 1);
    return traits.isctype(c, word);
}

bool IsHostChar(wchar_t c)
{
    return c == L'-' || c == L'.' || IsWordChar(c);
}

bool AllOf(const wchar_t* first, const wchar_t* last, bool (*pred)(wchar_t))
{
    for (; first != last; ++first)
        if (!pred(*first))
            return false;
    return true;
}
