/*
 * Builds display texts from numbers, durations, hashes and versions, and edits strings in place.
 * The FormatSize overloads widen their argument to double and share FormatSizeOf, which picks the
 * unit and leaves the rounding to ThreeSignificant. No state is kept between calls, so their order
 * does not matter.
 */
#include "core/Format.h"

#include <cmath>
#include <cstdio>
#include <cwchar>

namespace {

const wchar_t* const kUnits[9] = {L"B", L"kB", L"MB", L"GB", L"TB", L"PB", L"EB", L"ZB", L"YB"};

// Decimals that leave 3 significant digits of a magnitude m (never negative:
// values from 999.5 up keep all their integer digits, "1000" rather than "1e+03").
int DecimalsFor(double m)
{
    // The logarithm of zero is minus infinity, which has no int value.
    if (m == 0.0)
        return 0;
    // 1.5 has exponent 0 and gets 2 decimals, 0.0123 has exponent -2 and gets 4, 1000 would get -1
    // and is raised to 0. The cap of 20 keeps the text of tiny values inside the buffer of Fixed.
    const int decimals = 2 - static_cast<int>(std::floor(std::log10(m)));
    return decimals < 0 ? 0 : (decimals > 20 ? 20 : decimals);
}

std::wstring Fixed(double x, int decimals)
{
    wchar_t buffer[64];
    std::swprintf(buffer, 64, L"%.*f", decimals, x);
    return buffer;
}

// x rounded to 3 significant digits in fixed notation, without trailing zeros.
std::wstring ThreeSignificant(double x)
{
    const int decimals = DecimalsFor(std::fabs(x));
    std::wstring text = Fixed(x, decimals);
    // Rounding may carry into the next decade (9.996 gives "10.00").
    const int carried = DecimalsFor(std::fabs(std::wcstod(text.c_str(), nullptr)));
    // The digits are counted again on the rounded value: 10.00 calls for 1 decimal instead of 2,
    // and "10.0" is then trimmed to "10".
    if (carried < decimals)
        text = Fixed(x, carried);
    if (text.find(L'.') != std::wstring::npos) {
        // Zeros are cut only behind a decimal point, so "100" keeps its own.
        while (text.back() == L'0')
            text.pop_back();
        if (text.back() == L'.')
            text.pop_back();
    }
    // Negative zero, or a negative value too small for 20 decimals, would otherwise show a sign.
    if (text == L"-0")
        text = L"0";
    return text;
}

std::wstring FormatSizeOf(double x)
{
    int unit = 0;
    // The negated comparison also lets not-a-number in. Like infinity it never drops below 1024
    // and leaves at step 9, before kUnits is indexed out of range. 1536 takes one step and gives
    // "1.5 kB".
    while (!(std::fabs(x) < 1024.0)) {
        ++unit;
        x *= 0.0009765625;
        if (unit == 9)
            return std::wstring();
    }
    return ThreeSignificant(x) + L" " + kUnits[unit];
}

} // namespace

std::wstring FormatSize(uint32_t n) { return FormatSizeOf(static_cast<double>(n)); }
std::wstring FormatSize(int32_t n) { return FormatSizeOf(static_cast<double>(n)); }
std::wstring FormatSize(uint64_t n) { return FormatSizeOf(static_cast<double>(n)); }
std::wstring FormatSize(int64_t n) { return FormatSizeOf(static_cast<double>(n)); }
std::wstring FormatSize(float n) { return FormatSizeOf(static_cast<double>(n)); }

std::wstring FormatRatio(double ratio)
{
    if (!std::isfinite(ratio) || ratio < 0.0)
        ratio = 0.0;
    double integer = 0.0;
    const double fraction = std::modf(ratio, &integer);
    unsigned whole = integer >= 4294967295.0 ? 4294967295u : static_cast<unsigned>(integer);
    unsigned thousandths = static_cast<unsigned>(fraction * 1000.0 + 0.5);
    // The rounded fraction may reach a full unit: 1.9996 gives 1000 thousandths, which must become
    // "2.000".
    if (thousandths >= 1000) {
        ++whole;
        thousandths = 0;
    }
    wchar_t buffer[32];
    std::swprintf(buffer, 32, L"%u.%03u", whole, thousandths);
    return buffer;
}

std::wstring FormatDuration(uint32_t seconds, const std::wstring& daysWord, const std::wstring& hoursWord)
{
    wchar_t buffer[64];
    if (seconds < 86400) {
        std::swprintf(buffer, 64, L"%02u:%02u:%02u", seconds / 3600, (seconds % 3600) / 60, seconds % 60);
        return buffer;
    }
    std::swprintf(buffer, 64, L"%u ", seconds / 86400);
    std::wstring text = buffer + daysWord;
    // Minutes and seconds are dropped from here on: 90000 seconds are 1 day and 1 hour, while
    // exactly 86400 show the day alone.
    const unsigned hours = (seconds % 86400) / 3600;
    if (hours != 0) {
        std::swprintf(buffer, 64, L" %u ", hours);
        text += buffer + hoursWord;
    }
    return text;
}

std::wstring HashToHex(const unsigned char* hash, bool spaced)
{
    static const wchar_t kDigits[] = L"0123456789ABCDEF";
    std::wstring text;
    text.reserve(44);
    for (int i = 0; i < 20; ++i) {
        if (spaced && i != 0 && i % 4 == 0)
            text += L' ';
        text += kDigits[hash[i] >> 4];
        text += kDigits[hash[i] & 0x0F];
    }
    return text;
}

std::wstring HashToHex(const unsigned char (&hash)[20], bool spaced)
{
    return HashToHex(&hash[0], spaced);
}

std::wstring VersionToString(unsigned major, unsigned minor, unsigned build)
{
    wchar_t buffer[48];
    std::swprintf(buffer, 48, L"%u.%u.%u", major, minor, build);
    return buffer;
}

std::wstring& ReplaceAll(std::wstring& text, const std::wstring& from, const std::wstring& to)
{
    // An empty pattern matches at every position, so the loop would not end.
    if (from.empty())
        return text;
    size_t position = 0;
    while ((position = text.find(from, position)) != std::wstring::npos) {
        text.replace(position, from.size(), to);
        // Stepping over the inserted text lets "a" be replaced by "aa" without looping forever.
        position += to.size();
    }
    return text;
}

std::wstring& TrimChars(std::wstring& text, const std::wstring& set)
{
    if (set.empty())
        return text;
    const size_t first = text.find_first_not_of(set);
    if (first == std::wstring::npos) {
        text.clear();
        return text;
    }
    text.erase(0, first);
    // At least one character outside the set remains, so the search finds a position.
    text.erase(text.find_last_not_of(set) + 1);
    return text;
}
