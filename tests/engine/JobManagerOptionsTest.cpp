// What the options dialog applies to the running session: a new listening
// port that a peer can connect to (and that is stored as the port actually
// used), the four network features reaching the session's settings and the
// registry, the DHT's real result, and the options command's one-at-a-time rule.
#include <gtest/gtest.h>

#include <winsock2.h>
#include <ws2tcpip.h>

#include <libtorrent/session.hpp>

#include "core/RegistrySettings.h"
#include "engine/JobManager.h"
#include "engine/SessionSetup.h"
#include "resources/resource.h"
#include "FakeJobManagerUi.h"
#include "HermeticSession.h"
#include "PumpMessages.h"
#include "../platform/LoopbackSockets.h"

namespace {

// Applies listening port, network feature and DHT changes to a running manager, then reads the
// outcome back from the session, from the registry and, for ports, by connecting over loopback.
// The fixture starts Winsock and replaces the DHT routers before it creates the manager, and
// undoes this in reverse order. One test runs without a session to show that the choices are
// stored regardless. The options command is checked by posting it again from inside the fake
// dialog.
DWORD StoredPort()
{
    DWORD port = 0;
    GetSettings()->GetDword(L"Options", L"ListeningPort", &port);
    return port;
}

// The expectation on S_OK makes a value that was not written fail the test; otherwise it would
// pass for a stored false.
bool StoredFlag(const wchar_t* name)
{
    bool value = false;
    EXPECT_EQ(GetSettings()->GetBool(L"Options", name, &value), S_OK) << "written";
    return value;
}

class JobManagerOptionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        WSADATA data;
        ::WSAStartup(MAKEWORD(2, 2), &data);
        // Set before the manager exists, so its session does not start with other routers; the old
        // value is kept for TearDown.
        previousRouters = SetDhtRouters(""); // nothing outside 127.0.0.1
        manager = new CJobManager([] { return MakeHermeticSession(); });
        ASSERT_NE(manager->GetSession(), nullptr);
    }
    void TearDown() override
    {
        // The manager goes first: its session may still use sockets and the routers until it has
        // ended, so both are given back afterwards.
        manager->Shutdown();
        DeleteJobManager();
        SetDhtRouters(previousRouters);
        ::WSACleanup();
    }
    FakeJobManagerUi ui;
    CJobManager* manager = nullptr;
    std::string previousRouters;
};

TEST_F(JobManagerOptionsTest, NewPortIsListenedOnAndStored)
{
    const uint16_t before = manager->GetSession()->listen_port();
    ASSERT_NE(before, 0);
    uint16_t port = FreeLoopbackPort();
    // With equal ports the checks below would hold even if nothing had been applied.
    ASSERT_NE(port, before);
    // The return value is the port really listened on, which matters most for port 0 further down.
    EXPECT_EQ(manager->ApplyListenPort(port), port);
    EXPECT_EQ(StoredPort(), port);
    EXPECT_TRUE(ConnectsToLoopback(port)) << "a peer reaches the new port";
    EXPECT_EQ(manager->GetSession()->get_settings().get_str(lt::settings_pack::listen_interfaces),
              "127.0.0.1:" + std::to_string(port))
        << "the interfaces stay as they were";

    // Port 0: the system chooses, and the chosen port is what is stored.
    const uint16_t chosen = manager->ApplyListenPort(0);
    // Storing the requested 0 would lose the port in use; the returned, stored and listening ports
    // must agree.
    EXPECT_NE(chosen, 0);
    EXPECT_EQ(StoredPort(), chosen);
    EXPECT_EQ(chosen, manager->GetSession()->listen_port());
    EXPECT_TRUE(ConnectsToLoopback(chosen));
}

