// The job manager's commands around a finished download: the install offer
// of a downloader and its setup start, the balloon, the statistics box and
// showing a job. Nothing is ever started: the setup launch is replaced.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <utility>
#include <vector>
#include <windows.h>

#include <libtorrent/session.hpp>

#include "core/Paths.h"
#include "core/RegistrySettings.h"
#include "core/WinException.h"
#include "core/InfoHash.h"
#include "engine/JobManager.h"
#include "engine/SetupProgram.h"
#include "engine/TorrentFiles.h"
#include "platform/StringConv.h"
#include "core/UserAdmin.h"
#include "FakeJobManagerUi.h"
#include "HermeticSession.h"
#include "PumpMessages.h"
#include "TestTorrent.h"

namespace {

// One call to the replaced setup launcher, with the arguments it received.
struct Launch {
    std::wstring path;
    bool elevate;
};
// Globals, because the launcher is a plain function that cannot reach the fixture. SetUp and each
// row of OfferTable reset them.
std::vector<Launch> g_launches;
HRESULT g_launchResult = S_OK;

// The call is recorded before the chosen result is returned, so a launch that fails or is declined
// still counts as launched.
HRESULT RecordLaunch(const wchar_t* path, bool elevate)
{
    g_launches.push_back({path, elevate});
    return g_launchResult;
}

// Only a part of the offer's text; the tests search for it with Contains.
const wchar_t kOffer[] = L"Would you like to install Corvane as a torrent client?";

// The installer's record of an installed copy: its folder, and a version
// only for an installed client.
void RegisterInstalledCopy(const std::wstring& folder, const wchar_t* version)
{
    HKEY key = nullptr;
    // Creates the key if it is missing. A failed ASSERT leaves only this helper, not the test that
    // called it.
    ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, kSettingsKeyPath, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                                nullptr),
              ERROR_SUCCESS);
    // The folder goes into the key's unnamed default value. The size is in bytes and includes the
    // terminating null: a folder of 10 characters is stored as 22 bytes.
    if (!folder.empty())
        ::RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                         static_cast<DWORD>((folder.size() + 1) * sizeof(wchar_t)));
    // A null version writes no value, which stands for a folder without an installed client.
    if (version)
        ::RegSetValueExW(key, L"Version", 0, REG_SZ, reinterpret_cast<const BYTE*>(version),
                         static_cast<DWORD>((wcslen(version) + 1) * sizeof(wchar_t)));
    ::RegCloseKey(key);
}

// Removes just the two values RegisterInstalledCopy writes and leaves the key with its other
// settings. A key that cannot be opened leaves nothing to do.
void ForgetInstalledCopy()
{
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, kSettingsKeyPath, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS)
        return;
    ::RegDeleteValueW(key, nullptr);
    ::RegDeleteValueW(key, L"Version");
    ::RegCloseKey(key);
}

