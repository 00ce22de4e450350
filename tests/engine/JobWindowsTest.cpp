// A job's report window through the job manager (shown, told of new lines
// by number, hidden and brought back with the main window, closed with the
// job and at the end), the dialog commands' routes, and the alert handlers
// on a real download from a peer that no tracker named.
#include <gtest/gtest.h>

#include <cstdio>
#include <mutex>
#include <string>
#include <windows.h>

#include <libtorrent/announce_entry.hpp>
#include <libtorrent/session.hpp>

#include "core/RegistrySettings.h"
#include "engine/JobLock.h"
#include "engine/JobManager.h"
#include "engine/JobTexts.h"
#include "platform/StringConv.h"
#include "resources/resource.h"
#include "FakeJobManagerUi.h"
#include "HermeticSession.h"
#include "PumpMessages.h"
#include "TestTorrent.h"
#include "../platform/LoopbackHttpServer.h"
#include "SeedingJob.h"

namespace {

// Counts the dialog commands instead of opening dialogs.
class DialogCommandsJobManager : public CJobManager {
public:
    explicit DialogCommandsJobManager(lt::settings_pack settings)
        : CJobManager([settings] { return MakeHermeticSession(settings); })
    {
    }
    std::vector<std::string> reached;

protected:
    void OnAbout() override { reached.push_back("about"); }
    void OnOptions() override { reached.push_back("options"); }
    void OnCheckForUpdate() override { reached.push_back("update"); }
    void OnDownloadTranslations() override { reached.push_back("translations"); }
};

lt::settings_pack SettingsWithJobAlerts()
{
    lt::settings_pack pack = HermeticSettings();
    pack.set_int(lt::settings_pack::alert_mask,
                 static_cast<int>(static_cast<std::uint32_t>(
                     lt::alert_category::error | lt::alert_category::status | lt::alert_category::storage |
                     lt::alert_category::tracker | lt::alert_category::piece_progress |
                     lt::alert_category::block_progress)));
    return pack;
}

class JobWindowsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        GetSettings()->SetBool(L"View", L"AskToInstall", false);
        manager = new DialogCommandsJobManager(SettingsWithJobAlerts());
        ASSERT_NE(manager->GetSession(), nullptr);
    }
    void TearDown() override
    {
        GetSettings()->SetBool(L"View", L"AskToInstall", true);
        if (PeekJobManager()) {
            manager->Shutdown();
            DeleteJobManager();
        }
    }
    CJobManager::TJob& AddSeedingJob(const std::string& tag)
    {
        return InsertSeedingJob(*manager, tag, tag + ".bin", folder, info);
    }
    template <class Done> bool PumpUntil(Done done, int rounds = 600)
    {
        for (int i = 0; i < rounds && !done(); ++i)
            PumpMessages(100);
        return done();
    }
    // The calls made for report windows since the last look.
    std::vector<std::string> TakeReportCalls()
    {
        std::vector<std::string> calls;
        calls.swap(ui.reportCalls);
        return calls;
    }

    FakeJobManagerUi ui;
    DialogCommandsJobManager* manager = nullptr;
    std::string folder;
    std::shared_ptr<lt::torrent_info> info;
};

