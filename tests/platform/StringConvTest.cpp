/*
 * Checks conversions between wide, UTF-8 and ANSI strings, both strict and lenient.
 */
#include <gtest/gtest.h>

#include "platform/StringConv.h"

namespace {

TEST(StringConvTest, Utf8RoundTrips)
{
    // Covers UTF-8 lengths from one to four bytes; the emoji is a surrogate pair in UTF-16.
    const std::wstring texts[] = {L"", L"plain", L"\u00E9\u00E8", L"\u4E2D\u6587", L"\U0001F600 emoji"};
    for (const auto& text : texts) {
        std::string utf8;
        ASSERT_TRUE(platform::WideToMultiByte(CP_UTF8, text, utf8));
        std::wstring back;
        ASSERT_TRUE(platform::MultiByteToWide(CP_UTF8, utf8, back));
        EXPECT_EQ(back, text);
        EXPECT_EQ(platform::Utf8ToWide(platform::WideToUtf8(text)), text);
    }
}

// 0xC3 needs a continuation byte and 0x28 is none; 0xD800 is half a surrogate pair. The last
// literal is split because b would otherwise count as a hex digit of the escape.
TEST(StringConvTest, InvalidInputIsRefusedByTheStrictForms)
{
    std::wstring out = L"untouched";
    EXPECT_FALSE(platform::MultiByteToWide(CP_UTF8, "\xC3\x28", out));
    EXPECT_EQ(out, L"untouched");
    std::string narrow = "untouched";
    EXPECT_FALSE(platform::WideToMultiByte(CP_UTF8, std::wstring(1, wchar_t(0xD800)), narrow));
    EXPECT_EQ(narrow, "untouched");
    // The lenient form replaces instead of failing.
    EXPECT_FALSE(platform::Utf8ToWide("a\xFF" "b").empty());
}

TEST(StringConvTest, AnsiKeepsAscii)
{
    EXPECT_EQ(platform::WideToAnsi(L"Corvane/2.0.120"), "Corvane/2.0.120");
    EXPECT_EQ(platform::AnsiToWide("abc"), L"abc");
}

} // namespace
