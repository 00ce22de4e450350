/*
 * Checks the making of torrents from a file or folder: the choice of piece size, the split of a
 * source path into folder and name, and the finished torrent. The first two are tables; the rest
 * use a fixture that gives each test a temporary folder of its own. Write puts a file on disk and
 * keeps its bytes in memory, CreateTorrentData reads the source named in the context and puts its
 * results back there, and Load parses the torrent with libtorrent so that fields and hashes can be
 * compared.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <fstream>
#include <string>
#include <vector>
#include <windows.h>

#include <libtorrent/hasher.hpp>
#include <libtorrent/torrent_info.hpp>

#include "engine/TorrentCreator.h"
#include "platform/StringConv.h"

namespace {

namespace fs = std::filesystem;

TEST(TorrentCreatorTest, AutoPieceSizeGivesAtMost1024Pieces)
{
    // The expected piece is the smallest power of two, from 16 KiB up, that needs at most 1024
    // pieces, capped at 4 MiB. 16 KiB * 1024 is 16 MiB, so one byte more already takes 32 KiB. The
    // last row is the largest size there is: a round-up like size + piece - 1 would wrap around
    // and pick a small piece.
    const struct {
        uint64_t size;
        int piece;
    } cases[] = {
        {0, 16384},
        {1, 16384},
        {16384ull * 1024, 16384},
        {16384ull * 1024 + 1, 32768},
        {1ull << 30, 1 << 20},              // 1 GiB: 1024 pieces of 1 MiB
        {(1ull << 30) + 1, 2 << 20},        // one byte more: 2 MiB
        {4ull << 30, 4 << 20},
        {(4ull << 30) + 1, 4 << 20},        // above 4 GiB: 4 MiB, more than 1024 pieces
        {10ull << 30, 4 << 20},             // 10 GiB: 2560 pieces of 4 MiB
        {~0ull, 4 << 20},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AutoPieceSize(c.size), c.piece) << c.size;
}

TEST(TorrentCreatorTest, ContentFolderAndNameOfASource)
{
    // Folders come back with backslashes and without a trailing one, except at a root. There it
    // must stay, since "C:" alone means the current folder of that drive, not its root.
    const struct {
        std::wstring source;
        std::wstring folder;
        std::wstring name;
    } cases[] = {
        {L"C:\\data\\file.bin", L"C:\\data", L"file.bin"},
        {L"C:\\data\\folder", L"C:\\data", L"folder"},
        {L"C:\\data\\folder\\", L"C:\\data", L"folder"},   // a trailing separator names the folder
        {L"C:\\data\\folder\\\\", L"C:\\data", L"folder"},
        {L"C:/data/folder/", L"C:\\data", L"folder"},
        {L"C:\\file.bin", L"C:\\", L"file.bin"},
        {L"C:\\", L"C:\\", L""},                             // a drive root holds itself
        {L"C:/", L"C:\\", L""},
        {L"/", L"\\", L""},
        {L"\\", L"\\", L""},
        {L"\\\\server\\share\\dir", L"\\\\server\\share\\", L"dir"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GetContentFolder(c.source), c.folder) << testing::PrintToString(c.source);
        EXPECT_EQ(GetSourceName(c.source), c.name) << testing::PrintToString(c.source);
    }
}

class TorrentCreatorFiles : public testing::Test {
protected:
    void SetUp() override
    {
        wchar_t temp[MAX_PATH];
        ::GetTempPathW(MAX_PATH, temp);
        // The process id keeps test runs at the same time apart, the counter the tests of one run.
        m_root = fs::path(temp) / (L"crvcreate-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                                   std::to_wstring(++s_counter));
        fs::create_directories(m_root);
    }
    void TearDown() override
    {
        std::error_code ec;
        // The error_code overload does not throw, so a file that cannot be deleted does not fail
        // the test.
        fs::remove_all(m_root, ec);
    }
    // A file of `size` bytes of a pattern that differs per file.
    void Write(const fs::path& relative, size_t size, char seed)
    {
        fs::create_directories((m_root / relative).parent_path());
        std::ofstream out(m_root / relative, std::ios::binary);
        std::string data(size, '\0');
        // i * 7 alone repeats every 256 bytes, which would make all full 16 KiB pieces of a file
        // alike and hide hashes in the wrong order. i / 251 breaks that: byte 0 is seed, byte
        // 16384 is seed + 65.
        for (size_t i = 0; i < size; ++i)
            data[i] = static_cast<char>(seed + i * 7 + i / 251);
        out.write(data.data(), static_cast<std::streamsize>(data.size()));
        // Keys use forward slashes, as in "set/sub/b.bin", and begin with the torrent's name when
        // the source is the folder "set".
        m_content[relative.generic_wstring()] = data;
    }
    std::shared_ptr<lt::torrent_info> Load(const std::string& bencoded)
    {
        lt::error_code ec;
        auto info = std::make_shared<lt::torrent_info>(
            lt::span<const char>(bencoded.data(), static_cast<std::ptrdiff_t>(bencoded.size())), ec, lt::from_span);
        // An ASSERT cannot be used in a function that returns a value, so a failed parse is
        // recorded here and the null result stops the caller at its own ASSERT_TRUE.
        EXPECT_FALSE(ec) << ec.message();
        return ec ? nullptr : info;
    }

    fs::path m_root;
    std::map<std::wstring, std::string> m_content;
    static inline int s_counter = 0;
};

TEST_F(TorrentCreatorFiles, AFolderBecomesAPlainV1TorrentWithEveryPieceHashed)
{
    // Files that end inside pieces, so that pieces span files.
    Write(L"set/a.bin", 40000, 1);
    Write(L"set/sub/b.bin", 1, 2);
    Write(L"set/sub/c.bin", 70001, 3);
    create_context context;
    context.source = (m_root / L"set").wstring() + L"\\"; // trailing separator
    // The literals are split because a hex escape takes every hex digit after it: the "c" of
    // "cker" would become part of the character.
    context.trackers = {L"http://127.0.0.1:6969/announce", L"https://tr\x00e4" L"cker.example/a"};
    context.comment = L"Gr\x00fc\x00df" L"e \x0436";
    context.creator = "Corvane/test";
    context.isPrivate = true;
    context.pieceLength = 16384;
    context.threads = 3;
    std::wstring error;
    // -1 lets the first report be 0. The count may repeat but must not go back, even with three
    // hashing threads.
    int lastDone = -1, total = 0;
    CreateProgress progress;
    progress.onHashing = [&](int done, int all) {
        EXPECT_GE(done, lastDone);
        lastDone = done;
        total = all;
    };
    ASSERT_EQ(CreateTorrentData(context, progress, error), CreateResult::created) << platform::WideToUtf8(error);
    EXPECT_EQ(context.name, L"set");
    EXPECT_EQ(context.contentFolder, m_root.wstring());
    // 110002 bytes rounded up to whole pieces give 7. In the order a, b, c, piece 2 covers bytes
    // 32768 to 49151 and so holds the end of a.bin, all of b.bin and the start of c.bin.
    EXPECT_EQ(context.pieceCount, (40000 + 1 + 70001 + 16383) / 16384);
    EXPECT_EQ(lastDone, context.pieceCount);
    EXPECT_EQ(total, context.pieceCount);

    auto info = Load(context.torrent);
    ASSERT_TRUE(info);
    EXPECT_TRUE(info->info_hashes().has_v1());
    EXPECT_FALSE(info->info_hashes().has_v2());
    EXPECT_EQ(info->name(), "set");
    EXPECT_EQ(info->comment(), platform::WideToUtf8(context.comment));
    EXPECT_EQ(info->creator(), "Corvane/test");
    EXPECT_TRUE(info->priv());
    // torrent_info sorts by tier, not stably: the written order is checked by the end-to-end reader.
    std::vector<std::string> urls;
    for (const auto& tracker : info->trackers()) {
        urls.push_back(tracker.url);
        EXPECT_EQ(tracker.tier, 0);
    }
    std::sort(urls.begin(), urls.end());
    // The tracker with an umlaut must be stored as UTF-8, where the letter takes two bytes.
    EXPECT_EQ(urls, (std::vector<std::string>{"http://127.0.0.1:6969/announce", "https://tr\xc3\xa4" "cker.example/a"}));
    const lt::file_storage& files = info->files();
    // Pad files would align each file to a piece boundary, so pieces would no longer span files
    // and the bytes joined below would not match.
    ASSERT_EQ(files.num_files(), 3) << "no pad files";
    // Every piece recomputed from the files in torrent order.
    std::string all;
    for (lt::file_index_t i : files.file_range()) {
        std::wstring path = platform::Utf8ToWide(files.file_path(i));
        // file_path may return the platform's separator, while the keys of m_content use forward
        // slashes.
        std::replace(path.begin(), path.end(), L'\\', L'/');
        // Checked before the lookup, because operator[] would add an empty entry for an unknown
        // path and only the hashes would then differ.
        ASSERT_TRUE(m_content.count(path)) << platform::WideToUtf8(path);
        all += m_content[path];
    }
    for (lt::piece_index_t p : files.piece_range()) {
        const size_t at = static_cast<size_t>(static_cast<int>(p)) * 16384;
        // substr stops at the end of the data, so the last piece is hashed at its real length,
        // 110002 - 6 * 16384 = 11698 bytes, without padding.
        const std::string piece = all.substr(at, 16384);
        EXPECT_EQ(info->hash_for_piece(p), lt::hasher(piece.data(), static_cast<int>(piece.size())).final())
            << static_cast<int>(p);
    }
}

TEST_F(TorrentCreatorFiles, ASingleFileHasItsFolderAsContentFolder)
{
    Write(L"one.bin", 100000, 5);
    create_context context;
    context.source = (m_root / L"one.bin").wstring();
    std::wstring error;
    ASSERT_EQ(CreateTorrentData(context, CreateProgress{}, error), CreateResult::created);
    // pieceLength was not set by the test: the creator chooses it and writes the choice back into
    // the context.
    EXPECT_EQ(context.pieceLength, 16384); // automatic
    EXPECT_EQ(context.contentFolder, m_root.wstring());
    auto info = Load(context.torrent);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->num_files(), 1);
    EXPECT_EQ(info->name(), "one.bin");
    EXPECT_TRUE(info->trackers().empty());
    std::string hex;
    // Each byte gives its high four bits first, in lower case, so infoHashHex must be lower case
    // too and match the hash libtorrent finds in the torrent.
    for (unsigned char c : info->info_hashes().v1) {
        hex += "0123456789abcdef"[c >> 4];
        hex += "0123456789abcdef"[c & 15];
    }
    EXPECT_EQ(hex, context.infoHashHex);
}

TEST_F(TorrentCreatorFiles, NoDataCancelAndMissingSource)
{
    // Two ways to have nothing to hash: a folder with only folders in it, and one whose single
    // file has no bytes.
    fs::create_directories(m_root / L"empty/inner");
    Write(L"zeros/a", 0, 0);
    Write(L"big/a", 400000, 1);
    std::wstring error;
    for (const wchar_t* name : {L"empty", L"zeros"}) {
        create_context context;
        context.source = (m_root / name).wstring();
        EXPECT_EQ(CreateTorrentData(context, CreateProgress{}, error), CreateResult::noData) << name;
        EXPECT_TRUE(context.torrent.empty());
    }
    // Cancelled while listing, and once hashing has begun.
    for (bool whileListing : {true, false}) {
        create_context context;
        context.source = (m_root / L"big").wstring();
        context.pieceLength = 16384;
        CreateProgress progress;
        int reports = 0;
        // The first round is cancelled from the start and may not report any hashing. The second
        // turns cancelled with the first report, so the creator must ask again before a second
        // one, although 400000 bytes make 25 pieces.
        progress.isCancelled = [&] { return whileListing || reports > 0; };
        progress.onHashing = [&](int, int) { ++reports; };
        EXPECT_EQ(CreateTorrentData(context, progress, error), CreateResult::cancelled) << whileListing;
        EXPECT_EQ(reports, whileListing ? 0 : 1);
        EXPECT_TRUE(context.torrent.empty());
    }

    create_context missing;
    missing.source = (m_root / L"missing").wstring();
    EXPECT_EQ(CreateTorrentData(missing, CreateProgress{}, error), CreateResult::fileError);
    // A missing source is a file error and not noData, and it must come with a message.
    EXPECT_FALSE(error.empty());
}

} // namespace
