#include <gtest/gtest.h>

#include <libtorrent/session.hpp>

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
        if (::RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\CorvaneWorks\\Corvane\\Options", 0, KEY_SET_VALUE, &key) ==
            ERROR_SUCCESS) {
            ::RegDeleteValueW(key, name);
            ::RegCloseKey(key);
        }
    }
    const NetworkFeatures features = ReadNetworkFeatures();
    EXPECT_TRUE(features.dht && features.lsd && features.upnp && features.natpmp);
    bool stored = false;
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
    int low = 70000, high = 0;
    for (int i = 0; i < 2000; ++i) {
        const int port = RandomListenPort();
        low = std::min(low, port);
        high = std::max(high, port);
    }
    EXPECT_GE(low, 10001);
    EXPECT_LE(high, 65534);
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
    EXPECT_EQ(stored, session->listen_port());
    EXPECT_NE(stored, 0u);
}

} // namespace