TEST_F(JobWindowsTest, ReportLinesGoByNumberAndTheWindowIsToldOfEachNewOne)
{
    CJobManager::TJob& job = AddSeedingJob("numbered");
    PumpMessages(1500); // the lines of its start are in
    std::vector<std::wstring> lines;
    const uint64_t start = job.GetReportLinesFrom(0, lines); // what the torrent logged so far
    job.ShowReport();
    const HWND window = ui.reports[job.id];
    ASSERT_NE(window, nullptr);
    MSG msg;
    while (::PeekMessageW(&msg, window, WM_REPORT_UPDATE, WM_REPORT_UPDATE, PM_REMOVE)) {
    }
    {
        std::lock_guard<std::mutex> guard(GetJobLock());
        job.AddReportLine(L"a");
        job.AddReportLine(L"b");
    }
    int updates = 0;
    while (::PeekMessageW(&msg, window, WM_REPORT_UPDATE, WM_REPORT_UPDATE, PM_REMOVE))
        ++updates;
    EXPECT_GE(updates, 2) << "posted for each line (the alerts may add more)";

    lines.clear();
    const uint64_t next = job.GetReportLinesFrom(start, lines);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], L"a");
    EXPECT_EQ(lines[1], L"b");
    lines.clear();
    EXPECT_EQ(job.GetReportLinesFrom(next, lines), next);
    EXPECT_TRUE(lines.empty()) << "nothing shown twice";

    // Past the bound, the oldest kept line keeps its number.
    {
        std::lock_guard<std::mutex> guard(GetJobLock());
        for (size_t i = 0; i < TJob::kMaxLogLines + 10; ++i)
            job.AddReportLine(L"line " + std::to_wstring(i));
    }
    lines.clear();
    const uint64_t last = job.GetReportLinesFrom(0, lines);
    ASSERT_EQ(lines.size(), TJob::kMaxLogLines);
    EXPECT_EQ(lines.back(), L"line " + std::to_wstring(TJob::kMaxLogLines + 9));
    lines.clear();
    job.GetReportLinesFrom(last - 3, lines);
    EXPECT_EQ(lines.size(), 3u);

    // Closed: no more posts to a window that may be gone.
    job.CloseReport();
    {
        std::lock_guard<std::mutex> guard(GetJobLock());
        job.AddReportLine(L"after");
    }
    EXPECT_FALSE(::IsWindow(window));
}

TEST_F(JobWindowsTest, ReportWindowsHideComeBackAndCloseWithTheJobTheMainWindowAndTheEnd)
{
    const unsigned first = AddSeedingJob("windows-a").id;
    const unsigned second = AddSeedingJob("windows-b").id;
    FindJob(first)->ShowReport();
    FindJob(second)->ShowReport();
    TakeReportCalls();

    // The main window shown: open reports come forward first.
    const int shows = ui.mainWindowShows;
    manager->CreateMainWindow();
    EXPECT_EQ(ui.mainWindowShows, shows + 1);
    const std::string a = std::to_string(first), b = std::to_string(second);
    EXPECT_EQ(TakeReportCalls(), (std::vector<std::string>{"activate " + a, "activate " + b}));

    // Closing the main window hides them.
    manager->PostCloseMainWindow();
    PumpUntil([&] { return !ui.GetMainWindow(); }, 50);
    EXPECT_EQ(TakeReportCalls(), (std::vector<std::string>{"hide " + a, "hide " + b}));

    // One job's report by request; all of them with the tray's command.
    manager->PostCloseJobReport(first);
    PumpUntil([&] { return !ui.reportCalls.empty(); }, 50);
    EXPECT_EQ(TakeReportCalls(), (std::vector<std::string>{"close " + a}));
    manager->PostCommand(ID_HIDE_ALL_TORRENT_WINDOWS);
    PumpUntil([&] { return ui.reportCalls.size() >= 2; }, 50);
    EXPECT_EQ(TakeReportCalls(), (std::vector<std::string>{"close " + a, "close " + b}));

    // A removed job's window goes with it; the end closes every one left.
    FindJob(second)->ShowReport();
    TakeReportCalls();
    manager->EraseJob(second);
    EXPECT_EQ(TakeReportCalls(), (std::vector<std::string>{"close " + b}));
    manager->Shutdown();
    EXPECT_EQ(TakeReportCalls(), (std::vector<std::string>{"close " + a}));
    DeleteJobManager();
}

TEST_F(JobWindowsTest, TheDialogCommandsReachTheirHandlersFromTheMenus)
{
    for (UINT id : {ID_HELP_ABOUT, ID_TOOLS_OPTIONS, ID_HELP_CHECK_UPDATES, ID_DOWNLOAD_TRANSLATIONS})
        manager->PostCommand(id);
    PumpUntil([&] { return manager->reached.size() >= 4; }, 50);
    EXPECT_EQ(manager->reached, (std::vector<std::string>{"about", "options", "update", "translations"}));
}

