#include <gtest/gtest.h>

#include <libtorrent/torrent_info.hpp>

#include "engine/SafeFileNames.h"
#include "engine/StoredResumeData.h"
#include "platform/StringConv.h"

namespace {

const std::wstring kSave = L"C:\\dl"; // with its backslash, 6 units before every path

std::string Repeat(const std::string& text, int count)
{
    std::string out;
    for (int i = 0; i < count; ++i)
        out += text;
    return out;
}

std::string Bencoded(const std::string& text)
{
    return std::to_string(text.size()) + ":" + text;
}

// A v1 torrent "t" of one-byte files whose path elements are written as given.
std::shared_ptr<lt::torrent_info> TorrentOfPaths(const std::vector<std::vector<std::string>>& paths)
{
    std::string files;
    for (const auto& path : paths) {
        std::string elements;
        for (const std::string& element : path)
            elements += Bencoded(element);
        files += "d6:lengthi1e4:pathl" + elements + "ee";
    }
    const std::string info = "d5:filesl" + files + "e4:name1:t12:piece lengthi16384e6:pieces20:" +
                             std::string(20, 'x') + "e";
    const std::string torrent = "d4:info" + info + "e";
    lt::error_code ec;
    auto parsed = std::make_shared<lt::torrent_info>(torrent, ec, lt::from_span);
    EXPECT_FALSE(ec) << ec.message();
    return parsed;
}

TEST(SafeFileNamesTest, TableOfRenames)
{
    const std::string longStem = Repeat("a", 300);
    const std::string emoji = Repeat("\xF0\x9F\x98\x80", 200); // 400 UTF-16 units, 200 pairs
    const std::string deep = Repeat("\\" + Repeat("f", 30), 10);
    const struct {
        std::vector<std::string> paths;
        std::map<size_t, std::string> renamed;
        std::wstring save = kSave;
    } cases[] = {
        // Device names with and without extensions, any case, spaces before the dot.
        {{"CON"}, {{0, "_CON"}}},
        {{"t\\aux.txt", "t\\nul.tar.gz", "t\\Com1", "t\\lpt9.log", "t\\prn", "t\\CON .txt", "t\\conout$"},
         {{0, "t\\_aux.txt"}, {1, "t\\_nul.tar.gz"}, {2, "t\\_Com1"}, {3, "t\\_lpt9.log"}, {4, "t\\_prn"},
          {5, "t\\_CON .txt"}, {6, "t\\_conout$"}}},
        {{"aux\\inner.bin"}, {{0, "_aux\\inner.bin"}}},
        // Names that only look like one stay.
        {{"t\\CONSOLE.txt", "t\\COM10", "t\\nul_x", "t\\x.con", "t\\auxiliary"}, {}},
        // Trailing dots and spaces, "." and ".." elements, an empty element.
        {{"t\\name. . ", "t\\..\\up.bin", "t\\.\\here.bin", "t\\\\gap.bin"},
         {{0, "t\\name"}, {1, "t\\up.bin"}, {2, "t\\here.bin"}, {3, "t\\gap.bin"}}},
        // A name over 255 units keeps its extension; a pair is never split.
        {{longStem + ".txt"}, {{0, Repeat("a", 251) + ".txt"}}, L"C:\\"},
        {{emoji}, {{0, Repeat("\xF0\x9F\x98\x80", 127)}}, L"C:\\"},
        // Over MAX_PATH: first the name is cut, then the folders go.
        {{"t\\" + Repeat("b", 250) + ".bin"}, {{0, "t\\" + Repeat("b", 247) + ".bin"}}},
        {{"t" + deep + "\\file.bin", "t" + deep + "\\FILE.bin"},
         {{0, "t\\file.bin"}, {1, "t\\FILE (2).bin"}}},
        // Names equal but for case, and a rename meeting a name already there.
        {{"t\\a.txt", "t\\A.TXT", "t\\b"}, {{1, "t\\A (2).TXT"}}},
        {{"t\\CON", "t\\_CON"}, {{0, "t\\_CON"}, {1, "t\\_CON (2)"}}},
        // Forward slashes count as separators, not as a change.
        {{"t/plain.txt"}, {}},
    };
    for (const auto& c : cases) {
        std::string shown;
        for (const auto& path : c.paths)
            shown += "[" + path.substr(0, 40) + "] ";
        const auto renamed = SafeRenamedPaths(c.paths, c.save);
        EXPECT_EQ(renamed, c.renamed) << shown;
        for (const auto& [index, path] : renamed) {
            EXPECT_TRUE(IsPathInsideSaveFolder(path)) << shown << path;
            EXPECT_LE(c.save.size() + 1 + platform::Utf8ToWide(path).size(), size_t{MAX_PATH - 1}) << shown;
        }
    }
}

TEST(SafeFileNamesTest, SaveFolderNearMaxPathLeavesThePathAsItIs)
{
    const std::wstring save = L"C:\\" + std::wstring(250, L's');
    EXPECT_TRUE(SafeRenamedPaths({"t\\file.bin"}, save).empty());
}

// What the library itself does with hostile elements in this (Windows) build,
// and what is left for the renames: together no element leaves the folder,
// names a device, ends in a dot or a space, or is longer than 255 units.
TEST(SafeFileNamesTest, LibraryAndRenamesTogetherGiveSafePaths)
{
    const auto info = TorrentOfPaths({{"..", "..", "escape.bin"},
                                      {"C:", "Windows", "evil.dll"},
                                      {"\\abs.bin"},
                                      {"dots..."},
                                      {"spaces   "},
                                      {"NUL"},
                                      {"com1.txt"},
                                      {Repeat("n", 300) + ".bin"},
                                      {"d\\e", "f/g"}});
    ASSERT_TRUE(info);
    const lt::file_storage& files = info->files();
    const auto renamed = SafeRenamedFiles(files, kSave);
    const std::vector<std::string> expected = {
        "t\\escape.bin", "t\\C_\\Windows\\evil.dll", "t\\abs.bin", "t\\dots", "t\\spaces", "t\\_NUL",
        "t\\_com1.txt", "", "t\\de\\fg"};
    for (const lt::file_index_t i : files.file_range()) {
        const int at = static_cast<int>(i);
        const auto it = renamed.find(i);
        const std::string path = it == renamed.end() ? files.file_path(i) : it->second;
        EXPECT_TRUE(IsPathInsideSaveFolder(path)) << path;
        if (!expected[at].empty()) {
            EXPECT_EQ(path, expected[at]) << at;
        }
        for (const std::wstring& element : {platform::Utf8ToWide(path.substr(path.rfind('\\') + 1))}) {
            EXPECT_LE(element.size(), 255u) << path;
            EXPECT_NE(element.back(), L'.') << path;
            EXPECT_NE(element.back(), L' ') << path;
        }
    }
    // The library keeps the device names: only the renames make them safe.
    EXPECT_EQ(files.file_path(lt::file_index_t(5)), "t\\NUL");
}

} // namespace
