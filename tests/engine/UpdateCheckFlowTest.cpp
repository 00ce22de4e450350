// The job manager's update check from the menu (command 32851): its thread
// asks through sent messages, the answer decides the installer download, and
// the next check can start once the thread was joined. The latest version
// comes from a stand-in; nothing is downloaded or started here.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>
#include <windows.h>

#include "core/RegistrySettings.h"
#include "core/UpdateCheck.h"
#include "engine/JobManager.h"
#include "resources/resource.h"
#include "FakeJobManagerUi.h"
#include "HermeticSession.h"
#include "PumpMessages.h"
#include "TestTorrent.h"

namespace {

std::atomic<int> g_checks{0};
VersionTriple g_latest{0, 0, 0};

VersionTriple FakeLatest(const VersionTriple& installed)
{
    ++g_checks;
    // The request is for the registered installed client's version.
    return installed == VersionTriple{2, 0, 119} ? g_latest : VersionTriple{0, 0, 0};
}

void SetInstalledCopy(const std::wstring& folder, const wchar_t* version)
{
    HKEY key = nullptr;
    ::RegCreateKeyExW(HKEY_CURRENT_USER, kSettingsKeyPath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    ::RegDeleteValueW(key, nullptr);
    ::RegDeleteValueW(key, L"Version");
    if (!folder.empty()) {
        ::RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                         static_cast<DWORD>((folder.size() + 1) * sizeof(wchar_t)));
        ::RegSetValueExW(key, L"Version", 0, REG_SZ, reinterpret_cast<const BYTE*>(version),
                         static_cast<DWORD>((wcslen(version) + 1) * sizeof(wchar_t)));
    }
    ::RegCloseKey(key);
}

class UpdateCheckFlowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetLatestVersionCheck(&FakeLatest);
        g_checks = 0;
        manager = new CJobManager([] { return MakeHermeticSession(); });
    }
    void TearDown() override
    {
        manager->Shutdown();
        DeleteJobManager();
        SetLatestVersionCheck(nullptr);
        SetInstalledCopy(std::wstring(), nullptr);
        GetSettings()->SetBool(L"Options", L"CheckForUpdate", true);
    }
    // The menu command, then messages until the thread's last post was served.
    void CheckForUpdates(int checksBefore)
    {
        manager->PostCommand(ID_HELP_CHECK_UPDATES);
        const ULONGLONG end = ::GetTickCount64() + 30000;
        while (::GetTickCount64() < end && !(g_checks > checksBefore && ui.newVersionTexts.size() + ui.messages.size() > 0))
            PumpMessages(50, &quit);
        PumpMessages(300, &quit); // WM_JM_UPDATE_DONE
    }

    FakeJobManagerUi ui;
    CJobManager* manager = nullptr;
    bool quit = false;
};

TEST_F(UpdateCheckFlowTest, Table)
{
    const std::string folder = MakeTestFolder("update-installed");
    const std::wstring installed(folder.begin(), folder.end());
    const struct {
        const char* name;
        VersionTriple latest;
        int answer;
        bool boxLeft;
        bool installStarts;
        // expected
        bool asked;
        bool upToDate;
        size_t installs;
        bool quits;
    } cases[] = {
        {"newer, No, box cleared", {2, 0, 120}, IDNO, false, false, true, false, 0, false},
        {"newer, Yes, not started", {2, 0, 120}, IDYES, true, false, true, false, 1, false},
        {"equal", {2, 0, 119}, IDNO, true, false, false, true, 0, false},
        {"server unreachable", {0, 0, 0}, IDNO, true, false, false, true, 0, false},
        {"newer, Yes, started", {2, 0, 120}, IDYES, true, true, true, false, 1, true},
    };
    SetInstalledCopy(installed, L"2.0.119");
    for (const auto& c : cases) {
        g_latest = c.latest;
        ui.newVersionAnswer = c.answer;
        ui.newVersionBoxLeft = c.boxLeft;
        ui.installStarts = c.installStarts;
        ui.newVersionTexts.clear();
        ui.messages.clear();
        ui.installs.clear();
        quit = false;
        GetSettings()->SetBool(L"Options", L"CheckForUpdate", true);
        CheckForUpdates(g_checks);
        EXPECT_EQ(ui.newVersionTexts.size(), c.asked ? 1u : 0u) << c.name;
        if (c.asked) {
            // Empty when the question never came: the checks fail, and the table goes on.
            const std::wstring text = ui.newVersionTexts.empty() ? std::wstring() : ui.newVersionTexts[0];
            EXPECT_NE(text.find(L"installed version is: 2.0.119\r\n"), std::wstring::npos) << c.name;
            EXPECT_NE(text.find(L"available: 2.0.120\r\n"), std::wstring::npos) << c.name;
            EXPECT_TRUE(ui.newVersionBoxShown) << c.name; // from "CheckForUpdate"
            bool stored = !c.boxLeft;
            GetSettings()->GetBool(L"Options", L"CheckForUpdate", &stored);
            EXPECT_EQ(stored, c.boxLeft) << c.name; // whatever the answer
        }
        ASSERT_EQ(ui.messages.size(), c.upToDate ? 1u : 0u) << c.name;
        if (c.upToDate) {
            EXPECT_EQ(ui.messages[0].text, L"Your version of Corvane is up to date.") << c.name;
        }
        ASSERT_EQ(ui.installs.size(), c.installs) << c.name;
        if (c.installs) {
            EXPECT_EQ(ui.installs[0], (VersionTriple{2, 0, 120})) << c.name;
        }
        EXPECT_EQ(quit, c.quits) << c.name;
    }
    EXPECT_EQ(g_checks, 5); // each command after the last check was joined started a new one
}

