/*
 * Runs append calls of QueryTextWriter against buffers of a chosen size and compares the text left
 * behind. Each table row brings its room, a lambda that does the appending and the expected text.
 * Write supplies the buffer and the end pointer, and the loop at the end compares the results. The
 * rows cover plain text cut to fit, percent escapes made from UTF-8 bytes, and numbers in decimal
 * and hex.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/QueryTextWriter.h"
#include "platform/StringConv.h"

namespace {

// Runs one append into a buffer of `room` characters (NUL included) and
// returns what was written; checks nothing is written at or beyond the end.
std::wstring Write(size_t room, const std::function<void(QueryTextWriter&, const wchar_t*)>& append)
{
    // The four spare characters belong to the string, so a small overrun shows up as a failed
    // comparison and does not damage other memory.
    std::wstring buffer(room + 4, L'#');
    wchar_t* begin = buffer.data();
    const wchar_t* end = begin + room;
    QueryTextWriter writer(begin);
    append(writer, end);
    // Strictly below the end, because the NUL written next needs the last place. "abcdef" in room
    // 3 stops at index 2.
    EXPECT_LT(writer.Position(), end);
    EXPECT_EQ(buffer.substr(room), L"####");
    *writer.Position() = L'\0';
    return std::wstring(begin);
}

TEST(QueryTextWriterTest, Cases)
{
    struct Case {
        const char* name;
        size_t room;
        std::function<void(QueryTextWriter&, const wchar_t*)> append;
        const wchar_t* expected;
    };
    // Text may be cut, escapes and numbers may not. In "ab&c" with room 5, "ab" leaves two usable
    // places, too few for "%26", so the escape is dropped and the "c" after it too. 123 in room 3
    // has no place for its NUL, so nothing is written.
    const Case cases[] = {
        {"text fits", 10, [](QueryTextWriter& w, const wchar_t* e) { w.AppendText(L"abc", e); }, L"abc"},
        {"six into three", 3, [](QueryTextWriter& w, const wchar_t* e) { w.AppendText(L"abcdef", e); }, L"ab"},
        {"no room", 1, [](QueryTextWriter& w, const wchar_t* e) { w.AppendText(L"abc", e); }, L""},
        {"blank ampersand line feed", 32,
         [](QueryTextWriter& w, const wchar_t* e) { w.AppendEscaped(L"a b&c\n", e); }, L"a+b%26c%0A"},
        {"plus equals percent", 32, [](QueryTextWriter& w, const wchar_t* e) { w.AppendEscaped(L"+=%", e); },
         L"%2B%3D%25"},
        {"unreserved stay", 32, [](QueryTextWriter& w, const wchar_t* e) { w.AppendEscaped(L"A-z_0.9~", e); },
         L"A-z_0.9~"},
        {"non-ASCII as UTF-8", 32,
         [](QueryTextWriter& w, const wchar_t* e) { w.AppendEscaped(L"\u00E4\u20AC", e); }, L"%C3%A4%E2%82%AC"},
        {"surrogate pair", 32, [](QueryTextWriter& w, const wchar_t* e) { w.AppendEscaped(L"\U0001F600", e); },
         L"%F0%9F%98%80"},
        {"lone surrogate", 32, [](QueryTextWriter& w, const wchar_t* e) { w.AppendEscaped(L"\xD800x", e); },
         L"%EF%BF%BDx"},
        {"escape never cut", 5, [](QueryTextWriter& w, const wchar_t* e) { w.AppendEscaped(L"ab&c", e); },
         L"ab"},
        {"decimal zero", 8, [](QueryTextWriter& w, const wchar_t* e) { w.AppendDecimal(0, e); }, L"0"},
        {"decimal negative", 8, [](QueryTextWriter& w, const wchar_t* e) { w.AppendDecimal(-12, e); }, L"-12"},
        {"decimal minimum", 16, [](QueryTextWriter& w, const wchar_t* e) { w.AppendDecimal(INT32_MIN, e); },
         L"-2147483648"},
        {"decimal whole or nothing", 3, [](QueryTextWriter& w, const wchar_t* e) { w.AppendDecimal(123, e); },
         L""},
        {"hex", 8, [](QueryTextWriter& w, const wchar_t* e) { w.AppendHex(0x1F4, e); }, L"1F4"},
        {"hex zero", 8, [](QueryTextWriter& w, const wchar_t* e) { w.AppendHex(0, e); }, L"0"},
        {"hex negative", 16, [](QueryTextWriter& w, const wchar_t* e) { w.AppendHex(-1, e); }, L"FFFFFFFF"},
        {"sequence", 64,
         [](QueryTextWriter& w, const wchar_t* e) {
             // The calls share one writer, so each goes on where the last one stopped.
             w.AppendText(L"v=", e);
             w.AppendDecimal(2, e);
             w.AppendText(L"&os=", e);
             w.AppendEscaped(L"Windows 7", e);
             w.AppendText(L"&l=", e);
             w.AppendHex(0x409, e);
         },
         L"v=2&os=Windows+7&l=409"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Write(c.room, c.append), c.expected);
    }
}

} // namespace