// Runs a real job manager on a hermetic session, with the setup launcher, the tray's shell call
// and the user interface replaced by recorders. A test adds a job, reports it finished or posts a
// command, pumps messages and then looks at what was recorded.
class InstallOfferTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Values left by an interrupted run would change whether the offer is shown, so they go
        // before the manager starts.
        ForgetInstalledCopy();
        SetSetupLauncher(&RecordLaunch);
        g_launches.clear();
        g_launchResult = S_OK;
        Start();
    }
    void TearDown() override
    {
        // The manager is stopped while the recorder is still in place, so nothing it does on the
        // way out can reach another launcher.
        Stop();
        SetSetupLauncher(nullptr);
        SetUserAdminCheck(nullptr);
        ForgetInstalledCopy();
        // The ticked rows and the "AskToInstall false" row leave this setting false.
        GetSettings()->SetBool(L"View", L"AskToInstall", true);
    }
    void Start()
    {
        manager = new CJobManager([] { return MakeHermeticSession(); });
        // Stands in for the shell's tray icon call. Only calls carrying NIF_INFO have a balloon
        // text to keep; TRUE reports success for each call.
        manager->GetTray().SetShell([this](DWORD, NOTIFYICONDATAW* data) {
            std::lock_guard<std::mutex> guard(lock);
            if (data->uFlags & NIF_INFO)
                balloons.push_back(data->szInfo);
            return TRUE;
        });
        ASSERT_TRUE(manager->EnsureTrayIcon());
    }
    void Stop()
    {
        // OfferTable stops the manager at the start of each row and TearDown stops it again, so a
        // call without a manager must do nothing.
        if (!manager)
            return;
        // Shutdown comes before deletion, and the job files are removed only once no manager is
        // left to use them.
        manager->Shutdown();
        DeleteJobManager();
        manager = nullptr;
        for (const lt::sha1_hash& hash : hashes)
            RemoveJobFiles(hash);
        hashes.clear();
    }
    // A job whose data is missing: it never finishes by itself.
    CJobManager::TJob& AddUnfinishedJob(const std::string& name)
    {
        // The payload is made in one folder and the torrent is saved to another, so the session
        // does not find the data.
        const std::string source = MakeTestFolder("offer-source");
        auto info = LoadTestTorrent(MakeTestTorrent(source, name, 50000));
        lt::add_torrent_params params;
        params.ti = info;
        params.save_path = MakeTestFolder("offer-empty");
        // Paused and not auto-managed, so the session does not start the torrent on its own.
        params.flags |= lt::torrent_flags::paused;
        params.flags &= ~lt::torrent_flags::auto_managed;
        const lt::torrent_handle handle = manager->GetSession()->add_torrent(std::move(params));
        // Kept so that Stop() can remove the files belonging to this job.
        hashes.push_back(TorrentHash(info->info_hashes()));
        return manager->InsertJob(handle, TorrentState{});
    }
    // The alert pump's report that the torrent finished, then what it
    // posted; the questions, then the messages shown meanwhile (the first
    // question ticked when asked).
    std::vector<FakeJobManagerUi::Question> Finish(unsigned id, const std::vector<int>& answers, bool tick = false)
    {
        // Clears what earlier calls recorded, so the result holds only the boxes of this report.
        ui.questions.clear();
        ui.messages.clear();
        ui.answers.clear();
        // The tick goes with the first answer only: {IDNO} with tick set becomes the single entry
        // {IDNO, true}.
        for (size_t i = 0; i < answers.size(); ++i)
            ui.answers.push_back({answers[i], i == 0 && tick});
        manager->SendTorrentFinished(id);
        // The boxes appear while messages are pumped, not inside SendTorrentFinished. OfferTable
        // compares quit with the row's expectation afterwards.
        PumpMessages(300, &quit);
        std::vector<FakeJobManagerUi::Question> shown = ui.questions;
        shown.insert(shown.end(), ui.messages.begin(), ui.messages.end());
        return shown;
    }
    std::vector<std::wstring> Balloons()
    {
        // The shell callback appends under the same lock; the caller gets a copy it can read
        // without it.
        std::lock_guard<std::mutex> guard(lock);
        return balloons;
    }

    FakeJobManagerUi ui;
    CJobManager* manager = nullptr;
    std::vector<lt::sha1_hash> hashes;
    std::mutex lock;
    std::vector<std::wstring> balloons;
    bool quit = false;
};

bool Contains(const std::wstring& text, const std::wstring& part)
{
    return text.find(part) != std::wstring::npos;
}

