/*
 * Provides the pieces for tests that need a real seeding torrent. A test makes a folder, has a
 * file and its torrent created there, parses the torrent, and adds it to a session with the same
 * folder as save path. The folder has to match, because libtorrent must find the finished data
 * there to start as a seed.
 */
#include "TestTorrent.h"

#include <chrono>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>
#include <windows.h>

#include <libtorrent/add_torrent_params.hpp>
#include <filesystem>
#include <system_error>

#include <libtorrent/bencode.hpp>
#include <libtorrent/create_torrent.hpp>
#include <libtorrent/posix_disk_io.hpp>
#include <libtorrent/torrent_status.hpp>

std::string MakeTestFolder(const std::string& tag)
{
    char temp[MAX_PATH];
    ::GetTempPathA(MAX_PATH, temp);
    // Gives each call in this process its own folder, even when the tag is the same.
    static int counter = 0;
    std::string folder =
        std::string(temp) + "crv-" + tag + "-" + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(++counter);
    // Process ids come again under Wine: a folder an earlier run left behind
    // would hand its files to this test.
    std::error_code ec;
    std::filesystem::remove_all(std::filesystem::u8path(folder), ec);
    ::CreateDirectoryA(folder.c_str(), nullptr);
    return folder;
}

std::vector<char> MakeTestTorrent(const std::string& folder, const std::string& name, int size)
{
    {
        // The inner scope closes the file, so all bytes are written before the hashes are computed
        // from it.
        std::ofstream out(folder + "\\" + name, std::ios::binary);
        // With i * 7 alone the bytes repeat every 256, and all full 16 KiB pieces would be equal.
        // The second term shifts them: byte 0 is 0, but byte 16384 is 0 + 65 = 65.
        for (int i = 0; i < size; ++i)
            out.put(static_cast<char>(i * 7 + i / 251));
    }
    lt::file_storage files;
    lt::add_files(files, folder + "\\" + name);
    lt::create_torrent creator(files, 16 * 1024, lt::create_torrent::v1_only);
    creator.add_tracker("http://127.0.0.1:6969/announce");
    lt::error_code ec;
    // Takes the parent folder, since the file list already contains the file name.
    lt::set_piece_hashes(creator, folder, lt::settings_pack(), lt::posix_disk_io_constructor,
                         [](lt::piece_index_t) {}, ec);
    EXPECT_FALSE(ec) << ec.message();
    std::vector<char> buffer;
    lt::bencode(std::back_inserter(buffer), creator.generate());
    return buffer;
}

std::shared_ptr<lt::torrent_info> LoadTestTorrent(const std::vector<char>& torrent)
{
    lt::error_code ec;
    auto info = std::make_shared<lt::torrent_info>(lt::span<const char>(torrent.data(), torrent.size()), ec,
                                                   lt::from_span);
    // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value.
    EXPECT_FALSE(ec) << ec.message();
    return info;
}

lt::torrent_handle AddSeedingTorrent(lt::session& session, std::shared_ptr<lt::torrent_info> info,
                                     const std::string& savePath)
{
    lt::add_torrent_params params;
    params.ti = std::move(info);
    params.save_path = savePath;
    // Default parameters add a torrent paused and auto-managed; with both flags cleared it starts
    // at once and the session's queue does not hold it back.
    params.flags &= ~(lt::torrent_flags::auto_managed | lt::torrent_flags::paused);
    lt::error_code ec;
    lt::torrent_handle handle = session.add_torrent(params, ec);
    EXPECT_FALSE(ec) << ec.message();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Checking the existing data runs in the background, so the state is polled, for at most 60
    // seconds. The validity test comes first because status() throws on an invalid handle.
    while (handle.is_valid() && !handle.status().is_seeding && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(handle.status().is_seeding);
    return handle;
}
