#pragma once
// The one left-to-right scanner of the linear address checks (tracker URLs,
// web addresses). Each check is a table of this shape, read as the regular
// expression
//   SCHEME://A([-.\w]*A)*(:P*)*/?[F]*
// with SCHEME one of its schemes, A an ASCII letter or digit, \w a word
// character of the Win32 locale, P a port piece of its own and F an ASCII
// letter or digit or one of its tail marks. Any thread; Matches throws only
// what the locale's classification of \w throws, and runs in time linear in
// the length (a backtracking engine takes exponential time on a long
// host-like text).
#include <cstddef>
#include <string>

class UrlScanner {
public:
    // How many characters at `at` (before `end`, not a colon) make one port
    // piece; 0 where none starts.
    using PortPiece = size_t (*)(const wchar_t* at, const wchar_t* end);

    // `schemes` holds `schemeCount` texts such as L"http://"; the table
    // outlives the scanner (static tables do).
    constexpr UrlScanner(const wchar_t* const* schemes, size_t schemeCount, const wchar_t* tailMarks,
                         PortPiece portPiece)
        : m_schemes(schemes), m_schemeCount(schemeCount), m_tailMarks(tailMarks), m_portPiece(portPiece)
    {
    }

    bool Matches(const std::wstring& text) const;

    // The port pieces of the two checks: one digit; the three letters "0-9".
    static size_t DigitPiece(const wchar_t* at, const wchar_t* end);
    static size_t ZeroDashNinePiece(const wchar_t* at, const wchar_t* end);

private:
    bool IsTailChar(wchar_t c) const;

    const wchar_t* const* m_schemes;
    size_t m_schemeCount;
    const wchar_t* m_tailMarks;
    PortPiece m_portPiece;
};
