// The dependency chain works under Wine: a session on 127.0.0.1 loads a
// torrent it generated and recognises the data as complete.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>
#include <windows.h>

#include <libtorrent/add_torrent_params.hpp>
#include <libtorrent/alert_types.hpp>
#include <libtorrent/torrent_handle.hpp>
#include <libtorrent/torrent_info.hpp>
#include <libtorrent/torrent_status.hpp>

#include "HermeticSession.h"
#include "TestTorrent.h"

namespace {

TEST(SessionSmokeTest, LoadsAGeneratedTorrentAndSeedsIt)
{
    const std::string folder = MakeTestFolder("session");
    const std::vector<char> torrent = MakeTestTorrent(folder, "payload.bin", 300000);

    lt::error_code ec;
    // lt::from_span picks the constructor that parses bytes in memory, and with `ec` a parse error
    // is reported there instead of being thrown.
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
    // Both flags are on by default; cleared, the torrent starts checking its data without being
    // resumed.
    params.flags &= ~(lt::torrent_flags::auto_managed | lt::torrent_flags::paused);
    lt::torrent_handle handle = session->add_torrent(params, ec);
    ASSERT_FALSE(ec) << ec.message();

    bool listening = false;
    bool seeding = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Each round waits at most 200 ms for an alert and then asks for the state, so the loop ends
    // soon after the check is done, or after about 60 seconds.
    while (!seeding && std::chrono::steady_clock::now() < deadline) {
        session->wait_for_alert(std::chrono::milliseconds(200));
        std::vector<lt::alert*> alerts;
        // The pointers belong to the session and hold only until the next pop_alerts, so they are
        // read within the same round.
        session->pop_alerts(&alerts);
        for (lt::alert* a : alerts) {
            if (auto* ok = lt::alert_cast<lt::listen_succeeded_alert>(a))
                listening = listening || ok->address.is_loopback();
        }
        seeding = handle.status().is_seeding;
    }
    EXPECT_TRUE(listening);
    // Asked for again after the loop, so a failure shows the state, error and progress at the end.
    const lt::torrent_status status = handle.status();
    EXPECT_TRUE(seeding) << "state " << static_cast<int>(status.state) << ", error " << status.errc.message()
                         << ", progress " << status.progress;
    EXPECT_GT(session->listen_port(), 0);
    session->remove_torrent(handle);
}

} // namespace
