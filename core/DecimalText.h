#pragma once
// Decimal numbers typed or read as text (a port, a language key, an edited
// value): digits only, nothing around them; and numbers written into a log
// line. Any thread.
#include <cstdint>
#include <string>

// The whole text as a number up to `max`; false for an empty text, any
// character that is not a digit, or a larger number (`value` unchanged).
bool ParseDecimal(const std::wstring& text, uint32_t max, uint32_t& value);

// Appends the decimal digits of `value` ("-" first when negative), as
// std::to_wstring gives them, without a text of its own.
void AppendDecimal(std::wstring& text, long long value);
