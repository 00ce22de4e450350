// The options dialog driven from a helper thread over a job manager with a
// hermetic session: every control filled from the registry, Cancel writing
// nothing, OK writing everything and reaching the running session, a bad port
// refused, the install-only options, the installed copy's shorter layout, the
// firewall's elevated copy awaited with the dialog disabled, the association
// button and the start-with-Windows box following another instance.
#include <gtest/gtest.h>

#include <winsock2.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <map>
#include <string>
#include <vector>
#include <windows.h>

#include <libtorrent/session.hpp>

#include "core/Autorun.h"
#include "core/FirewallException.h"
#include "core/RegistrySettings.h"
#include "core/UserAdmin.h"
#include "engine/JobManager.h"
#include "engine/SessionSetup.h"
#include "resources/resource.h"
#include "ui/DlgOptions.h"
#include "engine/HermeticSession.h"
#include "DialogDriver.h"
#include "../platform/LoopbackSockets.h"

namespace {

constexpr wchar_t kCaption[] = L"Corvane options";

// Returns before the dialog has handled the command, so a caller that needs the effect has to wait
// for it. The message carries BN_CLICKED and the control's handle, as one from a real button does.
void PostCommand(HWND dialog, int id)
{
    ::PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(::GetDlgItem(dialog, id)));
}

// A click as the user makes it: the box flips, then the dialog hears of it
// (posted, so a question it asks does not block the driver).
void Click(HWND dialog, int id)
{
    // The flip is sent and only the notification is posted. Two clicks in a row on one box
    // therefore each see the other's flip and cancel out, even if neither command has been handled
    // yet.
    HWND box = ::GetDlgItem(dialog, id);
    const bool checked = ::SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED;
    ::SendMessageW(box, BM_SETCHECK, checked ? BST_UNCHECKED : BST_CHECKED, 0);
    PostCommand(dialog, id);
}

