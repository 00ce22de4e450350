/*
 * Checks how stored resume data is read back before a torrent is added again. The helpers build a
 * small torrent in memory and write resume data for it with libtorrent itself, so the tests can
 * vary the renamed files, the hashes or the raw bytes. A renamed file that would leave the save
 * folder is dropped on its own, while damaged data or data of another torrent is refused as a
 * whole. The last test covers the path rule by itself.
 */
#include <gtest/gtest.h>

#include <iterator>

#include <libtorrent/bencode.hpp>
#include <libtorrent/create_torrent.hpp>
#include <libtorrent/read_resume_data.hpp>
#include <libtorrent/torrent_info.hpp>
#include <libtorrent/write_resume_data.hpp>

#include "core/InfoHash.h"
#include "engine/StoredResumeData.h"

namespace {

std::shared_ptr<lt::torrent_info> ThreeFileTorrent()
{
    lt::file_storage files;
    files.add_file("t/a.bin", 100);
    files.add_file("t/b.bin", 100);
    files.add_file("t/c.bin", 100);
    lt::create_torrent creator(files, 16384, lt::create_torrent::v1_only);
    // The three files make 300 bytes and fit into one 16384-byte piece, so one hash is enough. No
    // content is checked against it, so its value does not matter.
    creator.set_hash(lt::piece_index_t(0), lt::sha1_hash("01234567890123456789"));
    std::string torrent;
    lt::bencode(std::back_inserter(torrent), creator.generate());
    return std::make_shared<lt::torrent_info>(torrent, lt::from_span);
}

// Entry i of mapped becomes the new name of file i, and an empty list renames nothing. The v2 hash
// replaces the torrent's own, which lets a test write data whose hashes do not match.
std::string ResumeData(const std::shared_ptr<lt::torrent_info>& info, const std::vector<std::string>& mapped,
                       const lt::sha256_hash& v2 = lt::sha256_hash())
{
    lt::add_torrent_params params;
    params.info_hashes = info->info_hashes();
    params.info_hashes.v2 = v2;
    params.save_path = "C:\\Downloads";
    for (size_t i = 0; i < mapped.size(); ++i)
        params.renamed_files[lt::file_index_t(static_cast<int>(i))] = mapped[i];
    const std::vector<char> data = lt::write_resume_data_buf(params);
    return std::string(data.begin(), data.end());
}

TEST(StoredResumeDataTest, RenamedFilesLeavingTheSaveFolderAreLeftOut)
{
    const auto info = ThreeFileTorrent();
    const std::string content = ResumeData(info, {"../../evil.exe", "C:\\Windows\\evil.dll", "t/inner/b.bin"});
    // libtorrent alone takes them as they are: the download would land outside.
    const lt::add_torrent_params plain = lt::read_resume_data({content.data(), static_cast<std::ptrdiff_t>(content.size())});
    // Shows that all three names really are in the data, so the single one left below is the work
    // of the function under test.
    ASSERT_EQ(plain.renamed_files.size(), 3u);

    lt::add_torrent_params params;
    ASSERT_TRUE(ReadStoredResumeData(content, info->info_hashes(), params));
    ASSERT_EQ(params.renamed_files.size(), 1u);
    // The kept name stays with file index 2; dropping the two before it must not shift it.
    EXPECT_EQ(params.renamed_files.at(lt::file_index_t(2)), "t/inner/b.bin");
}

TEST(StoredResumeDataTest, DamagedOrAnotherTorrentsDataIsRefused)
{
    const auto info = ThreeFileTorrent();
    const lt::info_hash_t hash = info->info_hashes();
    const std::string good = ResumeData(info, {});
    const struct {
        const char* name;
        std::string content;
        lt::info_hash_t hash;
        bool ok;
    } cases[] = {
        {"its own", good, hash, true},
        {"another torrent's", good, lt::info_hash_t(lt::sha1_hash("abcdefghijabcdefghij")), false},
        // The session refuses a torrent whose resume data names a hash it
        // does not have: such a file would keep the torrent out for good.
        {"its own v1 with a stray v2", ResumeData(info, {}, lt::sha256_hash("0123456789abcdef0123456789abcdef")), hash,
         false},
        {"cut", good.substr(0, good.size() / 2), hash, false},
        {"a list", "li1ee", hash, false},
        {"empty", "", hash, false},
    };
    for (const auto& c : cases) {
        lt::add_torrent_params params;
        // A marker value: a refused read must leave the caller's parameters as they were, not half
        // filled.
        params.save_path = "untouched";
        EXPECT_EQ(ReadStoredResumeData(c.content, c.hash, params), c.ok) << c.name;
        if (!c.ok) {
            EXPECT_EQ(params.save_path, "untouched") << c.name;
        }
    }
}

// Both slashes separate parts, and a part that is empty, "." or ".." makes the path unfit, even
// where the result would stay inside: "t\..\x" comes down to "x" and is still refused. A leading
// slash or a drive is refused too, also in "C:x", which is relative to the current folder of that
// drive.
TEST(StoredResumeDataTest, PathInsideTheSaveFolderTable)
{
    const struct {
        const char* path;
        bool inside;
    } cases[] = {
        {"a.bin", true},          {"t/inner/b.bin", true}, {"t\\b.bin", true},      {"", false},
        {"..", false},            {"../x", false},         {"t/../../x", false},    {"t\\..\\x", false},
        {"/etc/x", false},        {"\\x", false},          {"\\\\host\\x", false},  {"C:\\x", false},
        {"C:x", false},           {"t//x", false},         {"./x", false},          {"t/", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsPathInsideSaveFolder(c.path), c.inside) << c.path;
}

} // namespace