TEST_F(JobManagerOptionsTest, ListenInterfacesKeepTheirAddresses)
{
    struct Case {
        std::string interfaces;
        std::string expected;
    };
    // Just the port number changes. The colons inside [::] are not taken for the port separator, a
    // trailing "s" stays behind the new number, and an empty list becomes the wildcard address of
    // both IP versions.
    const Case cases[] = {
        {"0.0.0.0:6881,[::]:6881", "0.0.0.0:51413,[::]:51413"},
        {"127.0.0.1:0", "127.0.0.1:51413"},
        {"0.0.0.0:6881s", "0.0.0.0:51413s"},
        {"", "0.0.0.0:51413,[::]:51413"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WithListenPort(c.interfaces, 51413), c.expected) << c.interfaces;
}

TEST_F(JobManagerOptionsTest, FeaturesReachTheSessionAndTheRegistry)
{
    struct Case {
        bool dht, lsd, upnp, natpmp;
    };
    // One feature at a time exposes flags that were swapped. The session carries over between
    // rows, so the second row also turns the DHT off again after the first turned it on.
    const Case cases[] = {
        {true, false, false, false}, {false, true, false, false}, {false, false, true, false},
        {false, false, false, true}, {true, true, true, true},    {false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "dht " << c.dht << " lsd " << c.lsd << " upnp " << c.upnp << " natpmp "
                                          << c.natpmp);
        // The fake keeps counting across rows, so the check compares with this starting point.
        const int refreshes = ui.refreshes;
        NetworkFeatures features;
        features.dht = c.dht;
        features.lsd = c.lsd;
        features.upnp = c.upnp;
        features.natpmp = c.natpmp;
        manager->ApplyNetworkFeatures(features);
        const lt::settings_pack settings = manager->GetSession()->get_settings();
        EXPECT_EQ(settings.get_bool(lt::settings_pack::enable_dht), c.dht);
        EXPECT_EQ(settings.get_bool(lt::settings_pack::enable_lsd), c.lsd);
        EXPECT_EQ(settings.get_bool(lt::settings_pack::enable_upnp), c.upnp);
        EXPECT_EQ(settings.get_bool(lt::settings_pack::enable_natpmp), c.natpmp);
        EXPECT_EQ(manager->GetSession()->is_dht_running(), c.dht);
        EXPECT_EQ(StoredFlag(L"EnableDHT"), c.dht) << "rewritten with whether it started";
        EXPECT_EQ(StoredFlag(L"EnableLSD"), c.lsd);
        EXPECT_EQ(StoredFlag(L"EnableUPnP"), c.upnp);
        EXPECT_EQ(StoredFlag(L"EnableNAT-PMP"), c.natpmp);
        EXPECT_EQ(ui.refreshes, refreshes + 1) << "the main window shows the DHT state";
        // Turning the DHT on must not bring back other bootstrap nodes than those SetUp chose.
        EXPECT_EQ(settings.get_str(lt::settings_pack::dht_bootstrap_nodes), "");
    }
    // Turning everything off again leaves the session hermetic.
    manager->ApplyNetworkFeatures(NetworkFeatures{false, false, false, false});
}

// A session that failed to start: OK still stores what the user chose.
TEST(JobManagerOptionsWithoutSessionTest, FeaturesAreStored)
{
    FakeJobManagerUi ui;
    // An empty pointer from the factory plays the failed start; the manager must still work and
    // shut down.
    CJobManager* manager = new CJobManager([] { return std::unique_ptr<lt::session>(); });
    ASSERT_EQ(manager->GetSession(), nullptr);
    // The two sets are opposites, so a value left from the first round cannot satisfy the second.
    for (const NetworkFeatures& features : {NetworkFeatures{true, false, true, false}, NetworkFeatures{false, true, false, true}}) {
        manager->ApplyNetworkFeatures(features);
        EXPECT_EQ(StoredFlag(L"EnableDHT"), features.dht);
        EXPECT_EQ(StoredFlag(L"EnableLSD"), features.lsd);
        EXPECT_EQ(StoredFlag(L"EnableUPnP"), features.upnp);
        EXPECT_EQ(StoredFlag(L"EnableNAT-PMP"), features.natpmp);
    }
    manager->Shutdown();
    DeleteJobManager();
}

TEST_F(JobManagerOptionsTest, StartDhtReportsWhetherItRuns)
{
    EXPECT_TRUE(manager->StartDht());
    EXPECT_TRUE(manager->GetSession()->is_dht_running());
    manager->StopDht();
    EXPECT_FALSE(manager->GetSession()->is_dht_running());
    // One refresh for the start and one for the stop.
    EXPECT_EQ(ui.refreshes, 2);
}

TEST_F(JobManagerOptionsTest, OptionsCommandOpensOneDialogAtATime)
{
    int inner = 0;
    // Runs inside the first dialog. The nested pump delivers the second command while that dialog
    // is still open; the counter keeps the later, permitted dialog from posting yet another.
    ui.onOptions = [&] {
        // A second request while the dialog runs (the tray menu again).
        if (++inner == 1) {
            manager->PostCommand(ID_TOOLS_OPTIONS);
            PumpMessages(300);
        }
    };
    manager->PostCommand(ID_TOOLS_OPTIONS);
    PumpMessages(300);
    // The second request was dropped, not put off until the first dialog closed.
    ASSERT_EQ(ui.optionsShown.size(), 1u);
    EXPECT_TRUE(ui.optionsShown[0].noMainWindow);

    // With a main window open the dialog must be told so, the reverse of the first time.
    ui.ShowMainWindow(manager->m_hWnd);
    manager->PostCommand(ID_TOOLS_OPTIONS);
    PumpMessages(300);
    ASSERT_EQ(ui.optionsShown.size(), 2u) << "the flag is cleared after the dialog";
    EXPECT_FALSE(ui.optionsShown[1].noMainWindow);
}

} // namespace
