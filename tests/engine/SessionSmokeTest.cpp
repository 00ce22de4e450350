// The dependency chain works under Wine: a session on 127.0.0.1 loads a
// torrent it generated and recognises the data as complete.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>
#include <vector>
#include <windows.h>

#include <libtorrent/add_torrent_params.hpp>
#include <libtorrent/alert_types.hpp>
#include <libtorrent/bencode.hpp>
#include <libtorrent/create_torrent.hpp>
#include <libtorrent/posix_disk_io.hpp>
#include <libtorrent/torrent_handle.hpp>
#include <libtorrent/torrent_info.hpp>
#include <libtorrent/torrent_status.hpp>

#include "HermeticSession.h"

namespace {

std::string TempFolder()
{
    char temp[MAX_PATH];
    ::GetTempPathA(MAX_PATH, temp);
    std::string folder = std::string(temp) + "crv-session-" + std::to_string(::GetCurrentProcessId());
    ::CreateDirectoryA(folder.c_str(), nullptr);
    return folder;
}

std::vector<char> MakeTorrent(const std::string& folder, const std::string& name)
{
    {
        std::ofstream out(folder + "\\" + name, std::ios::binary);
        for (int i = 0; i < 300000; ++i)
            out.put(static_cast<char>(i * 7 + i / 251));
    }
    lt::file_storage files;
    lt::add_files(files, folder + "\\" + name);
    lt::create_torrent creator(files, 16 * 1024, lt::create_torrent::v1_only);
    creator.add_tracker("http://127.0.0.1:6969/announce");
    lt::error_code ec;
    lt::set_piece_hashes(creator, folder, lt::settings_pack(), lt::posix_disk_io_constructor,
                         [](lt::piece_index_t) {}, ec);
    EXPECT_FALSE(ec) << ec.message();
    std::vector<char> buffer;
    lt::bencode(std::back_inserter(buffer), creator.generate());
    return buffer;
}

TEST(SessionSmokeTest, LoadsAGeneratedTorrentAndSeedsIt)
{
    const std::string folder = TempFolder();
    const std::vector<char> torrent = MakeTorrent(folder, "payload.bin");

    lt::error_code ec;
    auto info = std::make_shared<lt::torrent_info>(lt::span<const char>(torrent.data(), torrent.size()), ec,
                                                   lt::from_span);
    ASSERT_FALSE(ec) << ec.message();
    EXPECT_TRUE(info->info_hashes().has_v1());
    EXPECT_FALSE(info->info_hashes().has_v2());
    EXPECT_EQ(info->num_files(), 1);
    EXPECT_EQ(info->total_size(), 300000);

    auto session = MakeHermeticSession();
    lt::add_torrent_params params;
    params.ti = info;
    params.save_path = folder;
    params.flags &= ~(lt::torrent_flags::auto_managed | lt::torrent_flags::paused);
    lt::torrent_handle handle = session->add_torrent(params, ec);
    ASSERT_FALSE(ec) << ec.message();

    bool listening = false;
    bool seeding = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!seeding && std::chrono::steady_clock::now() < deadline) {
        session->wait_for_alert(std::chrono::milliseconds(200));
        std::vector<lt::alert*> alerts;
        session->pop_alerts(&alerts);
        for (lt::alert* a : alerts) {
            if (auto* ok = lt::alert_cast<lt::listen_succeeded_alert>(a))
                listening = listening || ok->address.is_loopback();
        }
        seeding = handle.status().is_seeding;
    }
    EXPECT_TRUE(listening);
    const lt::torrent_status status = handle.status();
    EXPECT_TRUE(seeding) << "state " << static_cast<int>(status.state) << ", error " << status.errc.message()
                         << ", progress " << status.progress;
    EXPECT_GT(session->listen_port(), 0);
    session->remove_torrent(handle);
}

} // namespace
