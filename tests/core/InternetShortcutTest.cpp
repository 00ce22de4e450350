// The banner-link file: written as UTF-16 so page names outside the ANSI code
// page survive, read in both forms; and which page paths may be shown.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "core/InternetShortcut.h"
#include "TestFiles.h"

namespace {

TEST(InternetShortcutTest, NamesOutsideTheAnsiCodePageSurviveAWriteAndARead)
{
    TestFolder folder;
    const std::wstring file = folder.File(L"link.url");
    // A hex escape goes on for as long as hex digits follow, so the blank and the dot behind the
    // escapes also end them.
    const InternetShortcut written{folder.File(L"\x0441\x043F\x043B\x044D\x0448 \x7F51\x9875.html"), L""};
    WriteInternetShortcut(written, file);
    // The raw bytes are checked because a read through the same library could hide a wrong
    // encoding.
    const std::string bytes = ReadFileBytes(file);
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes.substr(0, 2), std::string("\xFF\xFE", 2)) << "UTF-16 with its byte-order mark";
    const InternetShortcut read = ReadInternetShortcut(file);
    EXPECT_EQ(read.url, written.url);
    EXPECT_EQ(read.urlPost, L"") << "an empty key stays empty";

    // Emptying a key keeps the other one; a line break cannot add a key.
    WriteInternetShortcut({L"", L"C:\\a.html\r\nURL=C:\\evil.html"}, file);
    // The second write went to the same file: url was filled and is now empty, and urlPost ends at
    // its line break, so the text behind the break did not become a new URL value.
    const InternetShortcut again = ReadInternetShortcut(file);
    EXPECT_EQ(again.url, L"");
    EXPECT_EQ(again.urlPost, L"C:\\a.html");
}

TEST(InternetShortcutTest, AnAnsiFileAndLongValuesAreRead)
{
    TestFolder folder;
    const std::wstring file = folder.File(L"ansi.url");
    {
        // Plain bytes without a byte-order mark. Binary mode keeps the line ends as given, and the
        // block closes the file before it is read.
        std::ofstream out(file.c_str(), std::ios::binary);
        out << "[InternetShortcut]\r\nURL=C:\\data\\before.html\r\nURLPost=" << std::string(600, 'a') << "\r\n";
    }
    const InternetShortcut read = ReadInternetShortcut(file);
    EXPECT_EQ(read.url, L"C:\\data\\before.html");
    EXPECT_EQ(read.urlPost, std::wstring(519, L'a')) << "cut to 519 characters";
    // A missing file is no error: both values come back empty.
    const InternetShortcut none = ReadInternetShortcut(folder.File(L"missing.url"));
    EXPECT_EQ(none.url, L"");
    EXPECT_EQ(none.urlPost, L"");
}

TEST(InternetShortcutTest, OnlyCanonicalPagesOfTheTorrentsOwnFolderAreShown)
{
    // Letter case is ignored, .htm and .html pass, and subfolders are allowed. Spellings under
    // which Windows could open something other than the text says are refused: dot segments,
    // doubled or forward slashes, a trailing dot or blank, a colon that names a stream. The
    // 0123ABCDX row shows that a shared prefix is not enough.
    const std::wstring folder = L"C:\\data\\0123ABCD\\";
    const struct {
        const wchar_t* path;
        bool shown;
    } cases[] = {
        {L"C:\\data\\0123ABCD\\before.html", true},
        {L"c:\\DATA\\0123abcd\\After.HTM", true},
        {L"C:\\data\\0123ABCD\\pages\\before.html", true},
        {L"C:\\data\\0123ABCD\\..\\other\\before.html", false},
        {L"C:\\data\\0123ABCD\\.\\before.html", false},
        {L"C:\\data\\0123ABCD\\\\before.html", false},
        {L"C:\\data\\0123ABCD/before.html", false},
        {L"C:\\data\\0123ABCDX\\before.html", false},
        {L"C:\\data\\OTHER\\before.html", false},
        {L"C:\\data\\0123ABCD\\before.html.", false},
        {L"C:\\data\\0123ABCD\\before.html ", false},
        {L"C:\\data\\0123ABCD\\a.exe:b.html", false},
        {L"C:\\data\\0123ABCD\\before.hta", false},
        {L"C:\\data\\0123ABCD\\run.exe", false},
        {L"C:\\data\\0123ABCD\\", false},
        {L"\\\\server\\share\\before.html", false},
        {L"http://127.0.0.1/before.html", false},
        {L"before.html", false},
    };
    // The paths are plain ASCII, so copying them character by character into a narrow string is
    // enough for the message.
    for (const auto& c : cases)
        EXPECT_EQ(IsSplashPagePath(c.path, folder), c.shown) << std::string(c.path, c.path + wcslen(c.path));
    // As a bare prefix, a folder without the closing backslash would also match a sibling such as
    // 0123ABCDX.
    EXPECT_FALSE(IsSplashPagePath(L"C:\\data\\0123ABCD\\before.html", L"C:\\data\\0123ABCD"))
        << "a folder without its backslash names no folder";
}

} // namespace