TEST_F(InstallOfferTest, OfferTable)
{
    // Where the setup program can be found: no folder registered, a registered folder holding it,
    // or a registered folder without it.
    enum Folder { none, withSetup, withoutSetup };
    // The first fields set up the row, the ones after "expected" are compared. A row launches
    // something only when the answer is Yes and the setup file exists.
    struct Case {
        const char* name;
        bool askSetting;
        bool installedClient;
        Folder folder;
        bool tick;
        int answer;
        bool admin;
        HRESULT launchResult;
        // expected
        size_t boxes;          // the offer, then the failure message
        bool askAfter;         // "AskToInstall" afterwards
        bool launched;
        bool quits;
        HRESULT reported;      // the code in the failure message, S_OK for none
    };
    // As HRESULTs these are 0x800704C7 and 0x80070002. The first comes from the launcher when
    // elevation is declined and must show no failure message; the second is reported without any
    // launch.
    const HRESULT cancelled = HRESULT_FROM_WIN32(ERROR_CANCELLED);
    const HRESULT notFound = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    const Case cases[] = {
        {"offer answered No", true, false, withSetup, false, IDNO, false, S_OK, 1, true, false, false, S_OK},
        {"ticked and No", true, false, withSetup, true, IDNO, false, S_OK, 1, false, false, false, S_OK},
        {"AskToInstall false", false, false, withSetup, false, IDNO, false, S_OK, 0, false, false, false, S_OK},
        {"installed client", true, true, withSetup, false, IDNO, false, S_OK, 0, true, false, false, S_OK},
        {"Yes, not an administrator", true, false, withSetup, false, IDYES, false, S_OK, 1, true, true, true, S_OK},
        {"Yes, administrator", true, false, withSetup, false, IDYES, true, S_OK, 1, true, true, true, S_OK},
        {"Yes, elevation declined", true, false, withSetup, false, IDYES, false, cancelled, 1, true, true, false,
         S_OK},
        {"Yes, start fails", true, false, withSetup, false, IDYES, false, E_ACCESSDENIED, 2, true, true, false,
         E_ACCESSDENIED},
        {"Yes, no setup file in the install folder", true, false, withoutSetup, false, IDYES, false, S_OK, 2, true,
         false, false, notFound},
        {"Yes, no install folder, none beside the program", true, false, none, false, IDYES, false, S_OK, 2, true,
         false, false, notFound},
    };
    std::wstring programFolder;
    ASSERT_EQ(GetModuleFolder(nullptr, programFolder), S_OK);
    // The last row needs the setup program to be absent beside the test program; if it were there,
    // that row would launch it instead of reporting a missing file.
    ASSERT_EQ(::GetFileAttributesW((programFolder + kSetupProgramName).c_str()), INVALID_FILE_ATTRIBUTES);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Ends the manager from SetUp or from the previous row, so that the registry, the settings
        // and the recorders change while none is running.
        Stop();
        ForgetInstalledCopy();
        const std::wstring installFolder = platform::Utf8ToWide(MakeTestFolder("offer-install"));
        if (c.folder == withSetup) {
            // An empty file is enough, since the launch is replaced. The name is written out here
            // while the expected path uses kSetupProgramName, so the rows that launch it hold only
            // if both name the same file.
            HANDLE file = ::CreateFileW((installFolder + L"\\CRVSetup.exe").c_str(), GENERIC_WRITE, 0, nullptr,
                                        CREATE_ALWAYS, 0, nullptr);
            ASSERT_NE(file, INVALID_HANDLE_VALUE);
            ::CloseHandle(file);
        }
        if (c.folder != none)
            RegisterInstalledCopy(installFolder, c.installedClient ? L"2.0.120" : nullptr);
        // The program's folder already ends with a separator; the install folder needs one added.
        const std::wstring setup = c.folder == none ? programFolder + kSetupProgramName
                                                    : installFolder + L"\\" + kSetupProgramName;
        GetSettings()->SetBool(L"View", L"AskToInstall", c.askSetting);
        SetUserAdminCheck(c.admin ? [] { return true; } : [] { return false; });
        g_launches.clear();
        g_launchResult = c.launchResult;
        // No lock is needed here: the manager that filled the list is gone and the next one has
        // not started.
        balloons.clear();
        quit = false;
        Start();

        CJobManager::TJob& job = AddUnfinishedJob("offer.bin");
        const std::vector<FakeJobManagerUi::Question> boxes = Finish(job.id, {c.answer}, c.tick);

        // An ASSERT, because boxes is indexed below according to the expected count.
        ASSERT_EQ(boxes.size(), c.boxes);
        if (c.boxes >= 1) {
            const FakeJobManagerUi::Question& offer = boxes[0];
            EXPECT_TRUE(Contains(offer.text, kOffer)) << platform::WideToUtf8(offer.text);
            // The mask keeps the button set and the default button and drops the icon, so the
            // expected value is 0x004 | 0x100 = 0x104.
            EXPECT_EQ(offer.type & (MB_TYPEMASK | MB_DEFMASK), static_cast<UINT>(MB_YESNO | MB_DEFBUTTON2)) << "No is the default";
            ASSERT_NE(ui.GetMainWindow(), nullptr) << "the only job opened the main window";
            EXPECT_EQ(offer.owner, ui.GetMainWindow());
        }
        if (c.boxes >= 2) {
            const std::wstring text = boxes[1].text;
            wchar_t code[16];
            // Eight digits in upper case, as the message shows the code: E_ACCESSDENIED gives
            // 0x80070005.
            swprintf(code, 16, L"0x%08X", static_cast<unsigned>(c.reported));
            EXPECT_TRUE(Contains(text, L"Unable to start installation of Corvane.")) << platform::WideToUtf8(text);
            EXPECT_TRUE(Contains(text, L"\"" + setup + L"\"")) << platform::WideToUtf8(text);
            EXPECT_TRUE(Contains(text, code)) << platform::WideToUtf8(text);
            EXPECT_TRUE(Contains(text, GetSystemErrorText(c.reported))) << platform::WideToUtf8(text);
        }
        // Starts as the opposite of the expected value, so a GetBool that leaves it untouched
        // cannot pass.
        bool ask = !c.askAfter;
        EXPECT_EQ(GetSettings()->GetBool(L"View", L"AskToInstall", &ask), S_OK);
        EXPECT_EQ(ask, c.askAfter);
        ASSERT_EQ(g_launches.size(), c.launched ? 1u : 0u);
        if (c.launched) {
            EXPECT_EQ(g_launches[0].path, setup);
            // Elevation is asked for only when the user is not an administrator already.
            EXPECT_EQ(g_launches[0].elevate, !c.admin);
        }
        EXPECT_EQ(quit, c.quits);
        // The balloon appears exactly once in every row, whether or not the offer is shown or the
        // setup starts.
        EXPECT_EQ(Balloons(), (std::vector<std::wstring>{L"The torrent \"offer.bin\" has been successfully downloaded."}));

        // The tick must work within the same run: a second job finishes under the same manager,
        // with no box but with its own balloon, which brings the list to two.
        if (c.tick) {
            CJobManager::TJob& next = AddUnfinishedJob("next.bin");
            EXPECT_TRUE(Finish(next.id, {IDNO}).empty()) << "the next completed download asks nothing";
            EXPECT_EQ(Balloons().size(), 2u);
        }
    }
}

