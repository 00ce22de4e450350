/*
 * Checks ParseDecimal against a table of accepted and refused texts, and AppendDecimal against
 * std::to_wstring over the limits of its range.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

#include "core/DecimalText.h"

namespace {

TEST(ParseDecimalTest, Table)
{
    // The longest text is 2^64 + 1, which would come out as 1 if 64-bit arithmetic wrapped.
    const struct {
        const wchar_t* text;
        uint32_t max;
        bool ok;
        uint32_t value; // on failure: the value it had before (7)
    } cases[] = {
        {L"", 65535, false, 7},
        {L"0", 65535, true, 0},
        {L"00012", 65535, true, 12},
        {L"65535", 65535, true, 65535},
        {L"65536", 65535, false, 7},
        {L"4294967295", UINT32_MAX, true, UINT32_MAX},
        {L"4294967296", UINT32_MAX, false, 7},
        // Larger than 64 bits hold: refused, not wrapped into range.
        {L"18446744073709551617", UINT32_MAX, false, 7},
        {L" 1", 65535, false, 7},
        {L"1 ", 65535, false, 7},
        {L"-1", 65535, false, 7},
        {L"+1", 65535, false, 7},
        {L"12a", 65535, false, 7},
        {L"\xFF11", 65535, false, 7}, // a full-width digit
    };
    for (const auto& c : cases) {
        // No accepted row has the value 7, so a result that was never written cannot pass as
        // parsed.
        uint32_t value = 7;
        EXPECT_EQ(ParseDecimal(c.text, c.max, value), c.ok) << "case " << (&c - cases);
        EXPECT_EQ(value, c.value) << "case " << (&c - cases);
    }
}

TEST(AppendDecimalTest, DigitsAsToWstringGivesThemAfterTheText)
{
    // LLONG_MIN has no positive counterpart in long long, so it catches a conversion that simply
    // negates the value first.
    const long long values[] = {0, 7, -7, 10, 2147483647, -2147483647 - 1, LLONG_MAX, LLONG_MIN};
    for (long long value : values) {
        // Not empty, so that overwriting instead of appending would show.
        std::wstring text = L"n=";
        AppendDecimal(text, value);
        EXPECT_EQ(text, L"n=" + std::to_wstring(value));
    }
}

} // namespace
