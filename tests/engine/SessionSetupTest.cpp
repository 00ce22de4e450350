/*
 * Checks how stored options become a libtorrent session: the network switches and the listen port
 * are read from the settings, put into a settings pack and used to create the session. The cases
 * write the options they need first and leave them behind, so each has to set what it depends on
 * and not rely on an earlier one. The last case connects two local sessions to see which kind of
 * socket the pack leads to.
 */
#include <gtest/gtest.h>

#include <libtorrent/alert_types.hpp>
#include <libtorrent/session.hpp>

#include "HermeticSession.h"
#include "TestTorrent.h"
#include "core/RegistrySettings.h"
#include "engine/SessionSetup.h"

namespace {

void SetFeatures(bool on)
{
    for (const wchar_t* name : {L"EnableDHT", L"EnableLSD", L"EnableUPnP", L"EnableNAT-PMP"})
        GetSettings()->SetBool(L"Options", name, on);
}

TEST(SessionSetupTest, MissingFeaturesAreOnAndWrittenBack)
{
    for (const wchar_t* name : {L"EnableDHT", L"EnableLSD", L"EnableUPnP", L"EnableNAT-PMP"}) {
        HKEY key;
        // The values are deleted in the registry itself, because a missing value must be told
        // apart from one stored as false. If the key cannot be opened, this step is passed over.
        if (::RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\CorvaneWorks\\Corvane\\Options", 0, KEY_SET_VALUE, &key) ==
            ERROR_SUCCESS) {
            ::RegDeleteValueW(key, name);
            ::RegCloseKey(key);
        }
    }
    const NetworkFeatures features = ReadNetworkFeatures();
    EXPECT_TRUE(features.dht && features.lsd && features.upnp && features.natpmp);
    bool stored = false;
    // `stored` starts as false, so only a value that was really written back as true passes both
    // checks.
    EXPECT_EQ(GetSettings()->GetBool(L"Options", L"EnableUPnP", &stored), S_OK);
    EXPECT_TRUE(stored);

    SetFeatures(false);
    const NetworkFeatures off = ReadNetworkFeatures();
    EXPECT_FALSE(off.dht || off.lsd || off.upnp || off.natpmp);
}

TEST(SessionSetupTest, FeaturesTurnedOffAreNeverInTheSettings)
{
    NetworkFeatures off;
    off.dht = off.lsd = off.upnp = off.natpmp = false;
    const lt::settings_pack pack = BuildSessionSettings(51413, off);
    EXPECT_FALSE(pack.get_bool(lt::settings_pack::enable_dht));
    EXPECT_FALSE(pack.get_bool(lt::settings_pack::enable_lsd));
    EXPECT_FALSE(pack.get_bool(lt::settings_pack::enable_upnp));
    EXPECT_FALSE(pack.get_bool(lt::settings_pack::enable_natpmp));
    EXPECT_EQ(pack.get_str(lt::settings_pack::dht_bootstrap_nodes), "");
    // The port appears twice, once for all IPv4 addresses and once for all IPv6 ones.
    EXPECT_EQ(pack.get_str(lt::settings_pack::listen_interfaces), "0.0.0.0:51413,[::]:51413");
    EXPECT_EQ(pack.get_str(lt::settings_pack::peer_fingerprint), "-LT2080-");
    EXPECT_EQ(pack.get_str(lt::settings_pack::user_agent), "Corvane/2.0.120 libtorrent/2.0.8");
    EXPECT_EQ(pack.get_int(lt::settings_pack::alert_queue_size), 10000);

    const lt::settings_pack on = BuildSessionSettings(51413, NetworkFeatures());
    EXPECT_TRUE(on.get_bool(lt::settings_pack::enable_dht));
    EXPECT_NE(on.get_str(lt::settings_pack::dht_bootstrap_nodes), "");
}

TEST(SessionSetupTest, RandomPortStaysInItsRange)
{
    // Both start outside the range on the wrong side, so the first port drawn replaces them.
    int low = 70000, high = 0;
    for (int i = 0; i < 2000; ++i) {
        const int port = RandomListenPort();
        low = std::min(low, port);
        high = std::max(high, port);
    }
    EXPECT_GE(low, 10001);
    EXPECT_LE(high, 65534);
    // With even draws about 18 percent of the ports lie below 20000 and 19 percent above 55000.
    // That 2000 draws miss either end is practically impossible, so a failure means a narrower
    // range.
    EXPECT_LT(low, 20000);
    EXPECT_GT(high, 55000);
}

TEST(SessionSetupTest, StoredPortUnlessRandomized)
{
    GetSettings()->SetBool(L"Options", L"RandomizePort", false);
    GetSettings()->SetDword(L"Options", L"ListeningPort", 0x10000 + 40000); // only the low 16 bits count
    EXPECT_EQ(ReadListenPort(), 40000);
    GetSettings()->SetBool(L"Options", L"RandomizePort", true);
    const uint16_t port = ReadListenPort();
    EXPECT_GE(port, 10001);
    EXPECT_LE(port, 65534);
}

TEST(SessionSetupTest, CreatedSessionStoresItsPort)
{
    SetFeatures(false);
    GetSettings()->SetBool(L"Options", L"RandomizePort", false);
    GetSettings()->SetDword(L"Options", L"ListeningPort", 0); // any free port
    auto session = CreateSession();
    ASSERT_NE(session, nullptr);
    EXPECT_FALSE(session->get_settings().get_bool(lt::settings_pack::enable_dht));
    EXPECT_FALSE(session->get_settings().get_bool(lt::settings_pack::enable_upnp));
    DWORD stored = 0;
    EXPECT_EQ(GetSettings()->GetDword(L"Options", L"ListeningPort", &stored), S_OK);
    // With port 0 the system picks the number, so it can only be compared with what the session
    // itself reports.
    EXPECT_EQ(stored, session->listen_port());
    EXPECT_NE(stored, 0u);
}

// A peer is first tried over TCP: over uTP, a peer that does not speak it is
// reached only after the library's uTP connect time-out.
TEST(SessionSetupTest, PeersAreConnectedOverTcp)
{
    const std::string seedFolder = MakeTestFolder("tcp-seed");
    const auto info = LoadTestTorrent(MakeTestTorrent(seedFolder, "payload.bin", 256 * 1024));
    auto seeder = MakeHermeticSession(HermeticSettings());
    AddSeedingTorrent(*seeder, info, seedFolder);

    NetworkFeatures off;
    off.dht = off.lsd = off.upnp = off.natpmp = false;
    lt::settings_pack pack = BuildSessionSettings(0, off);
    // Replaces the listen addresses made from port 0, so the session listens on this machine only.
    pack.set_str(lt::settings_pack::listen_interfaces, "127.0.0.1:0");
    // Connection alerts are posted only when their category is in the mask; without it the wait
    // below would run out.
    pack.set_int(lt::settings_pack::alert_mask, lt::alert_category::connect);
    auto leecher = MakeHermeticSession(pack);
    lt::add_torrent_params params;
    params.ti = info;
    params.save_path = MakeTestFolder("tcp-leech");
    // New parameters carry both flags by default. Without clearing them the torrent might not be
    // running when the peer is handed to it.
    params.flags &= ~(lt::torrent_flags::auto_managed | lt::torrent_flags::paused);
    lt::torrent_handle handle = leecher->add_torrent(params);
    handle.connect_peer({boost::asio::ip::make_address("127.0.0.1"), seeder->listen_port()});

    EXPECT_TRUE(WaitForAlert<lt::peer_connect_alert>(*leecher, [&](const lt::peer_connect_alert& a) {
        // Incoming connections are passed over, as their socket type is the other side's choice.
        // The first outgoing one ends the wait, so a later fallback to another protocol plays no
        // part.
        if (a.direction != lt::peer_connect_alert::direction_t::out)
            return false;
        EXPECT_EQ(a.socket_type, lt::socket_type_t::tcp);
        return true;
    }));
}

} // namespace
