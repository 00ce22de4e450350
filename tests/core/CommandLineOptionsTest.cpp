/*
 * Checks that ParseArguments turns lists of UTF-8 arguments into the expected CommandLineOptions,
 * or throws for lists it must refuse. A table pairs each list with its outcome and field values,
 * and one loop runs through it, naming the arguments in every failure message. A second test
 * starts from wide arguments and sends them through ArgsToUtf8 first, as a check of both steps
 * together.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/CommandLineOptions.h"

namespace {

// The rows fill this by position: the four flags in this order, then input, sfx and lng.
// Reordering the fields would silently change what the rows mean.
struct Expected {
    bool autorun, firewall, restart, crash;
    std::wstring input, sfx, lng;
};

struct Case {
    std::vector<std::string> args;
    // False means that ParseArguments must throw; expected is not looked at then, so those rows
    // leave it as {}.
    bool ok;
    Expected expected;
};

// The brackets show where an argument ends: "[--sfx] [C:\a.exe] " is two arguments,
// "[--sfx=C:\a.exe] " is one.
std::string Describe(const std::vector<std::string>& args)
{
    std::string text;
    for (const auto& a : args)
        text += "[" + a + "] ";
    return text;
}

TEST(CommandLineTest, Table)
{
    // The rows expect names to match in any case and when shortened (--auto, --fire), unknown
    // options to be ignored, and a second input file, a missing --sfx value or invalid UTF-8 to be
    // refused.
    const std::vector<Case> cases = {
        {{}, true, {false, false, false, false, L"", L"", L""}},
        {{"C:\\t.torrent"}, true, {false, false, false, false, L"C:\\t.torrent", L"", L""}},
        {{"--autorun"}, true, {true, false, false, false, L"", L"", L""}},
        {{"--AUTORUN"}, true, {true, false, false, false, L"", L"", L""}},
        {{"--auto"}, true, {true, false, false, false, L"", L"", L""}},
        {{"--autorun=false"}, true, {true, false, false, false, L"", L"", L""}},
        {{"--fire"}, true, {false, true, false, false, L"", L"", L""}},
        {{"--firewall=true"}, true, {false, true, false, false, L"", L"", L""}},
        {{"--firewall=Yes"}, true, {false, true, false, false, L"", L"", L""}},
        {{"--firewall=maybe"}, false, {}},
        {{"--restart"}, true, {false, false, true, false, L"", L"", L""}},
        {{"--crash"}, true, {false, false, false, true, L"", L"", L""}},
        {{"--sfx", "C:\\a.exe"}, true, {false, false, false, false, L"", L"C:\\a.exe", L""}},
        {{"--sfx=C:\\a.exe"}, true, {false, false, false, false, L"", L"C:\\a.exe", L""}},
        {{"--SFX=C:\\a.exe"}, true, {false, false, false, false, L"", L"C:\\a.exe", L""}},
        {{"--sfx"}, false, {}},
        {{"--lng=C:\\t.lng", "C:\\t.torrent"}, true, {false, false, false, false, L"C:\\t.torrent", L"", L"C:\\t.lng"}},
        {{"--autorun", "C:\\t.torrent"}, true, {true, false, false, false, L"C:\\t.torrent", L"", L""}},
        {{"a", "b"}, false, {}},
        {{"-x"}, true, {false, false, false, false, L"", L"", L""}},
        {{"/help"}, true, {false, false, false, false, L"", L"", L""}},
        {{"--unknown-option"}, true, {false, false, false, false, L"", L"", L""}},
        {{"--unknown=3", "C:\\t.torrent"}, true, {false, false, false, false, L"C:\\t.torrent", L"", L""}},
        // UTF-8 of "D:\Ελληνικά.torrent"
        {{"D:\\\xCE\x95\xCE\xBB\xCE\xBB\xCE\xB7\xCE\xBD\xCE\xB9\xCE\xBA\xCE\xAC.torrent"}, true,
         {false, false, false, false, L"D:\\\u0395\u03BB\u03BB\u03B7\u03BD\u03B9\u03BA\u03AC.torrent", L"", L""}},
        {{"\xFF\xFE"}, false, {}},
    };
    for (const Case& c : cases) {
        // New for each row, so a flag set by one row cannot show up in the next.
        CommandLineOptions options;
        bool ok = true;
        try {
            ParseArguments(c.args, options);
        } catch (...) {
            ok = false;
        }
        // A wrong outcome ends the whole test here, while the EXPECT lines below report a mismatch
        // and go on.
        ASSERT_EQ(ok, c.ok) << Describe(c.args);
        if (!ok)
            continue;
        EXPECT_EQ(options.autorun, c.expected.autorun) << Describe(c.args);
        EXPECT_EQ(options.firewall, c.expected.firewall) << Describe(c.args);
        EXPECT_EQ(options.restart, c.expected.restart) << Describe(c.args);
        EXPECT_EQ(options.crash, c.expected.crash) << Describe(c.args);
        EXPECT_EQ(options.inputFile, c.expected.input) << Describe(c.args);
        EXPECT_EQ(options.sfx, c.expected.sfx) << Describe(c.args);
        EXPECT_EQ(options.lng, c.expected.lng) << Describe(c.args);
    }
}

TEST(CommandLineTest, WideArgumentsSurviveTheUtf8RoundTrip)
{
    wchar_t arg0[] = L"CRV.exe";
    // The last character lies beyond U+FFFF: a surrogate pair in Windows' 16-bit wchar_t, four
    // bytes in UTF-8.
    wchar_t arg1[] = L"C:\\\u4E2D\u6587\\\U0001F600.torrent";
    wchar_t* argv[] = {arg0, arg1};
    // Starts at argv + 1 because the program name is not an argument to parse.
    const auto utf8 = ArgsToUtf8(argv + 1, argv + 2);
    CommandLineOptions options;
    ParseArguments(utf8, options);
    EXPECT_EQ(options.inputFile, arg1);
}

} // namespace
