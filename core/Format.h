#pragma once
// Number, hash and version texts. Independent of regional settings: decimal
// digits, no thousands separators, "." as decimal point. Pure; any thread.
#include <cstdint>
#include <string>

// Sizes and rates in units of 1024: "1.5 kB"; empty when too large or not finite.
std::wstring FormatSize(uint32_t n);
std::wstring FormatSize(int32_t n);
std::wstring FormatSize(uint64_t n);
std::wstring FormatSize(int64_t n);
std::wstring FormatSize(float n);

// Share ratio with three decimals; infinite or not-a-number gives "0.000".
std::wstring FormatRatio(double ratio);

// "HH:MM:SS" below one day, else "<days> <daysWord>[ <hours> <hoursWord>]".
std::wstring FormatDuration(uint32_t seconds, const std::wstring& daysWord, const std::wstring& hoursWord);

// 40 upper-case hex digits; spaced: five groups of eight.
std::wstring HashToHex(const unsigned char (&hash)[20], bool spaced);
std::wstring HashToHex(const unsigned char* hash, bool spaced); // 20 bytes

std::wstring VersionToString(unsigned major, unsigned minor, unsigned build);

// Replaces every occurrence of `from` (non-empty); the inserted text is not searched again.
std::wstring& ReplaceAll(std::wstring& text, const std::wstring& from, const std::wstring& to);

// Removes the leading, then the trailing characters of text that occur in set.
std::wstring& TrimChars(std::wstring& text, const std::wstring& set);
