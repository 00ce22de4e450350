// A torrent loaded from its resume data is marked as needing them saved again
// only when something in them changed: a seed nobody downloads from stays
// unmarked however many seconds tick (a start with a thousand of them would
// rewrite every ".fastresume" at each ten-second round), one a peer downloads
// from is marked.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <libtorrent/add_torrent_params.hpp>
#include <libtorrent/alert_types.hpp>
#include <libtorrent/read_resume_data.hpp>
#include <libtorrent/torrent_handle.hpp>
#include <libtorrent/torrent_status.hpp>
#include <libtorrent/write_resume_data.hpp>

#include "HermeticSession.h"
#include "TestTorrent.h"

namespace {

struct ResumeDataMarkCase {
    const char* name;
    bool peerDownloads;
    bool marked;
};

class ResumeDataMarkTest : public ::testing::TestWithParam<ResumeDataMarkCase> {};

// The resume data the torrent hands over now; empty params after 60 s.
lt::add_torrent_params SavedResumeData(lt::session& session, const lt::torrent_handle& handle)
{
    handle.save_resume_data();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        session.wait_for_alert(std::chrono::milliseconds(200));
        std::vector<lt::alert*> alerts;
        session.pop_alerts(&alerts);
        for (lt::alert* a : alerts) {
            if (auto* saved = lt::alert_cast<lt::save_resume_data_alert>(a))
                return saved->params;
        }
    }
    return {};
}

TEST_P(ResumeDataMarkTest, ALoadedSeedIsMarkedOnlyOnceItsDataChanged)
{
    const ResumeDataMarkCase& c = GetParam();
    const std::string folder = MakeTestFolder("resume_mark");
    std::shared_ptr<lt::torrent_info> info = LoadTestTorrent(MakeTestTorrent(folder, "payload.bin", 300000));
    ASSERT_TRUE(info);
    info->clear_trackers();
    auto seeder = MakeHermeticSession();
    lt::torrent_handle handle = AddSeedingTorrent(*seeder, info, folder);
    const lt::add_torrent_params saved = SavedResumeData(*seeder, handle);
    ASSERT_TRUE(saved.info_hashes.has_v1()) << c.name << ": no resume data";
    seeder->remove_torrent(handle);

    // Added again from the bytes a later start reads from its ".fastresume".
    const std::vector<char> bytes = lt::write_resume_data_buf(saved);
    lt::error_code ec;
    lt::add_torrent_params loaded = lt::read_resume_data(bytes, ec);
    ASSERT_FALSE(ec) << ec.message();
    loaded.ti = info;
    loaded.save_path = folder;
    loaded.flags &= ~(lt::torrent_flags::auto_managed | lt::torrent_flags::paused);
    handle = seeder->add_torrent(std::move(loaded), ec);
    ASSERT_FALSE(ec) << ec.message();
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!handle.status().is_seeding && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(handle.status().is_seeding) << c.name;
    EXPECT_FALSE(handle.status().need_save_resume) << c.name << ": marked right after loading";
    const auto loadedAt = std::chrono::steady_clock::now();

    std::unique_ptr<lt::session> leecher;
    if (c.peerDownloads) {
        leecher = MakeHermeticSession();
        const lt::torrent_handle downloading =
            leecher->add_torrent([&] {
                lt::add_torrent_params params;
                params.ti = info;
                params.save_path = MakeTestFolder("resume_mark_peer");
                params.flags &= ~(lt::torrent_flags::auto_managed | lt::torrent_flags::paused);
                return params;
            }());
        downloading.connect_peer({lt::address_v4::loopback(), seeder->listen_port()});
        deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!downloading.status().is_seeding && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_TRUE(downloading.status().is_seeding) << c.name << ": the peer did not download";
    }

    // The seed's one-second ticks run meanwhile: three seconds of them at least
    // without a peer, until the mark (or a minute) with one.
    bool marked = false;
    deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!marked && std::chrono::steady_clock::now() < deadline &&
           (c.peerDownloads || std::chrono::steady_clock::now() - loadedAt < std::chrono::seconds(3))) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        marked = handle.status().need_save_resume;
    }
    EXPECT_EQ(c.marked, marked) << c.name;
}

const ResumeDataMarkCase kResumeDataMarkCases[] = {
    {"no peer", false, false},
    {"a peer downloads", true, true},
};

INSTANTIATE_TEST_SUITE_P(Seeds, ResumeDataMarkTest, ::testing::ValuesIn(kResumeDataMarkCases),
                         [](const ::testing::TestParamInfo<ResumeDataMarkCase>& info) {
                             return info.param.peerDownloads ? std::string("PeerDownloads") : std::string("NoPeer");
                         });

} // namespace
