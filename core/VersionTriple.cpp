/*
 * Turns version text into three numbers that compare by value, so 2.0.9 is less than 2.0.120
 * although its text sorts after it.
 */
#include "core/VersionTriple.h"

#include <cwchar>

VersionTriple ParseVersion(const std::wstring& text)
{
    VersionTriple version{0, 0, 0};
    // The shortest text with three numbers, such as "1.2.3", has five characters.
    if (text.size() <= 4)
        return version;
    int dots = 0;
    for (wchar_t c : text) {
        if (c == L'.')
            ++dots;
        else if (c < L'0' || c > L'9')
            return version;
    }
    if (dots != 2)
        return version;

    VersionTriple parsed{0, 0, 0};
    size_t start = 0;
    for (int i = 0; i < 3; ++i) {
        const size_t end = (i < 2) ? text.find(L'.', start) : text.size();
        const std::wstring piece = text.substr(start, end - start);
        // An empty piece counts as zero: "1..23" gives 1, 0 and 23.
        parsed[i] = piece.empty() ? 0u : static_cast<unsigned>(std::wcstoul(piece.c_str(), nullptr, 10));
        start = end + 1;
    }
    return parsed;
}

bool VersionLess(const VersionTriple& a, const VersionTriple& b)
{
    return a < b; // std::array compares lexicographically, major first
}