std::string ReadAll(const std::wstring& path)
{
    std::string text;
    FILE* file = _wfopen(path.c_str(), L"rb");
    if (!file)
        return text;
    char buffer[4096];
    for (size_t read; (read = std::fread(buffer, 1, sizeof(buffer), file)) > 0;)
        text.append(buffer, read);
    std::fclose(file);
    return text;
}

TEST_F(JobWindowsTest, APeerNoTrackerNamedIsConnectedAndTheAlertsWriteTheirLines)
{
    // A seeder of its own that nothing announces.
    const std::string seedFolder = MakeTestFolder("peer-seed");
    const std::string name = "added-peer.bin";
    info = LoadTestTorrent(MakeTestTorrent(seedFolder, name, 300000));
    std::unique_ptr<lt::session> seeder = MakeHermeticSession();
    AddSeedingTorrent(*seeder, info, seedFolder);
    const std::wstring logPath = JobLogFilePath(platform::Utf8ToWide(name));
    ::DeleteFileW(logPath.c_str());

    lt::add_torrent_params params;
    params.ti = info;
    params.save_path = MakeTestFolder("peer-leech");
    params.flags &= ~(lt::torrent_flags::paused | lt::torrent_flags::auto_managed);
    CJobManager::TJob& job = manager->InsertJob(manager->GetSession()->add_torrent(params), TorrentState{});
    const unsigned id = job.id;
    job.handle.force_recheck(); // its state changes again now that the job exists
    // Seen downloading: the job waits for a tracker's reply.
    ASSERT_TRUE(PumpUntil([&] { return !FindJob(id)->GetTrackerReplied(); }));

    LoopbackHttpServer tracker;
    tracker.Serve("/announce", {"d8:intervali1800e5:peers0:e"});
    job.handle.add_tracker(lt::announce_entry(platform::WideToUtf8(tracker.Url("/announce"))));
    job.handle.force_reannounce();
    EXPECT_TRUE(PumpUntil([&] { return FindJob(id)->GetTrackerReplied(); })) << "the reply sets the flag";

    FindJob(id)->ConnectPeer(lt::tcp::endpoint(boost::asio::ip::make_address_v4("127.0.0.1"), seeder->listen_port()));
    ASSERT_TRUE(PumpUntil([&] { return FindJob(id)->GetStatus().is_seeding; })) << "the added peer gave it all";
    PumpMessages(4500); // the last lines reach the file; the first finish leaves the four-second window

    const std::string file = ReadAll(logPath);
    EXPECT_NE(file.find("] block finished downloading ( piece: 0 block: 0 )"), std::string::npos) << file.substr(0, 800);
    EXPECT_NE(file.find("] Received response from the tracker successfully"), std::string::npos);
    std::vector<std::wstring> report;
    FindJob(id)->GetReportLinesFrom(0, report);
    bool piece = false, block = false;
    for (const std::wstring& line : report) {
        piece = piece || line.find(L"piece 0 finished downloading") != std::wstring::npos;
        block = block || line.find(L"block finished") != std::wstring::npos;
    }
    EXPECT_TRUE(piece) << "a piece line is for the report";
    EXPECT_FALSE(block) << "block lines go to the file only";

    // Removed, the torrent finishes again (a recheck): no line, nothing shown.
    const lt::torrent_handle handle = job.handle;
    const int shows = ui.mainWindowShows;
    manager->EraseJob(id);
    const size_t before = ReadAll(logPath).size();
    std::wstring recent;
    manager->GetLog().SetStoreToFile(recent, false);
    handle.force_recheck();
    bool finished = false;
    for (int i = 0; i < 300 && !finished; ++i, PumpMessages(100)) {
        manager->GetLog().SetStoreToFile(recent, false);
        finished = recent.find(L"Finished: ") != std::wstring::npos;
    }
    EXPECT_TRUE(finished) << "the finished alert came";
    PumpMessages(1500);
    EXPECT_EQ(ReadAll(logPath).size(), before) << "no job: no job line";
    EXPECT_EQ(ui.mainWindowShows, shows);
    manager->GetSession()->remove_torrent(handle);
}

} // namespace