TEST_F(InstallOfferTest, ATorrentFinishingAgainShowsNoOfferAndNoBalloon)
{
    // With the setting on, only the job's earlier completion can be the reason that no offer
    // appears.
    GetSettings()->SetBool(L"View", L"AskToInstall", true);
    CJobManager::TJob& job = AddUnfinishedJob("again.bin");
    job.state.completion = true; // finished in an earlier run, rechecked now
    EXPECT_TRUE(Finish(job.id, {IDNO}).empty());
    EXPECT_TRUE(Balloons().empty());
    EXPECT_EQ(ui.GetMainWindow(), nullptr);
    // The job above is the only one, so the next id belongs to none; the report must then be
    // ignored.
    EXPECT_TRUE(Finish(job.id + 1, {IDNO}).empty()) << "a job id that is not in the map";
}

TEST_F(InstallOfferTest, StatisticsBoxShowsTheCounters)
{
    manager->PostShowStatistics();
    // The command is only posted, so the box appears while messages are pumped.
    PumpMessages(300);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_TRUE(Contains(ui.messages[0].text, L"Program launched:\t"));
    EXPECT_TRUE(Contains(ui.messages[0].text, L"Session information:"));
    // Compared whole, without a mask: an information icon and a plain OK button, whose value is 0.
    EXPECT_EQ(ui.messages[0].type, static_cast<UINT>(MB_ICONINFORMATION));
}

TEST_F(InstallOfferTest, ShowJobOpensTheMainWindowOnlyForAJobThatExistsAndCloseDestroysIt)
{
    CJobManager::TJob& job = AddUnfinishedJob("show.bin");
    // An id without a job must not open the window. This comes first, while no window exists yet.
    manager->PostShowJob(job.id + 1);
    PumpMessages(200);
    EXPECT_EQ(ui.GetMainWindow(), nullptr);

    manager->PostShowJob(job.id);
    PumpMessages(200);
    ASSERT_NE(ui.GetMainWindow(), nullptr);
    EXPECT_TRUE(::IsWindowVisible(ui.GetMainWindow()));
    // Exactly one entry, which also shows that the unknown id was not selected earlier.
    EXPECT_EQ(ui.selectedJobs, std::vector<unsigned>{job.id});

    manager->PostCloseJobReport(job.id); // no report window: nothing to close
    // Both close commands are handled in the one pump below, after which the window must be gone
    // and not merely hidden.
    manager->PostCloseMainWindow();
    PumpMessages(200);
    EXPECT_EQ(ui.GetMainWindow(), nullptr);
}

} // namespace
