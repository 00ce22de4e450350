/*
 * Converts between numbers and decimal text by hand, one digit at a time.
 */
#include "core/DecimalText.h"

bool ParseDecimal(const std::wstring& text, uint32_t max, uint32_t& value)
{
    if (text.empty())
        return false;
    uint64_t number = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9')
            return false;
        number = number * 10 + static_cast<uint64_t>(c - L'0');
        // Checked after each digit, so `number` never exceeds 32 bits before the next
        // multiplication and cannot overflow its 64.
        if (number > max)
            return false;
    }
    value = static_cast<uint32_t>(number);
    return true;
}

void AppendDecimal(std::wstring& text, long long value)
{
    wchar_t digits[24];
    wchar_t* const end = digits + 24;
    wchar_t* at = end;
    // Negative digits: the most negative value has no positive counterpart.
    const bool negative = value < 0;
    do {
        // Built from the end: -37 gives -7, then -3, and the sign goes in front last.
        const int digit = static_cast<int>(value % 10);
        *--at = static_cast<wchar_t>(L'0' + (negative ? -digit : digit));
        value /= 10;
    } while (value != 0);
    if (negative)
        *--at = L'-';
    text.append(at, static_cast<size_t>(end - at));
}
