// The portable disk back end as the session uses it (files kept open between
// blocks, pieces hashed as they are written): one seeder and one leecher
// session in this process, joined on 127.0.0.1.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#include <windows.h>

#include <boost/asio/post.hpp>
#include <libtorrent/add_torrent_params.hpp>
#include <libtorrent/alert_types.hpp>
#include <libtorrent/bencode.hpp>
#include <libtorrent/create_torrent.hpp>
#include <libtorrent/disk_interface.hpp>
#include <libtorrent/hasher.hpp>
#include <libtorrent/io_context.hpp>
#include <libtorrent/performance_counters.hpp>
#include <libtorrent/posix_disk_io.hpp>
#include <libtorrent/session.hpp>
#include <libtorrent/torrent_status.hpp>

#include "HermeticSession.h"
#include "TestTorrent.h"

namespace {

constexpr int kPieceLength = 16 * 1024;

// The byte at `offset` of a torrent's content (all files one after another).
char ContentByte(long long offset)
{
    return static_cast<char>(offset * 7 + offset / 251);
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

bool Exists(const std::string& path)
{
    return ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Polls `done` every 20 ms for at most `seconds`.
bool WaitFor(const std::function<bool()>& done, int seconds = 60)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// Opens `path` so that nobody else may open it: fails while any handle to
// the file is open.
HANDLE OpenExclusively(const std::string& path)
{
    return ::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
}

class DiskBackEndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        seeder = MakeHermeticSession();
        leecher = MakeHermeticSession();
        seedFolder = MakeTestFolder("disk-seed");
        leechFolder = MakeTestFolder("disk-leech");
    }

    // Files "t\f<i>.bin" of the given sizes, content ContentByte over all of
    // them, and their v1 torrent of 16 KiB pieces.
    std::shared_ptr<lt::torrent_info> MakeTorrent(const std::vector<int>& sizes)
    {
        const std::string root = seedFolder + "\\t";
        ::CreateDirectoryA(root.c_str(), nullptr);
        lt::file_storage files;
        long long offset = 0;
        for (size_t i = 0; i < sizes.size(); ++i) {
            // Two digits keep the torrent's order (sorted by name) that of the sizes.
            const std::string name = "f" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".bin";
            std::ofstream out(root + "\\" + name, std::ios::binary);
            for (int b = 0; b < sizes[i]; ++b)
                out.put(ContentByte(offset++));
        }
        lt::add_files(files, root);
        lt::create_torrent creator(files, kPieceLength, lt::create_torrent::v1_only);
        lt::error_code ec;
        lt::set_piece_hashes(creator, seedFolder, lt::settings_pack(), lt::posix_disk_io_constructor,
                             [](lt::piece_index_t) {}, ec);
        EXPECT_FALSE(ec) << ec.message();
        std::vector<char> buffer;
        lt::bencode(std::back_inserter(buffer), creator.generate());
        return LoadTestTorrent(buffer);
    }

    lt::torrent_handle Leech(std::shared_ptr<lt::torrent_info> info,
                             std::vector<lt::download_priority_t> priorities = {})
    {
        lt::add_torrent_params params;
        params.ti = std::move(info);
        params.save_path = leechFolder;
        params.storage_mode = lt::storage_mode_sparse;
        params.file_priorities = std::move(priorities);
        params.flags &= ~(lt::torrent_flags::auto_managed | lt::torrent_flags::paused);
        lt::error_code ec;
        lt::torrent_handle handle = leecher->add_torrent(params, ec);
        EXPECT_FALSE(ec) << ec.message();
        return handle;
    }

    void Connect(const lt::torrent_handle& handle)
    {
        handle.connect_peer({boost::asio::ip::make_address("127.0.0.1"), seeder->listen_port()});
    }

    // Waits (at most 60 s) until `done`, connecting `handle` to the seeder
    // again every second.
    bool WaitConnecting(const lt::torrent_handle& handle, const std::function<bool()>& done)
    {
        int polls = 0;
        return WaitFor([&] {
            if (++polls % 50 == 1)
                Connect(handle);
            return done();
        });
    }

    // Waits (at most 60 s) until `handle` seeds, connecting it to the seeder
    // again every second: a leecher may have lost its seed's connection. When
    // it does not, says where the torrent stands and what the leecher's
    // session last told.
    ::testing::AssertionResult WaitSeeding(const lt::torrent_handle& handle)
    {
        if (WaitConnecting(handle, [&] { return handle.status().is_seeding; }))
            return ::testing::AssertionSuccess();
        const lt::torrent_status status = handle.status(lt::torrent_handle::query_pieces);
        auto failure = ::testing::AssertionFailure();
        failure << "not seeding: state " << static_cast<int>(status.state) << ", " << status.num_pieces << " of "
                << status.pieces.size() << " pieces, " << status.total_wanted_done << " of " << status.total_wanted
                << " bytes, " << status.num_peers << " peers, error '" << status.errc.message() << "'";
        std::vector<lt::alert*> alerts;
        leecher->pop_alerts(&alerts);
        const size_t first = alerts.size() > 40 ? alerts.size() - 40 : 0;
        for (size_t i = first; i < alerts.size(); ++i)
            failure << "\n  " << alerts[i]->what() << ": " << alerts[i]->message();
        return failure;
    }

    // The content's bytes of file `index`, as the seeder holds them.
    static std::string Expected(const lt::torrent_info& info, lt::file_index_t index)
    {
        const lt::file_storage& fs = info.files();
        std::string bytes(static_cast<size_t>(fs.file_size(index)), '\0');
        for (size_t b = 0; b < bytes.size(); ++b)
            bytes[b] = ContentByte(fs.file_offset(index) + static_cast<long long>(b));
        return bytes;
    }

    std::unique_ptr<lt::session> seeder;
    std::unique_ptr<lt::session> leecher;
    std::string seedFolder;
    std::string leechFolder;
};

struct BoundaryCase {
    const char* name;
    std::vector<int> sizes;
};

std::ostream& operator<<(std::ostream& out, const BoundaryCase& c)
{
    return out << c.name;
}

class DiskBackEndBoundaryTest : public DiskBackEndTest, public ::testing::WithParamInterface<BoundaryCase> {};

// The seeder reads blocks across file boundaries (each piece read back whole),
// the leecher writes them, and both ends hold the content's bytes.
TEST_P(DiskBackEndBoundaryTest, ReadsAndWritesAcrossFileBoundaries)
{
    const auto info = MakeTorrent(GetParam().sizes);
    lt::torrent_handle seed = AddSeedingTorrent(*seeder, info, seedFolder);

    for (lt::piece_index_t piece : info->piece_range()) {
        seed.read_piece(piece);
        std::string expected(static_cast<size_t>(info->piece_size(piece)), '\0');
        for (size_t b = 0; b < expected.size(); ++b)
            expected[b] = ContentByte(static_cast<long long>(static_cast<int>(piece)) * kPieceLength +
                                      static_cast<long long>(b));
        std::string read;
        ASSERT_TRUE(WaitForAlert<lt::read_piece_alert>(*seeder, [&](const lt::read_piece_alert& a) {
            if (a.piece != piece)
                return false;
            EXPECT_FALSE(a.error) << a.error.message();
            read.assign(a.buffer.get(), static_cast<size_t>(a.size));
            return true;
        })) << "piece " << static_cast<int>(piece);
        EXPECT_EQ(read, expected) << "piece " << static_cast<int>(piece);
    }

    lt::torrent_handle leech = Leech(info);
    ASSERT_TRUE(WaitSeeding(leech));
    for (lt::file_index_t f : info->files().file_range())
        EXPECT_EQ(ReadAll(leechFolder + "\\" + info->files().file_path(f)), Expected(*info, f))
            << info->files().file_path(f);
}

std::vector<int> ManySmallFiles()
{
    // More files than the back end keeps open, each piece spread over six.
    return std::vector<int>(24, 3000);
}

INSTANTIATE_TEST_SUITE_P(Layouts, DiskBackEndBoundaryTest,
                         ::testing::Values(BoundaryCase{"one file shorter than a piece", {1000}},
                                           BoundaryCase{"a file of exactly one piece then one byte", {16384, 1}},
                                           BoundaryCase{"files ending inside pieces", {10000, 20000, 3000}},
                                           BoundaryCase{"a piece across four files", {16000, 100, 300, 40000}},
                                           BoundaryCase{"more files than handles kept open", ManySmallFiles()}),
                         [](const ::testing::TestParamInfo<BoundaryCase>& info) {
                             std::string name;
                             for (const char* c = info.param.name; *c; ++c)
                                 name += isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

// A file of priority 0 between two wanted ones shares a piece with each: those
// bytes go to the part file, the file itself never appears; wanted later, it
// is completed from the part file and the peer.
TEST_F(DiskBackEndTest, PriorityZeroFileSharingPiecesStaysOutOfTheSaveFolder)
{
    const auto info = MakeTorrent({20000, 10000, 20000});
    AddSeedingTorrent(*seeder, info, seedFolder);
    lt::torrent_handle leech = Leech(info, {lt::default_priority, lt::dont_download, lt::default_priority});
    Connect(leech);
    ASSERT_TRUE(WaitFor([&] { return leech.status().is_finished; }));

    const lt::file_storage& fs = info->files();
    EXPECT_FALSE(Exists(leechFolder + "\\" + fs.file_path(lt::file_index_t{1})));
    EXPECT_EQ(ReadAll(leechFolder + "\\" + fs.file_path(lt::file_index_t{0})), Expected(*info, lt::file_index_t{0}));
    EXPECT_EQ(ReadAll(leechFolder + "\\" + fs.file_path(lt::file_index_t{2})), Expected(*info, lt::file_index_t{2}));

    leech.prioritize_files({lt::default_priority, lt::default_priority, lt::default_priority});
    ASSERT_TRUE(WaitSeeding(leech));
    EXPECT_EQ(ReadAll(leechFolder + "\\" + fs.file_path(lt::file_index_t{1})), Expected(*info, lt::file_index_t{1}));
}

// A leecher done with the files it wants drops its seed; wanting more, it
// reaches the seed again through the waits' connects, however often it
// dropped it before (the library reconnects a peer at once twice, then only
// after a while).
TEST_F(DiskBackEndTest, LeecherThatDroppedItsSeedConnectsAgain)
{
    const auto info = MakeTorrent({kPieceLength, kPieceLength, kPieceLength, kPieceLength});
    AddSeedingTorrent(*seeder, info, seedFolder);
    std::vector<lt::download_priority_t> wanted(4, lt::dont_download);
    lt::torrent_handle leech = Leech(info, wanted);
    for (size_t files = 1; files < wanted.size(); ++files) {
        wanted[files - 1] = lt::default_priority;
        leech.prioritize_files(wanted);
        ASSERT_TRUE(WaitConnecting(leech, [&] {
            const lt::torrent_status status = leech.status();
            return status.total_wanted == static_cast<long long>(files) * kPieceLength &&
                   status.total_wanted_done == status.total_wanted && status.num_peers == 0;
        })) << files << " files wanted";
    }
    wanted.back() = lt::default_priority;
    leech.prioritize_files(wanted);
    ASSERT_TRUE(WaitSeeding(leech));
    for (lt::file_index_t f : info->files().file_range())
        EXPECT_EQ(ReadAll(leechFolder + "\\" + info->files().file_path(f)), Expected(*info, f))
            << info->files().file_path(f);
}

// A file another program holds without sharing is the torrent's error, on
// that file.
TEST_F(DiskBackEndTest, FileThatCannotBeOpenedIsTheTorrentsError)
{
    const auto info = MakeTorrent({40000});
    AddSeedingTorrent(*seeder, info, seedFolder);
    const std::string target = leechFolder + "\\" + info->files().file_path(lt::file_index_t{0});
    ::CreateDirectoryA((leechFolder + "\\t").c_str(), nullptr);
    HANDLE held = OpenExclusively(target);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);

    lt::torrent_handle leech = Leech(info);
    Connect(leech);
    EXPECT_TRUE(WaitFor([&] { return static_cast<bool>(leech.status().errc); }));
    const lt::torrent_status status = leech.status();
    EXPECT_EQ(status.error_file, lt::file_index_t{0}) << status.errc.message();
    EXPECT_FALSE(status.is_seeding);
    ::CloseHandle(held);
}

// A file that is read-only, and that another program holds open for reading
// while denying writers, still seeds: reading opens it for reading only.
TEST_F(DiskBackEndTest, ReadOnlyFileSeeds)
{
    const auto info = MakeTorrent({40000});
    const std::string source = seedFolder + "\\" + info->files().file_path(lt::file_index_t{0});
    ASSERT_TRUE(::SetFileAttributesA(source.c_str(), FILE_ATTRIBUTE_READONLY));
    HANDLE reader = ::CreateFileA(source.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    AddSeedingTorrent(*seeder, info, seedFolder);

    lt::torrent_handle leech = Leech(info);
    EXPECT_TRUE(WaitSeeding(leech));
    EXPECT_EQ(ReadAll(leechFolder + "\\" + info->files().file_path(lt::file_index_t{0})),
              Expected(*info, lt::file_index_t{0}));
    ::CloseHandle(reader);
    ::SetFileAttributesA(source.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// A seeding torrent keeps the files it read open; pausing it closes them, so
// another program may take a file to itself, and resuming opens them again.
TEST_F(DiskBackEndTest, PausedTorrentKeepsNoFileOpen)
{
    const auto info = MakeTorrent({40000});
    lt::torrent_handle seed = AddSeedingTorrent(*seeder, info, seedFolder);
    const std::string file = seedFolder + "\\" + info->files().file_path(lt::file_index_t{0});
    auto readPiece = [&] {
        seed.read_piece(lt::piece_index_t{0});
        return WaitForAlert<lt::read_piece_alert>(*seeder, [](const lt::read_piece_alert& a) { return !a.error; });
    };
    ASSERT_TRUE(readPiece());

    HANDLE taken = OpenExclusively(file);
    EXPECT_EQ(taken, INVALID_HANDLE_VALUE) << "the running torrent keeps its file open";
    if (taken != INVALID_HANDLE_VALUE)
        ::CloseHandle(taken);

    seed.pause();
    ASSERT_TRUE(WaitFor([&] {
        taken = OpenExclusively(file);
        return taken != INVALID_HANDLE_VALUE;
    }, 30));
    ::CloseHandle(taken);

    seed.resume();
    EXPECT_TRUE(readPiece());
    lt::torrent_handle leech = Leech(info);
    ASSERT_TRUE(WaitSeeding(leech));
    EXPECT_EQ(ReadAll(leechFolder + "\\" + info->files().file_path(lt::file_index_t{0})),
              Expected(*info, lt::file_index_t{0}));
}

// Removing a torrent with its data while its files are open deletes them.
TEST_F(DiskBackEndTest, RemovalWithDataDeletesOpenFiles)
{
    const auto info = MakeTorrent({20000, 20000});
    AddSeedingTorrent(*seeder, info, seedFolder);
    lt::torrent_handle leech = Leech(info);
    ASSERT_TRUE(WaitSeeding(leech));
    leecher->remove_torrent(leech, lt::session::delete_files);
    for (lt::file_index_t f : info->files().file_range()) {
        const std::string path = leechFolder + "\\" + info->files().file_path(f);
        EXPECT_TRUE(WaitFor([&] { return !Exists(path); }, 30)) << path;
    }
}

// Piece hashes against Python's hashlib.sha1 of the same bytes (three pieces
// of 16 KiB, the last short): read back from disk when the torrent is made,
// and hashed on the way in when the pieces are written. A wrong piece fails
// and the right one written after it passes.
TEST_F(DiskBackEndTest, PieceHashesMatchHashlib)
{
    const char* const hashlib[] = {"f1bcebd731d767d51251a6ce6d93dadcd009db41",
                                   "5cae3faa7468a8b379612e277a9f151238ecbc87",
                                   "69ff0f88c89c454a31a062e43651e6450aa10a07"};
    const auto info = MakeTorrent({40000});
    ASSERT_EQ(info->num_pieces(), 3);
    for (lt::piece_index_t piece : info->piece_range())
        EXPECT_EQ((std::ostringstream() << info->hash_for_piece(piece)).str(), hashlib[static_cast<int>(piece)]);

    lt::torrent_handle leech = Leech(info);
    ASSERT_TRUE(WaitFor([&] { return leech.status().state == lt::torrent_status::downloading; }));
    auto pieceBytes = [&](lt::piece_index_t piece) {
        std::vector<char> bytes(static_cast<size_t>(info->piece_size(piece)));
        for (size_t b = 0; b < bytes.size(); ++b)
            bytes[b] = ContentByte(static_cast<long long>(static_cast<int>(piece)) * kPieceLength +
                                   static_cast<long long>(b));
        return bytes;
    };

    std::vector<char> wrong = pieceBytes(lt::piece_index_t{1});
    wrong[5000] ^= 1;
    leech.add_piece(lt::piece_index_t{1}, wrong.data());
    EXPECT_TRUE(WaitForAlert<lt::hash_failed_alert>(
        *leecher, [](const lt::hash_failed_alert& a) { return a.piece_index == lt::piece_index_t{1}; }));
    EXPECT_FALSE(leech.have_piece(lt::piece_index_t{1}));

    for (lt::piece_index_t piece : info->piece_range()) {
        const std::vector<char> bytes = pieceBytes(piece);
        leech.add_piece(piece, bytes.data(), lt::torrent_handle::overwrite_existing);
    }
    ASSERT_TRUE(WaitFor([&] { return leech.status().is_seeding; }));

    // Read back from disk, the same hashes pass.
    leech.force_recheck();
    ASSERT_TRUE(WaitFor([&] {
        const lt::torrent_status s = leech.status();
        return s.state == lt::torrent_status::seeding && s.num_pieces == 3;
    }));
}

// Runs handlers of `ios` until `done` (at most 30 s): the back end's handlers
// come from its disk thread.
void RunUntil(lt::io_context& ios, const std::function<bool()>& done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done() && std::chrono::steady_clock::now() < deadline)
        ios.run_one_for(std::chrono::milliseconds(100));
}

// The back end alone, on an io_context of the test: every handler runs after
// the call that queued it returned, once, and in the order of the calls, also
// when blocks of two pieces, hashes and reads are interleaved (handlers are
// run in batches); each hash is that of the bytes written, each read gives
// them back.
TEST(DiskBackEndOrderTest, HandlersRunOnceInTheOrderOfTheirCalls)
{
    constexpr int kBlock = 16 * 1024;
    constexpr int kPiece = 4 * kBlock;
    const std::string folder = MakeTestFolder("disk-order");
    lt::file_storage files;
    files.add_file("o\\a.bin", 2 * kPiece);
    files.set_piece_length(kPiece);
    files.set_num_pieces(2);
    const lt::aux::vector<lt::download_priority_t, lt::file_index_t> priorities;
    lt::io_context ios;
    lt::settings_pack settings;
    lt::counters counters;
    std::unique_ptr<lt::disk_interface> disk = lt::posix_disk_io_constructor(ios, settings, counters);
    lt::storage_holder storage = disk->new_torrent(
        lt::storage_params(files, nullptr, folder, lt::storage_mode_sparse, priorities, lt::sha1_hash()), nullptr);

    std::vector<char> content(2 * kPiece);
    for (size_t b = 0; b < content.size(); ++b)
        content[b] = ContentByte(static_cast<long long>(b));
    std::vector<std::string> calls;
    std::vector<std::string> done;
    auto write = [&](int piece, int block) {
        const std::string name = "write " + std::to_string(piece) + "." + std::to_string(block);
        calls.push_back(name);
        disk->async_write(storage, lt::peer_request{lt::piece_index_t{piece}, block * kBlock, kBlock},
                          content.data() + piece * kPiece + block * kBlock, nullptr,
                          [&, name](const lt::storage_error& error) {
                              EXPECT_FALSE(error.ec) << name << ": " << error.ec.message();
                              done.push_back(name);
                          });
    };
    auto hash = [&](int piece) {
        const std::string name = "hash " + std::to_string(piece);
        calls.push_back(name);
        const lt::sha1_hash expected =
            lt::hasher(lt::span<const char>(content.data() + piece * kPiece, kPiece)).final();
        disk->async_hash(storage, lt::piece_index_t{piece}, {}, lt::disk_interface::v1_hash,
                         [&, name, expected](lt::piece_index_t, const lt::sha1_hash& h, const lt::storage_error& error) {
                             EXPECT_FALSE(error.ec) << name;
                             EXPECT_EQ(h, expected) << name;
                             done.push_back(name);
                         });
    };
    auto read = [&](int piece, int block) {
        const std::string name = "read " + std::to_string(piece) + "." + std::to_string(block);
        calls.push_back(name);
        disk->async_read(storage, lt::peer_request{lt::piece_index_t{piece}, block * kBlock, kBlock},
                         [&, name, piece, block](lt::disk_buffer_holder buffer, const lt::storage_error& error) {
                             EXPECT_FALSE(error.ec) << name;
                             ASSERT_EQ(buffer.size(), kBlock) << name;
                             EXPECT_TRUE(std::equal(buffer.data(), buffer.data() + kBlock,
                                                    content.data() + piece * kPiece + block * kBlock))
                                 << name;
                             done.push_back(name);
                         });
    };

    // Piece 0 in order (hashed on the way in), piece 1 out of order (read
    // back to be hashed), reads of both between the hashes.
    for (int block = 0; block < 4; ++block) {
        write(0, block);
        write(1, 3 - block);
    }
    EXPECT_TRUE(done.empty()); // nothing runs inside the calls
    hash(0);
    read(0, 2);
    hash(1);
    read(1, 0);
    disk->submit_jobs();
    RunUntil(ios, [&] { return done.size() >= calls.size(); });
    EXPECT_EQ(done, calls);

    // A second round after the first has drained still runs.
    calls.clear();
    done.clear();
    read(1, 3);
    write(0, 1);
    hash(0);
    disk->submit_jobs();
    RunUntil(ios, [&] { return done.size() >= calls.size(); });
    EXPECT_EQ(done, calls);

    storage.reset();
    disk->abort(true);
}


// One back end of the test's own and one torrent: of one file, "q\a.bin",
// unless its files are given.
struct LoneBackEnd {
    static constexpr int kBlock = 16 * 1024;
    static constexpr int kPiece = 4 * kBlock;

    // A file of `pieces` pieces of four blocks, and the bytes to write.
    LoneBackEnd(const char* folderName, int pieces) : LoneBackEnd(folderName, std::int64_t{pieces} * kPiece, kPiece)
    {
        content.resize(static_cast<size_t>(pieces) * kPiece);
        for (size_t b = 0; b < content.size(); ++b)
            content[b] = ContentByte(static_cast<long long>(b));
    }

    // A file of `fileBytes` bytes in pieces of `pieceLength`, no bytes to write.
    LoneBackEnd(const char* folderName, std::int64_t fileBytes, int pieceLength)
        : LoneBackEnd(folderName, OneFile(fileBytes, pieceLength))
    {
    }

    // A torrent of `layout`'s files, no bytes to write.
    LoneBackEnd(const char* folderName, const lt::file_storage& layout) : files(layout)
    {
        folder = MakeTestFolder(folderName);
        disk = lt::posix_disk_io_constructor(ios, settings, counters);
        storage = disk->new_torrent(
            lt::storage_params(files, nullptr, folder, lt::storage_mode_sparse, priorities, lt::sha1_hash()), nullptr);
    }

    // Queues the write of block `block` (counted from the start of the file).
    void Write(int block, std::function<void(const lt::storage_error&)> h)
    {
        disk->async_write(storage, lt::peer_request{lt::piece_index_t{block / 4}, (block % 4) * kBlock, kBlock},
                          content.data() + static_cast<size_t>(block) * kBlock, nullptr, std::move(h));
    }

    // Writes `bytes` at `offset` of the file (inside one piece) and runs the
    // io_context until the handler ran: its error.
    lt::storage_error WriteAt(std::int64_t offset, const std::string& bytes)
    {
        lt::storage_error result;
        bool done = false;
        disk->async_write(storage, Request(offset, static_cast<int>(bytes.size())), bytes.data(), nullptr,
                          [&](const lt::storage_error& error) {
                              result = error;
                              done = true;
                          });
        Run(done);
        return result;
    }

    // Reads `length` bytes at `offset` of the file (inside one piece) and
    // runs the io_context until the handler ran: the bytes, or the error.
    std::pair<std::string, lt::storage_error> ReadAt(std::int64_t offset, int length)
    {
        std::pair<std::string, lt::storage_error> result;
        bool done = false;
        disk->async_read(storage, Request(offset, length),
                         [&](lt::disk_buffer_holder buffer, const lt::storage_error& error) {
                             if (!error.ec)
                                 result.first.assign(buffer.data(), static_cast<size_t>(length));
                             result.second = error;
                             done = true;
                         });
        Run(done);
        return result;
    }

    lt::peer_request Request(std::int64_t offset, int length) const
    {
        const int pieceLength = files.piece_length();
        return lt::peer_request{lt::piece_index_t{static_cast<int>(offset / pieceLength)},
                                static_cast<int>(offset % pieceLength), length};
    }

    void Run(const bool& done)
    {
        disk->submit_jobs();
        ios.restart();
        RunUntil(ios, [&] { return done; });
    }

    std::string FileBytes() const { return ReadAll(folder + "\\q\\a.bin"); }

    static lt::file_storage OneFile(std::int64_t fileBytes, int pieceLength)
    {
        lt::file_storage layout;
        layout.add_file("q\\a.bin", fileBytes);
        layout.set_piece_length(pieceLength);
        layout.set_num_pieces(static_cast<int>((fileBytes + pieceLength - 1) / pieceLength));
        return layout;
    }

    lt::file_storage files;
    lt::aux::vector<lt::download_priority_t, lt::file_index_t> priorities;
    lt::io_context ios;
    lt::settings_pack settings;
    lt::counters counters;
    std::vector<char> content;
    std::string folder;
    std::unique_ptr<lt::disk_interface> disk;
    lt::storage_holder storage;
};

// A torrent removed while its writes are queued: they still reach its file
// and their handlers run. Jobs issued after abort() run at once, their
// handlers still from the io_context.
TEST(DiskBackEndQueueTest, RemovedTorrentsQueuedWritesAndJobsAfterAbortComplete)
{
    LoneBackEnd back("disk-removed", 2);
    int written = 0;
    for (int block = 0; block < 8; ++block)
        back.Write(block, [&](const lt::storage_error& error) {
            EXPECT_FALSE(error.ec) << error.ec.message();
            ++written;
        });
    back.storage.reset(); // remove_torrent
    back.disk->submit_jobs();
    RunUntil(back.ios, [&] { return written == 8; });
    EXPECT_EQ(written, 8);
    EXPECT_EQ(back.FileBytes(), std::string(back.content.begin(), back.content.end()));

    back.disk->abort(true);
    back.storage = back.disk->new_torrent(lt::storage_params(back.files, nullptr, back.folder,
                                                             lt::storage_mode_sparse, back.priorities, lt::sha1_hash()),
                                          nullptr);
    bool released = false;
    back.disk->async_release_files(back.storage, [&] { released = true; });
    EXPECT_FALSE(released); // not inside the call
    back.ios.restart();
    RunUntil(back.ios, [&] { return released; });
    EXPECT_TRUE(released);
}

// Writes queued, more than the back end holds at once, then a job on the
// torrent's files or the back end's end: every queued block is in the file
// before that job touches it and none comes after it (a paused or released
// torrent keeps no file open, a deleted file is not made again, a moved or
// renamed one holds all the bytes).
TEST(DiskBackEndQueueTest, JobsOnATorrentsFilesComeAfterTheWritesQueuedBeforeThem)
{
    constexpr int kPieces = 160; // 10 MiB
    enum class Then { stop, release, move, rename, remove, erase, end };
    struct Case {
        const char* name;
        Then then;
    };
    const Case cases[] = {{"paused", Then::stop},   {"files released", Then::release}, {"moved", Then::move},
                          {"renamed", Then::rename}, {"removed", Then::remove},        {"deleted", Then::erase},
                          {"ended", Then::end}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoneBackEnd back("disk-queued", kPieces);
        int written = 0;
        for (int block = 0; block < kPieces * 4; ++block)
            back.Write(block, [&](const lt::storage_error& error) {
                EXPECT_FALSE(error.ec) << error.ec.message();
                ++written;
            });
        const std::string file = back.folder + "\\q\\a.bin";
        std::string bytesAt = file;
        bool done = false;
        auto noError = [&](const lt::storage_error& error) {
            EXPECT_FALSE(error.ec) << error.ec.message();
            done = true;
        };
        switch (c.then) {
        case Then::stop:
            back.disk->async_stop_torrent(back.storage, [&] { done = true; });
            break;
        case Then::release:
            back.disk->async_release_files(back.storage, [&] { done = true; });
            break;
        case Then::move: {
            const std::string to = MakeTestFolder("disk-queued-moved");
            bytesAt = to + "\\q\\a.bin";
            back.disk->async_move_storage(back.storage, to, lt::move_flags_t::always_replace_files,
                                          [&](lt::status_t, const std::string&, const lt::storage_error& error) {
                                              noError(error);
                                          });
            break;
        }
        case Then::rename:
            bytesAt = back.folder + "\\q\\b.bin";
            back.disk->async_rename_file(back.storage, lt::file_index_t{0}, "q\\b.bin",
                                         [&](const std::string&, lt::file_index_t, const lt::storage_error& error) {
                                             noError(error);
                                         });
            break;
        case Then::remove:
            back.storage.reset();
            done = true;
            break;
        case Then::erase:
            back.disk->async_delete_files(back.storage, lt::session::delete_files, noError);
            break;
        case Then::end:
            // no handler runs
            back.storage.reset();
            back.disk.reset();
            done = true;
            written = kPieces * 4;
            break;
        }
        if (back.disk) {
            back.disk->submit_jobs();
            back.ios.restart();
            RunUntil(back.ios, [&] { return done && written == kPieces * 4; });
        }
        EXPECT_TRUE(done);
        EXPECT_EQ(written, kPieces * 4);
        if (c.then == Then::erase) {
            EXPECT_FALSE(Exists(file));
        } else {
            EXPECT_TRUE(ReadAll(bytesAt) == std::string(back.content.begin(), back.content.end()));
        }
        if (c.then == Then::stop || c.then == Then::release) {
            HANDLE h = OpenExclusively(file);
            EXPECT_NE(h, INVALID_HANDLE_VALUE) << "the file is still open";
            if (h != INVALID_HANDLE_VALUE)
                ::CloseHandle(h);
        }
        back.storage.reset();
        if (back.disk)
            back.disk->abort(true);
    }
}

// A piece across two files whose second one cannot be written (a folder has
// its name): the writes into it report their error, and the piece's check
// does not pass from the bytes that were given; written again once the file
// can be, the piece is checked from its new blocks without reading it back.
TEST(DiskBackEndQueueTest, APieceWithAFailedWriteDoesNotPassItsCheck)
{
    constexpr int kBlock = LoneBackEnd::kBlock;
    constexpr int kPiece = LoneBackEnd::kPiece;
    lt::file_storage files;
    files.add_file("q\\a.bin", 2 * kBlock);
    files.add_file("q\\b.bin", 2 * kBlock);
    files.set_piece_length(kPiece);
    files.set_num_pieces(1);
    LoneBackEnd back("disk-failed", files);
    const std::string blocker = back.folder + "\\q\\b.bin";
    ::CreateDirectoryA((back.folder + "\\q").c_str(), nullptr);
    ASSERT_TRUE(::CreateDirectoryA(blocker.c_str(), nullptr));
    std::vector<char>& content = back.content;
    content.resize(kPiece);
    for (size_t b = 0; b < content.size(); ++b)
        content[b] = ContentByte(static_cast<long long>(b));
    const lt::sha1_hash expected = lt::hasher(lt::span<const char>(content.data(), kPiece)).final();

    // Writes the piece's four blocks and checks it: the write errors by block, the check's hash and error.
    auto writeAndCheck = [&](std::vector<lt::storage_error>& writes, lt::sha1_hash& hash, lt::storage_error& check) {
        writes.assign(4, lt::storage_error());
        int written = 0;
        bool checked = false;
        for (int block = 0; block < 4; ++block)
            back.disk->async_write(back.storage, lt::peer_request{lt::piece_index_t{0}, block * kBlock, kBlock},
                                   content.data() + block * kBlock, nullptr, [&, block](const lt::storage_error& error) {
                                       writes[static_cast<size_t>(block)] = error;
                                       ++written;
                                   });
        back.disk->async_hash(back.storage, lt::piece_index_t{0}, {}, lt::disk_interface::v1_hash,
                              [&](lt::piece_index_t, const lt::sha1_hash& h, const lt::storage_error& error) {
                                  hash = h;
                                  check = error;
                                  checked = true;
                              });
        back.disk->submit_jobs();
        back.ios.restart();
        RunUntil(back.ios, [&] { return written == 4 && checked; });
        ASSERT_EQ(written, 4);
        ASSERT_TRUE(checked);
    };

    std::vector<lt::storage_error> writes;
    lt::sha1_hash hash;
    lt::storage_error check;
    ASSERT_NO_FATAL_FAILURE(writeAndCheck(writes, hash, check));
    for (int block = 0; block < 4; ++block) {
        SCOPED_TRACE(block);
        if (block < 2) {
            EXPECT_FALSE(writes[static_cast<size_t>(block)].ec) << writes[static_cast<size_t>(block)].ec.message();
        } else {
            EXPECT_TRUE(writes[static_cast<size_t>(block)].ec);
            EXPECT_EQ(writes[static_cast<size_t>(block)].file(), lt::file_index_t{1});
        }
    }
    EXPECT_TRUE(check.ec || hash != expected) << "the piece passed without its last two blocks on disk";

    ASSERT_TRUE(::RemoveDirectoryA(blocker.c_str()));
    const std::int64_t readBack = back.counters[lt::counters::num_read_back];
    ASSERT_NO_FATAL_FAILURE(writeAndCheck(writes, hash, check));
    for (const lt::storage_error& error : writes)
        EXPECT_FALSE(error.ec) << error.ec.message();
    EXPECT_FALSE(check.ec) << check.ec.message();
    EXPECT_EQ(hash, expected);
    EXPECT_EQ(back.counters[lt::counters::num_read_back], readBack);
    EXPECT_EQ(ReadAll(blocker), std::string(content.begin() + 2 * kBlock, content.end()));

    back.storage.reset();
    back.disk->abort(true);
}

// Jobs issued from the handlers of earlier ones, as peers issue them, each
// followed by a posted submit_jobs() as the session does: every handler runs
// once and in order, whatever the mix of writes and reads.
TEST(DiskBackEndQueueTest, JobsIssuedFromHandlersComplete)
{
    struct Case {
        const char* name;
        const char* jobs; // 'w' writes the next block, 'r' reads block 0
    };
    const Case cases[] = {{"writes", "wwww"},
                          {"reads after a write", "wrr"},
                          {"a write after a read", "wrw"},
                          {"alternating", "wrwrwr"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoneBackEnd back("disk-chain", 2);
        const std::string jobs = c.jobs;
        std::string done;
        std::function<void(size_t)> issue = [&](size_t i) {
            if (i == jobs.size())
                return;
            auto next = [&, i] {
                done += jobs[i];
                issue(i + 1);
            };
            if (jobs[i] == 'w') {
                back.Write(static_cast<int>(i), [next](const lt::storage_error& error) {
                    EXPECT_FALSE(error.ec) << error.ec.message();
                    next();
                });
            } else {
                back.disk->async_read(back.storage, back.Request(0, LoneBackEnd::kBlock),
                                      [next](lt::disk_buffer_holder, const lt::storage_error& error) {
                                          EXPECT_FALSE(error.ec) << error.ec.message();
                                          next();
                                      });
            }
            boost::asio::post(back.ios, [&] { back.disk->submit_jobs(); });
        };
        issue(0);
        RunUntil(back.ios, [&] { return done.size() >= jobs.size(); });
        EXPECT_EQ(done, jobs);
        back.storage.reset();
        back.disk->abort(true);
    }
}

// Queues the v1 check of `piece` of `back`; the handler stores the hash it
// was given into `hashes[piece]` and the piece into `order`.
void QueueHash(LoneBackEnd& back, int piece, std::vector<lt::sha1_hash>& hashes, std::vector<int>& order)
{
    back.disk->async_hash(back.storage, lt::piece_index_t{piece}, {}, lt::disk_interface::v1_hash,
                          [&hashes, &order, piece](lt::piece_index_t p, const lt::sha1_hash& h,
                                                   const lt::storage_error& error) {
                              EXPECT_FALSE(error.ec) << piece << ": " << error.ec.message();
                              EXPECT_EQ(static_cast<int>(p), piece);
                              hashes[static_cast<size_t>(piece)] = h;
                              order.push_back(piece);
                          });
}

lt::sha1_hash HashOf(const LoneBackEnd& back, int piece)
{
    return lt::hasher(lt::span<const char>(back.content.data() + static_cast<size_t>(piece) * LoneBackEnd::kPiece,
                                           LoneBackEnd::kPiece))
        .final();
}

// Writes the first piece's four blocks from the content and checks it: its
// hash is that of the content.
void WriteAndCheckFirstPiece(LoneBackEnd& back, std::vector<lt::sha1_hash>& hashes)
{
    std::vector<int> order;
    for (int block = 0; block < 4; ++block)
        back.Write(block, [](const lt::storage_error& error) { EXPECT_FALSE(error.ec); });
    QueueHash(back, 0, hashes, order);
    back.disk->submit_jobs();
    back.ios.restart();
    RunUntil(back.ios, [&] { return order.size() == 1; });
    ASSERT_EQ(order.size(), 1u);
    EXPECT_EQ(hashes[0], HashOf(back, 0));
}

// Pieces written whole are hashed on the way in, on a thread of the back
// end's own, none read back: more of them than its queue holds, written one
// after another or interleaved, their blocks in order or not, their checks
// asked in any order, each gets its own hash, and the handlers run in the
// order of the calls.
TEST(DiskBackEndHashTest, PiecesHashedOnTheWayInGetTheirOwnHashesInTheOrderOfTheirChecks)
{
    constexpr int kPieces = 160; // 10 MiB
    struct Case {
        const char* name;
        bool interleaved;
        const char* blocks; // the order of each piece's four blocks
        int step;           // the checks go 0, step, 2 * step, ... modulo kPieces
    };
    const Case cases[] = {{"one after another, checks in order", false, "0123", 1},
                          {"interleaved, checks in order", true, "0123", 1},
                          {"interleaved, checks scattered", true, "0123", 37},
                          {"one after another, checks backwards", false, "0123", kPieces - 1},
                          {"blocks backwards", false, "3210", 1},
                          {"blocks in pairs swapped, interleaved, checks scattered", true, "1032", 37},
                          {"the first block last", true, "1230", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoneBackEnd back("disk-hash-order", kPieces);
        int written = 0;
        auto write = [&](int piece, int block) {
            back.Write(piece * 4 + block, [&](const lt::storage_error& error) {
                EXPECT_FALSE(error.ec) << error.ec.message();
                ++written;
            });
        };
        if (c.interleaved) {
            for (int i = 0; i < 4; ++i)
                for (int piece = 0; piece < kPieces; ++piece)
                    write(piece, c.blocks[i] - '0');
        } else {
            for (int piece = 0; piece < kPieces; ++piece)
                for (int i = 0; i < 4; ++i)
                    write(piece, c.blocks[i] - '0');
        }
        std::vector<lt::sha1_hash> hashes(kPieces);
        std::vector<int> order;
        std::vector<int> asked;
        for (int i = 0; i < kPieces; ++i) {
            asked.push_back(i * c.step % kPieces);
            QueueHash(back, asked.back(), hashes, order);
        }
        back.disk->submit_jobs();
        RunUntil(back.ios, [&] { return static_cast<int>(order.size()) == kPieces; });
        EXPECT_EQ(written, kPieces * 4);
        EXPECT_EQ(order, asked);
        for (int piece = 0; piece < kPieces; ++piece)
            EXPECT_EQ(hashes[static_cast<size_t>(piece)], HashOf(back, piece)) << piece;
        EXPECT_EQ(back.counters[lt::counters::num_read_back], 0);
        back.storage.reset();
        back.disk->abort(true);
    }
}

// A piece written with a wrong byte fails its check; written again (after
// its blocks were cleared, or over them at once, or over its first two
// blocks before its check, which begins it anew) its check gives the hash of
// the new bytes without reading the piece back; only a later block written
// again before the check sends the piece to be read back.
TEST(DiskBackEndHashTest, APieceWrittenAgainIsHashedFromItsNewBytes)
{
    struct Case {
        const char* name;
        bool clear;         // async_clear_piece between the two writes
        const char* wrong;  // the blocks of the wrong bytes written before the right ones
        int readBack;       // blocks read back for the check
    };
    const Case cases[] = {{"cleared after a failed check", true, "0123", 0},
                          {"written over after a failed check", false, "0123", 0},
                          {"two blocks written twice", false, "01", 0},
                          {"the second block written twice", false, "1", 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoneBackEnd back("disk-hash-again", 1);
        const std::vector<char> right = back.content;
        back.content[LoneBackEnd::kBlock + 5000] ^= 1;
        std::vector<lt::sha1_hash> hashes(1);
        std::vector<int> order;
        const bool whole = std::string(c.wrong) == "0123";
        for (const char* block = c.wrong; *block; ++block)
            back.Write(*block - '0', [](const lt::storage_error& error) { EXPECT_FALSE(error.ec); });
        if (whole) {
            QueueHash(back, 0, hashes, order);
            back.disk->submit_jobs();
            RunUntil(back.ios, [&] { return order.size() == 1; });
            ASSERT_EQ(order.size(), 1u);
            EXPECT_EQ(hashes[0], HashOf(back, 0)); // the wrong bytes' hash
            EXPECT_NE(hashes[0], lt::hasher(lt::span<const char>(right.data(), LoneBackEnd::kPiece)).final());
        }
        if (c.clear) {
            bool cleared = false;
            back.disk->async_clear_piece(back.storage, lt::piece_index_t{0}, [&](lt::piece_index_t) { cleared = true; });
            back.Run(cleared);
        }
        back.content = right;
        ASSERT_NO_FATAL_FAILURE(WriteAndCheckFirstPiece(back, hashes));
        EXPECT_EQ(hashes[0], lt::hasher(lt::span<const char>(right.data(), LoneBackEnd::kPiece)).final());
        EXPECT_EQ(back.counters[lt::counters::num_read_back], c.readBack);
        back.storage.reset();
        back.disk->abort(true);
    }
}

// Checks asked just before a torrent is paused or removed, or before the
// back end is aborted, still get their hashes, their handlers before the
// pause's; a torrent that takes a removed one's place gets hashes of its
// own bytes. A back end ended with checks outstanding ends without running
// their handlers.
TEST(DiskBackEndHashTest, ChecksOutstandingAtAPauseARemovalOrTheEndComplete)
{
    constexpr int kPieces = 8;
    enum class Then { pause, remove, abort, end };
    struct Case {
        const char* name;
        Then then;
    };
    const Case cases[] = {{"paused", Then::pause}, {"removed", Then::remove}, {"aborted", Then::abort},
                          {"ended", Then::end}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoneBackEnd back("disk-hash-pending", kPieces);
        for (int block = 0; block < kPieces * 4; ++block)
            back.Write(block, [](const lt::storage_error& error) { EXPECT_FALSE(error.ec); });
        std::vector<lt::sha1_hash> hashes(kPieces);
        std::vector<int> order;
        for (int piece = 0; piece < kPieces; ++piece)
            QueueHash(back, piece, hashes, order);
        bool stopped = false;
        switch (c.then) {
        case Then::pause:
            back.disk->async_stop_torrent(back.storage, [&] {
                EXPECT_EQ(static_cast<int>(order.size()), kPieces);
                stopped = true;
            });
            break;
        case Then::remove:
            back.storage.reset();
            break;
        case Then::abort:
            back.disk->abort(true);
            break;
        case Then::end:
            back.storage.reset();
            back.disk.reset();
            EXPECT_TRUE(order.empty());
            continue;
        }
        back.disk->submit_jobs();
        RunUntil(back.ios, [&] { return static_cast<int>(order.size()) == kPieces; });
        ASSERT_EQ(static_cast<int>(order.size()), kPieces);
        for (int piece = 0; piece < kPieces; ++piece)
            EXPECT_EQ(hashes[static_cast<size_t>(piece)], HashOf(back, piece)) << piece;
        if (c.then == Then::pause) {
            RunUntil(back.ios, [&] { return stopped; });
            EXPECT_TRUE(stopped);
        }
        if (c.then == Then::remove) {
            // The same slot, other bytes.
            back.storage = back.disk->new_torrent(lt::storage_params(back.files, nullptr, back.folder,
                                                                     lt::storage_mode_sparse, back.priorities,
                                                                     lt::sha1_hash()),
                                                  nullptr);
            for (char& b : back.content)
                b = static_cast<char>(~b);
            WriteAndCheckFirstPiece(back, hashes);
        }
        back.storage.reset();
        back.disk->abort(true);
    }
}

// A file another program cut short: a block across its end or past it is an
// error of that file, not a block read; the blocks before it read whole, also
// after those errors.
TEST(DiskBackEndShortFileTest, BlocksPastTheEndOfAShortFileAreErrors)
{
    constexpr int kBlock = LoneBackEnd::kBlock;
    LoneBackEnd back("disk-short", std::int64_t{4} * kBlock, 4 * kBlock);
    std::string onDisk(static_cast<size_t>(2 * kBlock + kBlock / 2), '\0');
    for (size_t b = 0; b < onDisk.size(); ++b)
        onDisk[b] = ContentByte(static_cast<long long>(b));
    ::CreateDirectoryA((back.folder + "\\q").c_str(), nullptr);
    std::ofstream(back.folder + "\\q\\a.bin", std::ios::binary) << onDisk;

    struct Case {
        const char* name;
        int block;
        bool whole;
    };
    const Case cases[] = {{"the first block", 0, true},
                          {"the block ending a block before the end", 1, true},
                          {"the block across the end", 2, false},
                          {"a block past the end", 3, false},
                          {"the first block again", 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [bytes, error] = back.ReadAt(std::int64_t{c.block} * kBlock, kBlock);
        if (c.whole) {
            EXPECT_FALSE(error.ec) << error.ec.message();
            EXPECT_EQ(bytes, onDisk.substr(static_cast<size_t>(c.block) * kBlock, kBlock));
        } else {
            EXPECT_EQ(error.ec, lt::error_code(lt::errors::file_too_short, lt::libtorrent_category()))
                << error.ec.message();
            EXPECT_EQ(error.file(), lt::file_index_t{0});
            EXPECT_EQ(error.operation, lt::operation_t::file_read);
        }
    }
}

// Offsets past 4 GiB reach their own bytes: a block written at 4 GiB + 64 KiB
// of a sparse file reads back, and the bytes at 64 KiB are untouched.
TEST(DiskBackEndLargeFileTest, OffsetsPastFourGiBReachTheirOwnBytes)
{
    constexpr std::int64_t kHigh = (std::int64_t{1} << 32) + 64 * 1024;
    LoneBackEnd back("disk-large", std::int64_t{5} << 30, 1 << 20);
    std::string block(LoneBackEnd::kBlock, '\0');
    for (size_t b = 0; b < block.size(); ++b)
        block[b] = ContentByte(static_cast<long long>(b) + 1);

    const lt::storage_error written = back.WriteAt(kHigh, block);
    ASSERT_FALSE(written.ec) << written.ec.message();
    const auto [high, readError] = back.ReadAt(kHigh, LoneBackEnd::kBlock);
    EXPECT_FALSE(readError.ec) << readError.ec.message();
    EXPECT_EQ(high, block);
    const auto [low, lowError] = back.ReadAt(kHigh & 0xffffffff, LoneBackEnd::kBlock);
    EXPECT_FALSE(lowError.ec) << lowError.ec.message();
    EXPECT_EQ(low, std::string(LoneBackEnd::kBlock, '\0'));

    back.storage.reset();
    back.disk->abort(true);
    WIN32_FILE_ATTRIBUTE_DATA data{};
    ASSERT_TRUE(::GetFileAttributesExA((back.folder + "\\q\\a.bin").c_str(), GetFileExInfoStandard, &data));
    EXPECT_EQ((std::int64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow, kHigh + LoneBackEnd::kBlock);
    ::DeleteFileA((back.folder + "\\q\\a.bin").c_str());
}

} // namespace
