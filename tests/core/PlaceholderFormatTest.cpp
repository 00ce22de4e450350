/*
 * Checks FormatPlaceholders with a table of patterns and arguments, then FormatString, which takes
 * its pattern from the selected language and falls back to the built-in text when that pattern
 * does not fit the arguments.
 */
#include <cmath>
#include <gtest/gtest.h>

#include "core/LanguageManager.h"
#include "core/PlaceholderFormat.h"
#include "platform/StringConv.h"
#include "resources/resource.h"
#include "LanguageFiles.h"

namespace {

TEST(PlaceholderFormatTest, Cases)
{
    struct Case {
        const wchar_t* pattern;
        std::vector<FormatArg> args;
        bool ok;
        const wchar_t* out;
    };
    // Arguments are picked by "%1%", by "%1$d" or in order by "%s". The match must be exact both
    // ways: a placeholder without an argument fails, and so does an argument that no placeholder
    // uses. Directives outside the supported set, such as "%n", are copied as plain text.
    const Case cases[] = {
        {L"plain", {}, true, L"plain"},
        {L"%1% of %2%", {L"a", L"b"}, true, L"a of b"},
        {L"%2% before %1%", {L"a", L"b"}, true, L"b before a"},
        {L"%1% and %1%", {L"x"}, true, L"x and x"},
        {L"%1%", {42}, true, L"42"},
        {L"path %s code 0x%08X text %s", {L"C:\\f", 0x80070005ul, L"Denied"}, true,
         L"path C:\\f code 0x80070005 text Denied"},
        {L"%ls=%d %u %X %x", {L"k", -12, 7u, 0x1F4, 255}, true, L"k=-12 7 1F4 ff"},
        {L"0x%08X", {5}, true, L"0x00000005"},
        {L"100% sure, %%1%%", {}, true, L"100% sure, %1%"},
        {L"ends in %", {}, true, L"ends in %"},
        {L"%n %p %*d", {}, true, L"%n %p %*d"},
        // Numbered directives: a number follows them, a text stands as it is.
        {L"%1% of %2% (%3$0.1f%%) - %4%", {L"1 MB", L"2 MB", 50.0, L"x"}, true, L"1 MB of 2 MB (50.0%) - x"},
        {L"(Ratio %1$0.2f)", {L"0.250"}, true, L"(Ratio 0.250)"},
        {L"%1$0.2f", {0.126}, true, L"0.13"},
        {L"%2$s %1$d %1$05d", {5, L"x"}, true, L"x 5 00005"},
        {L"%1$.1f", {std::nan("")}, true, L"nan"},
        {L"%1%", {2.5}, true, L"2.500000"},
        {L"%1$", {L"a"}, false, L""},
        {L"%2$d", {1}, false, L""},
        {L"%.2f%%", {99.5}, true, L"99.50%"},
        // Mismatches.
        {L"%3%", {L"a", L"b"}, false, L""},
        {L"%1% %2%", {L"a"}, false, L""},
        {L"%s %s", {L"a"}, false, L""},
        {L"%d", {L"text"}, false, L""},
        {L"no placeholder", {L"unused"}, false, L""},
        {L"%1%", {L"a", L"unused"}, false, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(platform::WideToUtf8(c.pattern));
        // A failed call must leave the output alone, which the comparison below checks.
        std::wstring out = L"untouched";
        EXPECT_EQ(FormatPlaceholders(c.pattern, c.args, out), c.ok);
        EXPECT_EQ(out, c.ok ? std::wstring(c.out) : std::wstring(L"untouched"));
    }
}

TEST(PlaceholderFormatTest, MismatchedTranslationFallsBackToTheBuiltInText)
{
    TestFolder folder;
    // 160 is number 380; 154 is number 332.
    WriteBytes(folder.File(L"tst.lng"),
               LanguageFileText("tst", "380=Kein %s %n %s %s %s 0x%08X\n381=%1%\n332=Datei %s\\n0x%08X %s\n"));
    CLanguageManager* manager = GetLanguageManager();
    ASSERT_TRUE(manager->ReloadLanguages(folder.Path()));
    ASSERT_TRUE(manager->SelectLanguage(L"tst"));
    // The translation of 380 asks for five arguments, four texts and a number, but three are
    // passed, so the English text appears.
    EXPECT_EQ(FormatString(IDS_CANNOT_OPEN_FOR_WRITING, {L"C:\\x", 5u, L"Denied"}),
              L"Unable to open file for writing.\r\nC:\\x\r\n\r\n0x00000005\r\nDenied");
    // The translation of 332 takes exactly text, number, text and is used; the backslash and "n"
    // written in the language file come out as a line break.
    EXPECT_EQ(FormatString(IDS_CANNOT_OPEN_FOR_READING, {L"C:\\x", 5u, L"Denied"}),
              L"Datei C:\\x\n0x00000005 Denied");
    // The built-in text itself does not match: it is shown as it is.
    EXPECT_EQ(FormatString(IDS_PRODUCT_NAME, {L"extra"}), L"Corvane");
    // The manager is shared, so the selection is undone to give later tests the built-in texts.
    manager->ClearLanguage();
}

} // namespace
