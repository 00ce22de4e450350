/*
 * Checks the text that the formatting and string helpers produce, mostly through tables of input
 * and expected output with rows at the borders: zero, unit changes, rounding, the largest values,
 * infinity and NaN. The size table stores small functions instead of values because FormatSize is
 * called with several argument types. The tests share no changing state, and the helpers that edit
 * a string get a fresh copy for each row.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "core/Format.h"

namespace {

// A captureless lambda per row keeps the argument's own type, so signed, unsigned and float calls
// can sit in one table; a number column would convert them all to a single type.
struct SizeCase {
    const char* name;
    std::wstring (*format)();
    const wchar_t* expected;
};

// Sizes are divided by 1024 and shown with three significant digits, trailing zeros dropped:
// 123456 / 1024 = 120.56 gives 121 kB, and 10235 / 1024 = 9.995 rounds to 10.0, shown as 10 kB.
// Byte counts below 1024 stay whole, so 1000 B is not shortened. Infinity, NaN and values beyond
// the last unit give an empty text.
const SizeCase kSizeCases[] = {
    {"zero", [] { return FormatSize(uint64_t{0}); }, L"0 B"},
    {"five bytes", [] { return FormatSize(uint64_t{5}); }, L"5 B"},
    {"one kB", [] { return FormatSize(uint64_t{1024}); }, L"1 kB"},
    {"one and a half kB", [] { return FormatSize(uint64_t{1536}); }, L"1.5 kB"},
    {"one MB", [] { return FormatSize(uint64_t{1048576}); }, L"1 MB"},
    {"ten GB", [] { return FormatSize(uint64_t{10} << 30); }, L"10 GB"},
    {"largest u64", [] { return FormatSize(std::numeric_limits<uint64_t>::max()); }, L"16 EB"},
    {"negative signed", [] { return FormatSize(int64_t{-2048}); }, L"-2 kB"},
    {"negative 32-bit", [] { return FormatSize(int32_t{-2048}); }, L"-2 kB"},
    {"u32 max", [] { return FormatSize(uint32_t{0xFFFFFFFFu}); }, L"4 GB"},
    {"three digits", [] { return FormatSize(uint64_t{123456}); }, L"121 kB"},
    {"rounding carries", [] { return FormatSize(uint64_t{10235}); }, L"10 kB"},
    {"four digits below 1024", [] { return FormatSize(uint64_t{1000}); }, L"1000 B"},
    {"float rate", [] { return FormatSize(2560.0f); }, L"2.5 kB"},
    {"float infinity", [] { return FormatSize(std::numeric_limits<float>::infinity()); }, L""},
    {"float nan", [] { return FormatSize(std::numeric_limits<float>::quiet_NaN()); }, L""},
    {"float above YB", [] { return FormatSize(std::ldexp(1.0f, 90) * 1024.0f); }, L""},
};

TEST(FormatSizeTest, Table)
{
    for (const SizeCase& c : kSizeCases)
        EXPECT_EQ(c.format(), c.expected) << c.name;
}

TEST(FormatSizeTest, TwoToTheNinetyIsInYottabytes)
{
    // 2^90 is 1024^9: the unit index would reach 9, which has no unit.
    EXPECT_EQ(FormatSize(std::ldexp(1.0f, 90)), L"");
    // One YB is 2^80, so 2^89 is 2^9 = 512 of them and still fits the last unit.
    EXPECT_EQ(FormatSize(std::ldexp(1.0f, 89)), L"512 YB");
}

TEST(FormatRatioTest, Table)
{
    // Three decimals, rounded: 12.3456 becomes 12.346, and 0.9996 carries into 1.000. Infinity and
    // NaN, which a division by zero can give, are shown as 0.000.
    const struct {
        double ratio;
        const wchar_t* expected;
    } cases[] = {
        {0.0, L"0.000"},   {1.5, L"1.500"},    {0.0004, L"0.000"},
        {0.9996, L"1.000"}, {12.3456, L"12.346"}, {0.0005, L"0.001"},
        {std::numeric_limits<double>::infinity(), L"0.000"},
        {std::numeric_limits<double>::quiet_NaN(), L"0.000"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatRatio(c.ratio), c.expected) << c.ratio;
}

TEST(FormatDurationTest, Table)
{
    // Below a day the form is hh:mm:ss; from 86400 seconds on it is days and hours, with zero
    // hours left out, so 3 days and 3599 seconds show the days alone. The largest input is 49710 *
    // 86400 + 23295, and 23295 / 3600 gives the 6 hours.
    const struct {
        uint32_t seconds;
        const wchar_t* expected;
    } cases[] = {
        {0, L"00:00:00"},     {59, L"00:00:59"},         {3661, L"01:01:01"},
        {86399, L"23:59:59"}, {86400, L"1 day(s)"},      {90000, L"1 day(s) 1 hour(s)"},
        {86400 * 3 + 3599, L"3 day(s)"}, {0xFFFFFFFFu, L"49710 day(s) 6 hour(s)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatDuration(c.seconds, L"day(s)", L"hour(s)"), c.expected) << c.seconds;
}

TEST(HashToHexTest, PlainAndSpaced)
{
    unsigned char hash[20];
    for (int i = 0; i < 20; ++i)
        hash[i] = static_cast<unsigned char>(i);
    EXPECT_EQ(HashToHex(hash, false), L"000102030405060708090A0B0C0D0E0F10111213");
    EXPECT_EQ(HashToHex(hash, true), L"00010203 04050607 08090A0B 0C0D0E0F 10111213");

    // Bytes from 0xF0 up are negative as signed char; widening them with their sign would print
    // extra F digits.
    unsigned char high[20];
    for (int i = 0; i < 20; ++i)
        high[i] = static_cast<unsigned char>(0xF0 + (i % 16));
    EXPECT_EQ(HashToHex(high, false).substr(0, 8), L"F0F1F2F3");
}

TEST(VersionToStringTest, JoinsWithDots)
{
    EXPECT_EQ(VersionToString(2, 0, 120), L"2.0.120");
    EXPECT_EQ(VersionToString(0, 0, 0), L"0.0.0");
}

TEST(ReplaceAllTest, Table)
{
    // The first row makes a NUL-separated list. Its expected text needs the explicit length 8 + 1
    // + 9 + 1 = 19, since a plain literal would end at the first NUL.
    const struct {
        const wchar_t* text;
        std::wstring from;
        std::wstring to;
        std::wstring expected;
    } cases[] = {
        {L"Torrents|*.torrent|", L"|", std::wstring(1, L'\0'), std::wstring(L"Torrents\0*.torrent\0", 19)},
        {L"nothing here", L"|", L"x", L"nothing here"},
        {L"aaa", L"a", L"aa", L"aaaaaa"},           // the inserted text is not searched again
        {L"a\r\nb\nc", L"\r\n", L"\n", L"a\nb\nc"},
        {L"", L"a", L"b", L""},
    };
    for (const auto& c : cases) {
        std::wstring text = c.text;
        EXPECT_EQ(ReplaceAll(text, c.from, c.to), c.expected) << c.text;
    }
}

TEST(TrimCharsTest, Table)
{
    // Only the ends are trimmed, so the blank inside a path stays, and an empty set trims nothing.
    const struct {
        const wchar_t* text;
        const wchar_t* set;
        const wchar_t* expected;
    } cases[] = {
        {L"\r\n http://example.org/a.torrent \t", L" \r\n\t", L"http://example.org/a.torrent"},
        {L"   ", L" ", L""},
        {L"  C:\\Down loads  ", L" ", L"C:\\Down loads"},
        {L" keep ", L"", L" keep "},
        {L"", L" ", L""},
        {L"x", L" ", L"x"},
    };
    for (const auto& c : cases) {
        std::wstring text = c.text;
        EXPECT_EQ(TrimChars(text, c.set), c.expected) << c.text;
        EXPECT_EQ(text, c.expected) << "changed in place: " << c.text;
    }
}

} // namespace
