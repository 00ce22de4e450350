/*
 * Checks the path helpers and the version parsing and ordering, partly with literal tables and
 * partly with the path of the running test executable and the system's temp folder.
 */
#include <gtest/gtest.h>

#include "core/Paths.h"
#include "core/VersionTriple.h"

namespace {

TEST(AddBackslashTest, Table)
{
    const struct {
        const wchar_t* in;
        const wchar_t* out;
    } cases[] = {{L"", L"\\"}, {L"C:\\", L"C:\\"}, {L"C:\\x", L"C:\\x\\"}, {L"a/", L"a/\\"}};
    for (const auto& c : cases) {
        std::wstring path = c.in;
        EXPECT_EQ(AddBackslash(path), c.out) << c.in;
    }
}

TEST(ModulePathTest, FolderIsPrefixOfPath)
{
    std::wstring path, folder;
    ASSERT_EQ(GetModulePath(nullptr, path), S_OK);
    ASSERT_EQ(GetModuleFolder(nullptr, folder), S_OK);
    EXPECT_EQ(folder.back(), L'\\');
    // The folder keeps its trailing backslash, so a file name can be appended to it directly.
    EXPECT_EQ(path.compare(0, folder.size(), folder), 0);
    EXPECT_NE(path.find(L"core_tests"), std::wstring::npos);
}

TEST(TempPathTest, EndsWithBackslash)
{
    std::wstring temp;
    ASSERT_EQ(GetTempPathBuffer(MAX_PATH, temp), S_OK);
    EXPECT_EQ(temp.back(), L'\\');
    std::wstring small;
    // Two characters cannot hold even a drive root and its terminator, so the call must fail and
    // leave no partial path behind.
    EXPECT_TRUE(FAILED(GetTempPathBuffer(2, small)));
    EXPECT_TRUE(small.empty());
}

TEST(ParseVersionTest, Table)
{
    const struct {
        const wchar_t* text;
        // {0, 0, 0} is both the answer for malformed text and the value of "0.0.0". An empty
        // middle part reads as 0, so "1..23" gives {1, 0, 23}, while an empty last part, as in
        // "1.2.", spoils the whole text.
        VersionTriple expected;
    } cases[] = {
        {L"2.0.120", {2, 0, 120}}, {L"10.20.30", {10, 20, 30}}, {L"2.0", {0, 0, 0}},
        {L"2.0.1.5", {0, 0, 0}},   {L"v2.0.1", {0, 0, 0}},      {L"1.2.3 ", {0, 0, 0}},
        {L"1.2", {0, 0, 0}},       {L"1.2.", {0, 0, 0}},        {L"", {0, 0, 0}},
        {L"0.0.0", {0, 0, 0}},     {L"1..23", {1, 0, 23}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseVersion(c.text), c.expected) << c.text;
}

TEST(VersionLessTest, ComparesMajorFirst)
{
    EXPECT_TRUE(VersionLess({0, 0, 0}, {0, 0, 1}));
    EXPECT_TRUE(VersionLess({1, 9, 9}, {2, 0, 0}));
    // Parts compare as numbers: 9 is below 120, though as text "120" would sort first.
    EXPECT_TRUE(VersionLess({2, 0, 9}, {2, 0, 120}));
    EXPECT_FALSE(VersionLess({2, 0, 120}, {2, 0, 120}));
    EXPECT_FALSE(VersionLess({3, 0, 0}, {2, 99, 99}));
}

} // namespace
