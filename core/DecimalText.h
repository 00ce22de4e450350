#pragma once
// Unsigned decimal numbers typed or read as text (a port, a language key, an
// edited value): digits only, nothing around them. Any thread.
#include <cstdint>
#include <string>

// The whole text as a number up to `max`; false for an empty text, any
// character that is not a digit, or a larger number (`value` unchanged).
bool ParseDecimal(const std::wstring& text, uint32_t max, uint32_t& value);