bool Checked(HWND dialog, int id)
{
    return ::SendMessageW(::GetDlgItem(dialog, id), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

bool Enabled(HWND dialog, int id)
{
    return ::IsWindowEnabled(::GetDlgItem(dialog, id)) != FALSE;
}

// Reads the control's own style bit. IsWindowVisible would also depend on the parent being shown,
// and would then say nothing about whether the layout hides this control.
bool Visible(HWND dialog, int id)
{
    return (::GetWindowLongW(::GetDlgItem(dialog, id), GWL_STYLE) & WS_VISIBLE) != 0;
}

// Gives the control's rectangle in the dialog's client coordinates, so that positions taken from
// two dialogs opened at different places on the screen can be compared.
RECT ClientRectOf(HWND dialog, int id)
{
    RECT rect;
    ::GetWindowRect(::GetDlgItem(dialog, id), &rect);
    ::MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

// The flag values under a subkey; -1 for a missing value.
int Flag(const wchar_t* subkey, const wchar_t* name)
{
    // Goes through GetSettings and not through the dialog, so the tests compare the controls with
    // what is really stored.
    bool value = false;
    return SUCCEEDED(GetSettings()->GetBool(subkey, name, &value)) ? (value ? 1 : 0) : -1;
}

// Ties a stored boolean to the check box that shows it; the tests loop over the table below to
// fill, click and compare them all alike.
struct Flags {
    const wchar_t* subkey;
    const wchar_t* name;
    int control;
};
// The order matters to the first test, which stores on and off in turn along this table.
const Flags kFlags[] = {
    {L"Options", L"EnableLSD", IDC_OPTIONS_LSD},
    {L"Options", L"EnableUPnP", IDC_OPTIONS_UPNP},
    {L"Options", L"EnableNAT-PMP", IDC_OPTIONS_NATPMP},
    {L"Options", L"EnableDHT", IDC_OPTIONS_DHT},
    {L"Options", L"RandomizePort", IDC_OPTIONS_RANDOMIZE_AT_START},
    {L"Options", L"AddFirewallException", IDC_OPTIONS_FIREWALL},
    {L"Options", L"DisplayTechInfo", IDC_OPTIONS_TECH_INFO},
    {L"View", L"ShowExitConfirmation", IDC_OPTIONS_CONFIRM_EXIT},
    {L"View", L"ShowRemoveConfirmation", IDC_OPTIONS_CONFIRM_REMOVE},
    {L"View", L"SingleWindow", IDC_OPTIONS_SINGLE_WINDOW},
};

// The fake firewall of the non-administrator case: absent until the
// elevated copy "ran".
bool g_firewallPresent = false;
// Stands in for the system's firewall profile. Only the lookup has a varying answer, taken from
// g_firewallPresent; enabling and adding succeed without changing anything.
class FakeProfile final : public IFirewallProfile {
public:
    HRESULT FindApplication(const std::wstring&, bool& enabled) override
    {
        enabled = true;
        return g_firewallPresent ? S_OK : HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    }
    HRESULT EnableApplication(const std::wstring&) override { return S_OK; }
    HRESULT AddApplication(const std::wstring&, const std::wstring&) override { return S_OK; }
};
// Makes a new profile for each opening. The state lives in the global flag, so it survives from
// one profile to the next.
HRESULT OpenFakeProfile(FirewallProfile& profile)
{
    profile = std::make_unique<FakeProfile>();
    return S_OK;
}

// What the fake saw when a start was requested: the command line, and whether the dialog still
// accepted input at that moment.
struct ElevatedStart {
    std::wstring parameters;
    bool dialogEnabled;
};
std::vector<ElevatedStart> g_starts;
// Set by Run on the driver's thread before the test's own steps begin, so it is valid by the time
// a posted OK leads to FakeElevatedStart.
HWND g_dialog = nullptr;

// The elevated copy's wait: the dialog's messages flow meanwhile, and the
// user presses OK and Cancel again.
HRESULT FakeElevatedStart(const wchar_t*, const wchar_t* parameters, HANDLE)
{
    // Recorded before any message is pumped, so it shows the state in which the dialog entered the
    // wait.
    g_starts.push_back({parameters, ::IsWindowEnabled(g_dialog) != FALSE});
    PostCommand(g_dialog, IDOK);
    PostCommand(g_dialog, IDCANCEL);
    // Twenty rounds with a 10 ms sleep keep the wait open for about 200 ms, long enough for the OK
    // and Cancel posted above to be dispatched inside it. PeekMessage serves only the calling
    // thread's queue.
    for (int i = 0; i < 20; ++i) {
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
        ::Sleep(10);
    }
    // Changes only after the pumping, so a lookup made during the wait still finds no exception
    // and a later one does.
    g_firewallPresent = true;
    return S_OK;
}

// Plain functions, because SetUserAdminCheck is given a function pointer. SetUp installs the
// administrator answer and the firewall test replaces it.
bool AlwaysAdmin() { return true; }
bool NeverAdmin() { return false; }

class DlgOptionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        WSADATA data;
        ::WSAStartup(MAKEWORD(2, 2), &data);
        // The former value is kept so that TearDown can put it back; the setting outlives the
        // single test.
        previousRouters = SetDhtRouters("");
        SetUserAdminCheck(&AlwaysAdmin);
        // Wine's firewall stubs stay out of these tests.
        SetFirewallProfileOpener(&OpenFakeProfile);
        SetFirewallElevatedStarter(&FakeElevatedStart);
        // By default the exception already exists, so pressing OK in the other tests has no reason
        // to start an elevated copy.
        g_firewallPresent = true;
        g_starts.clear();
        // Removes registration values a broken-off earlier run may have left, so each test starts
        // as the downloader and not as an installed copy.
        ForgetInstalledCopy();
        manager = new CJobManager([] { return MakeHermeticSession(); });
        // A fatal failure here skips the test body, which uses the session without checking it.
        // TearDown still runs.
        ASSERT_NE(manager->GetSession(), nullptr);
    }
    void TearDown() override
    {
        // DrainQuit gives -1 when no WM_QUIT is waiting. Any other value means the dialog did not
        // end through the test's own commands.
        EXPECT_EQ(DrainQuit(), static_cast<WPARAM>(-1)) << "a driver had to end the dialog";
        // The session is shut down before its manager is deleted, and both happen while the fakes
        // and Winsock are still in place.
        manager->Shutdown();
        DeleteJobManager();
        ForgetInstalledCopy();
        SetAutorun(GetSettings(), false);
        ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Classes\\.torrent");
        ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Classes\\Corvane.torrent");
        // The hooks are process-wide, so they are reset here; otherwise the next fixture would
        // inherit these fakes.
        SetUserAdminCheck(nullptr);
        SetFirewallProfileOpener(nullptr);
        SetFirewallElevatedStarter(nullptr);
        SetDhtRouters(previousRouters);
        ::WSACleanup();
    }
    // Makes the settings key look like that of an installed copy: the folder as its default value,
    // plus a version. The version's length is given in bytes: seven characters and the terminator,
    // 8 * 2 = 16.
    void RegisterInstalledCopy()
    {
        wchar_t temp[MAX_PATH];
        ::GetTempPathW(MAX_PATH, temp);
        // The trailing backslash is needed, since the file name is appended to the folder without
        // a separator.
        installFolder = std::wstring(temp) + L"Corvane Options Test\\";
        ::CreateDirectoryW(installFolder.c_str(), nullptr);
        // The stream is a temporary, so the file is closed at the end of this statement and can be
        // deleted later.
        std::ofstream((installFolder + L"CRV.exe").c_str()) << "MZ";
        HKEY key;
        ::RegCreateKeyExW(HKEY_CURRENT_USER, kSettingsKeyPath, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr);
        ::RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(installFolder.c_str()),
                         static_cast<DWORD>((installFolder.size() + 1) * sizeof(wchar_t)));
        ::RegSetValueExW(key, L"Version", 0, REG_SZ, reinterpret_cast<const BYTE*>(L"2.0.120"), 16);
        ::RegCloseKey(key);
    }
    // Deletes the two values and leaves the key, because the option subkeys live below it. It may
    // run when nothing is registered: a missing key is skipped, and in SetUp the folder name is
    // still empty.
    void ForgetInstalledCopy()
    {
        HKEY key;
        if (::RegOpenKeyExW(HKEY_CURRENT_USER, kSettingsKeyPath, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
            ::RegDeleteValueW(key, nullptr);
            ::RegDeleteValueW(key, L"Version");
            ::RegCloseKey(key);
        }
        if (!installFolder.empty()) {
            ::DeleteFileW((installFolder + L"CRV.exe").c_str());
            ::RemoveDirectoryW(installFolder.c_str());
        }
    }
    // Runs the dialog with `drive`; its result.
    INT_PTR Run(const std::function<void(HWND)>& drive, bool noMainWindow = true)
    {
        CDlgOptions dialog;
        // The driver must exist before DoModal, which blocks this thread until the dialog ends. It
        // finds the window by its caption and runs the steps on its own thread.
        DialogDriver driver(kCaption, [&](HWND w) {
            g_dialog = w;
            drive(w);
        });
        const INT_PTR result = dialog.DoModal(nullptr, noMainWindow ? 1 : 0);
        // Joined before the result is used, because the steps refer to locals of the calling test
        // and driver.found is written by the other thread.
        driver.Join();
        EXPECT_TRUE(driver.found);
        return result;
    }

    CJobManager* manager = nullptr;
    std::string previousRouters;
    std::wstring installFolder;
};

TEST_F(DlgOptionsTest, DownloaderShowsTheRegistryAndCancelWritesNothing)
{
    // Every flag set against its default, and the install-only ones stored as on.
    std::map<std::wstring, int> stored;
    int value = 0;
    for (const Flags& f : kFlags) {
        // Values alternate, starting with on: EnableLSD on, EnableUPnP off, EnableNAT-PMP on. Two
        // neighbours in the table wired to each other's boxes would therefore show up.
        GetSettings()->SetBool(f.subkey, f.name, (value++ % 2) == 0);
        stored[f.name] = Flag(f.subkey, f.name);
    }
    // Stored as on so that the unchecked boxes below prove the dialog ignores these values without
    // an installed copy.
    for (const wchar_t* name : {L"CheckAssociation", L"CheckForUpdate", L"UpdateToBeta"})
        GetSettings()->SetBool(L"Options", name, true);
    // Stays 0 if no port is stored. The same reading is done after the dialog, so a value that
    // appears would be noticed as well.
    const DWORD portBefore = [] {
        DWORD p = 0;
        GetSettings()->GetDword(L"Options", L"ListeningPort", &p);
        return p;
    }();
    const uint16_t listening = manager->GetSession()->listen_port();

    const INT_PTR result = Run([&](HWND w) {
        for (const Flags& f : kFlags)
            EXPECT_EQ(Checked(w, f.control) ? 1 : 0, stored[f.name]) << f.name;
        EXPECT_FALSE(Checked(w, IDC_OPTIONS_CHECK_ASSOCIATION)) << "read only with an installed copy";
        EXPECT_FALSE(Checked(w, IDC_OPTIONS_CHECK_FOR_UPDATE));
        EXPECT_FALSE(Checked(w, IDC_OPTIONS_BETA));
        EXPECT_FALSE(Enabled(w, IDC_OPTIONS_BETA));
        // Compared with the port the session really listens on, which need not be the stored one.
        EXPECT_EQ(WindowText(::GetDlgItem(w, IDC_OPTIONS_PORT)), std::to_wstring(listening))
            << "the session's port";
        EXPECT_FALSE(Enabled(w, IDC_OPTIONS_AUTORUN)) << "only an installed copy starts with Windows";
        EXPECT_TRUE(Visible(w, IDC_OPTIONS_INSTALL));
        EXPECT_FALSE(Visible(w, IDC_OPTIONS_SINGLE_WINDOW));
        EXPECT_TRUE(::GetWindowLongW(w, GWL_EXSTYLE) & WS_EX_APPWINDOW) << "its own taskbar button";
        // Changes every flag and the port first, so that Cancel has something to discard.
        for (const Flags& f : kFlags)
            Click(w, f.control);
        ::SetWindowTextW(::GetDlgItem(w, IDC_OPTIONS_PORT), L"4242");
        PostCommand(w, IDCANCEL);
    });
    EXPECT_EQ(result, IDCANCEL);
    for (const Flags& f : kFlags)
        EXPECT_EQ(Flag(f.subkey, f.name), stored[f.name]) << f.name << " unchanged";
    DWORD portAfter = 0;
    GetSettings()->GetDword(L"Options", L"ListeningPort", &portAfter);
    EXPECT_EQ(portAfter, portBefore);
    EXPECT_EQ(manager->GetSession()->listen_port(), listening);
}

TEST_F(DlgOptionsTest, OkWritesEveryValueAndAppliesTheNetworkAtOnce)
{
    // All start as off, so one click turns each on and a value of 1 afterwards must come from OK.
    for (const Flags& f : kFlags)
        GetSettings()->SetBool(f.subkey, f.name, false);
    // A port that is free now lets the session bind to it, so the connection test further down can
    // succeed.
    const uint16_t port = FreeLoopbackPort();
    const INT_PTR result = Run([&](HWND w) {
        for (const Flags& f : kFlags)
            Click(w, f.control);
        Click(w, IDC_OPTIONS_LSD); // back off: a feature left off stays off
        ::SetWindowTextW(::GetDlgItem(w, IDC_OPTIONS_PORT), std::to_wstring(port).c_str());
        PostCommand(w, IDOK);
    });
    EXPECT_EQ(result, IDOK);
    for (const Flags& f : kFlags)
        EXPECT_EQ(Flag(f.subkey, f.name), f.control == IDC_OPTIONS_LSD ? 0 : 1) << f.name;
    // Expects 0 and not -1: OK does write these three, as off, when no copy is installed.
    for (const wchar_t* name : {L"CheckAssociation", L"CheckForUpdate", L"UpdateToBeta"})
        EXPECT_EQ(Flag(L"Options", name), 0) << name;
    DWORD stored = 0;
    GetSettings()->GetDword(L"Options", L"ListeningPort", &stored);
    EXPECT_EQ(stored, port);
    EXPECT_TRUE(ConnectsToLoopback(port)) << "the session listens on the new port";
    // Asks the running session, not the registry, which shows that OK applied the features without
    // a restart.
    const lt::settings_pack settings = manager->GetSession()->get_settings();
    EXPECT_TRUE(settings.get_bool(lt::settings_pack::enable_dht));
    EXPECT_TRUE(manager->GetSession()->is_dht_running());
    EXPECT_FALSE(settings.get_bool(lt::settings_pack::enable_lsd));
    EXPECT_TRUE(settings.get_bool(lt::settings_pack::enable_upnp));
    EXPECT_TRUE(settings.get_bool(lt::settings_pack::enable_natpmp));
    // Turns the features off again before TearDown, as OK has just enabled them in the live
    // session.
    manager->ApplyNetworkFeatures(NetworkFeatures{false, false, false, false});
}

TEST_F(DlgOptionsTest, PortOutsideTheRangeIsRefusedAndNeverStored)
{
    DWORD before = 0;
    GetSettings()->GetDword(L"Options", L"ListeningPort", &before);
    const uint16_t listening = manager->GetSession()->listen_port();
    // Taken on the test's thread, which runs the dialog. Inside the steps GetCurrentThreadId would
    // name the driver's thread, where no message box appears.
    const DWORD ui = ::GetCurrentThreadId();
    // No text, one below and one above the range, a number too large for 32 bits, digits followed
    // by a letter, and a negative number.
    const wchar_t* const texts[] = {L"", L"0", L"65536", L"99999999999", L"12a", L"-5"};
    const INT_PTR result = Run([&](HWND w) {
        HWND edit = ::GetDlgItem(w, IDC_OPTIONS_PORT);
        for (const wchar_t* text : texts) {
            SCOPED_TRACE(testing::PrintToString(std::wstring(text)));
            ::SetWindowTextW(edit, text);
            std::vector<std::wstring> statics;
            {
                // Set up before OK is posted, so it is ready when the box opens. The inner block
                // ends it before the collected texts are examined.
                BoxDriver box(ui, IDOK, [&](BoxView& view) { statics = view.statics; });
                PostCommand(w, IDOK);
            }
            EXPECT_NE(std::find(statics.begin(), statics.end(), L"Please enter a port number from 1 to 65535."),
                      statics.end());
            // The box disables its owner while open, so the dialog may need a moment after the
            // answer to accept input again.
            EXPECT_TRUE(WaitFor([&] { return ::IsWindowVisible(w) && ::IsWindowEnabled(w); })) << "the dialog stays";
        }
        ::SetWindowTextW(edit, L"65535");
        // The edit now holds a valid port, yet Cancel must still store nothing.
        PostCommand(w, IDCANCEL);
    });
    EXPECT_EQ(result, IDCANCEL);
    DWORD after = 0;
    GetSettings()->GetDword(L"Options", L"ListeningPort", &after);
    EXPECT_EQ(after, before);
    EXPECT_EQ(manager->GetSession()->listen_port(), listening);
}

TEST_F(DlgOptionsTest, InstallOnlyOptionsOfferTheInstallAndRandomizeStaysInRange)
{
    const DWORD ui = ::GetCurrentThreadId();
    const INT_PTR result = Run([&](HWND w) {
        for (const int id : {IDC_OPTIONS_CHECK_ASSOCIATION, IDC_OPTIONS_CHECK_FOR_UPDATE}) {
            SCOPED_TRACE(id);
            std::vector<std::wstring> statics;
            {
                // Answers No, so the test checks the refusal and no installation starts.
                BoxDriver box(ui, IDNO, [&](BoxView& view) { statics = view.statics; });
                Click(w, id);
            }
            EXPECT_NE(std::find(statics.begin(), statics.end(),
                                L"Enabling this option requires Corvane to be installed on the computer. Would you "
                                L"like to install Corvane?"),
                      statics.end());
            // Polled, because the dialog clears the box on its own thread only after the question
            // has been answered.
            EXPECT_TRUE(WaitFor([&] { return !Checked(w, id); })) << "unchecked again";
        }
        EXPECT_FALSE(Enabled(w, IDC_OPTIONS_BETA));
        HWND edit = ::GetDlgItem(w, IDC_OPTIONS_PORT);
        std::vector<std::wstring> ports;
        // The command is sent here, not posted, so the new number is already in the edit when it
        // is read.
        for (int i = 0; i < 2; ++i) {
            ::SendMessageW(w, WM_COMMAND, MAKEWPARAM(IDC_OPTIONS_RANDOMIZE, BN_CLICKED), 0);
            ports.push_back(WindowText(edit));
            const int port = std::stoi(ports.back());
            EXPECT_GE(port, 10001);
            EXPECT_LE(port, 65534);
        }
        PostCommand(w, IDCANCEL);
    });
    EXPECT_EQ(result, IDCANCEL);
}

TEST_F(DlgOptionsTest, InstalledCopyHidesTheInstallButtonAndClosesTheGap)
{
    RECT downloaderWindow{}, downloaderOk{}, downloaderGroup{}, button{};
    // The first run measures the downloader's layout while no copy is registered; the second run
    // is compared with these rectangles.
    Run([&](HWND w) {
        ::GetWindowRect(w, &downloaderWindow);
        downloaderOk = ClientRectOf(w, IDOK);
        downloaderGroup = ClientRectOf(w, IDC_OPTIONS_INTEGRATION_GROUP);
        button = ClientRectOf(w, IDC_OPTIONS_INSTALL);
        PostCommand(w, IDCANCEL);
    });
    RegisterInstalledCopy();
    ::RegDeleteKeyValueW(HKEY_CURRENT_USER, (std::wstring(kSettingsKeyPath) + L"Options").c_str(), L"CheckAssociation");
    // Both are on here, while CheckAssociation has just been deleted so that its default decides.
    GetSettings()->SetBool(L"Options", L"CheckForUpdate", true);
    GetSettings()->SetBool(L"Options", L"UpdateToBeta", true);
    const DWORD ui = ::GetCurrentThreadId();
    const INT_PTR result = Run([&](HWND w) {
        const int height = button.bottom - button.top;
        RECT window;
        ::GetWindowRect(w, &window);
        EXPECT_FALSE(Visible(w, IDC_OPTIONS_INSTALL));
        // The window loses one pixel less than the controls move. With a button 23 high it becomes
        // 37 shorter, and what lies below moves up by 38.
        EXPECT_EQ(window.bottom - window.top, downloaderWindow.bottom - downloaderWindow.top - (height + 14));
        EXPECT_EQ(ClientRectOf(w, IDOK).top, downloaderOk.top - (height + 15)) << "controls below move up";
        const RECT group = ClientRectOf(w, IDC_OPTIONS_INTEGRATION_GROUP);
        EXPECT_EQ(group.top, downloaderGroup.top) << "the enclosing group stays";
        EXPECT_EQ(group.bottom, downloaderGroup.bottom - (height + 15)) << "and gets shorter";
        EXPECT_TRUE(Enabled(w, IDC_OPTIONS_AUTORUN));
        EXPECT_TRUE(Checked(w, IDC_OPTIONS_CHECK_ASSOCIATION)) << "on by default with an installed copy";
        EXPECT_TRUE(Checked(w, IDC_OPTIONS_CHECK_FOR_UPDATE));
        EXPECT_TRUE(Checked(w, IDC_OPTIONS_BETA));
        EXPECT_TRUE(Enabled(w, IDC_OPTIONS_BETA));
        Click(w, IDC_OPTIONS_CHECK_FOR_UPDATE);
        EXPECT_TRUE(WaitFor([&] { return !Enabled(w, IDC_OPTIONS_BETA); })) << "beta follows the update box";

        // The association button: asked, written, then disabled.
        EXPECT_TRUE(Enabled(w, IDC_OPTIONS_ASSOCIATE));
        {
            // Answers Yes, and is created before the command so that the question finds it
            // waiting.
            BoxDriver box(ui, IDYES);
            PostCommand(w, IDC_OPTIONS_ASSOCIATE);
        }
        EXPECT_TRUE(WaitFor([&] { return !Enabled(w, IDC_OPTIONS_ASSOCIATE); }));

        // Another instance's dialog turned start-with-Windows on.
        EXPECT_FALSE(Checked(w, IDC_OPTIONS_AUTORUN));
        // Imitates the other instance: the setting changes first, then the dialog is told. The
        // message is sent, so the box can be checked right after it.
        SetAutorun(GetSettings(), true);
        ::SendMessageW(w, CDlgOptions::AutorunChangedMessage(), 0, 0);
        EXPECT_TRUE(Checked(w, IDC_OPTIONS_AUTORUN));
        // Two clicks leave the box on, so OK has to store start-with-Windows as enabled.
        Click(w, IDC_OPTIONS_AUTORUN);
        Click(w, IDC_OPTIONS_AUTORUN);
        PostCommand(w, IDOK);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_TRUE(GetSettings()->IsTorrentAssociatedWithUs());
    EXPECT_EQ(Flag(L"Options", L"CheckForUpdate"), 0);
    HKEY run;
    std::wstring command;
    ASSERT_EQ(::RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Run", 0, KEY_READ,
                              &run),
              ERROR_SUCCESS);
    QueryRegString(run, L"Corvane", command);
    ::RegCloseKey(run);
    // The path must be in quotes, because the folder's name contains spaces.
    EXPECT_EQ(command, L"\"" + installFolder + L"CRV.exe\" --autorun");
}

TEST_F(DlgOptionsTest, FirewallCopyIsAwaitedWithTheDialogDisabled)
{
    // Replaces the administrator answer from SetUp, so the exception can only come from an
    // elevated copy.
    SetUserAdminCheck(&NeverAdmin);
    g_firewallPresent = false;
    GetSettings()->SetBool(L"Options", L"AddFirewallException", false);
    const INT_PTR result = Run([&](HWND w) {
        // The flag was stored as off, so this click turns the box on and OK has an exception to
        // add.
        Click(w, IDC_OPTIONS_FIREWALL);
        PostCommand(w, IDOK);
    });
    // The Cancel posted during the wait must not win over the first OK.
    EXPECT_EQ(result, IDOK);
    ASSERT_EQ(g_starts.size(), 1u) << "OK pressed again while waiting starts no second copy";
    EXPECT_EQ(g_starts[0].parameters, L"--firewall=true");
    EXPECT_FALSE(g_starts[0].dialogEnabled);
    EXPECT_EQ(Flag(L"Options", L"AddFirewallException"), 1);

    // Present now: the next OK starts nothing.
    Run([&](HWND w) { PostCommand(w, IDOK); });
    EXPECT_EQ(g_starts.size(), 1u);
}

} // namespace