TEST_F(UpdateCheckFlowTest, NoInstalledClientChecksAndShowsNothing)
{
    SetInstalledCopy(std::wstring(), nullptr);
    manager->PostCommand(ID_HELP_CHECK_UPDATES);
    PumpMessages(1500, &quit);
    EXPECT_EQ(g_checks, 0);
    EXPECT_TRUE(ui.newVersionTexts.empty());
    EXPECT_TRUE(ui.messages.empty());
}

// A check held inside the network's time-outs past the worker join at exit
// (a gate here). The manager it reaches is not freed under it.
HANDLE g_inGate = nullptr;
HANDLE g_gate = nullptr;
HANDLE g_checkThread = nullptr;

VersionTriple GatedLatest(const VersionTriple&)
{
    ::DuplicateHandle(::GetCurrentProcess(), ::GetCurrentThread(), ::GetCurrentProcess(), &g_checkThread, SYNCHRONIZE,
                      FALSE, 0);
    ::SetEvent(g_inGate);
    ::WaitForSingleObject(g_gate, 30000);
    return VersionTriple{2, 0, 120};
}

// Records whether it was destroyed while the check still ran.
class WatchedJobManager : public CJobManager {
public:
    WatchedJobManager(bool& destroyed, bool& whileChecking)
        : CJobManager([] { return MakeHermeticSession(); }), m_destroyed(destroyed), m_whileChecking(whileChecking)
    {
    }
    ~WatchedJobManager() override
    {
        m_destroyed = true;
        m_whileChecking = g_checkThread && ::WaitForSingleObject(g_checkThread, 0) != WAIT_OBJECT_0;
    }

private:
    bool& m_destroyed;
    bool& m_whileChecking;
};

TEST_F(UpdateCheckFlowTest, ACheckHeldPastTheJoinAtExitNeverReachesAFreedManager)
{
    manager->Shutdown();
    DeleteJobManager();
    const std::string folder = MakeTestFolder("update-held");
    SetInstalledCopy(std::wstring(folder.begin(), folder.end()), L"2.0.119");
    SetLatestVersionCheck(&GatedLatest);
    g_inGate = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    g_gate = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    bool destroyed = false, whileChecking = false;
    manager = new WatchedJobManager(destroyed, whileChecking);
    manager->SetWorkerJoinTimeout(2000); // longer than an alert pump's wait, far shorter than the gate
    manager->PostCommand(ID_HELP_CHECK_UPDATES);
    for (int i = 0; i < 200 && ::WaitForSingleObject(g_inGate, 0) != WAIT_OBJECT_0; ++i)
        PumpMessages(50, &quit);
    ASSERT_EQ(::WaitForSingleObject(g_inGate, 0), WAIT_OBJECT_0) << "the check started";

    manager->Shutdown(); // the join gives up while the check is held
    EXPECT_TRUE(manager->HasRunningWorkers());
    DeleteJobManager();
    EXPECT_FALSE(whileChecking) << "freed under the check";
    EXPECT_FALSE(destroyed);
    EXPECT_EQ(PeekJobManager(), manager) << "still found by what the check calls";

    ::SetEvent(g_gate); // the check goes on: its questions find no window
    ASSERT_EQ(::WaitForSingleObject(g_checkThread, 10000), WAIT_OBJECT_0);
    for (int i = 0; i < 100 && manager->HasRunningWorkers(); ++i)
        ::Sleep(50);
    EXPECT_FALSE(manager->HasRunningWorkers());
    EXPECT_TRUE(ui.newVersionTexts.empty());
    DeleteJobManager(); // nothing reaches it any longer
    EXPECT_TRUE(destroyed);
    EXPECT_FALSE(whileChecking);
    EXPECT_EQ(PeekJobManager(), nullptr);

    for (HANDLE* handle : {&g_inGate, &g_gate, &g_checkThread}) {
        ::CloseHandle(*handle);
        *handle = nullptr;
    }
    manager = new CJobManager([] { return MakeHermeticSession(); }); // for TearDown
}

} // namespace
