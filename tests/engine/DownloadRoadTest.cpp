// Adding and removing torrents through the job manager with a hermetic
// session, the folder watcher's scans, and the alert handlers' lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>
#include <windows.h>

#include <libtorrent/alert_types.hpp>
#include <libtorrent/error_code.hpp>
#include <libtorrent/session.hpp>
#include <libtorrent/torrent_status.hpp>
#include <libtorrent/write_resume_data.hpp>

#include "core/Autorun.h"
#include "core/RegistrySettings.h"
#include "core/SessionLock.h"
#include "engine/AlertDispatcher.h"
#include "core/AtomicFile.h"
#include "core/InfoHash.h"
#include "engine/JobManager.h"
#include "engine/TorrentFiles.h"
#include "engine/TorrentState.h"
#include "engine/TorrentsFolderWatcher.h"
#include "platform/StringConv.h"
#include "resources/resource.h"
#include "FakeJobManagerUi.h"
#include "HermeticSession.h"
#include "PumpMessages.h"
#include "TestTorrent.h"

namespace {

// A test hook that holds the thread calling it until the test releases it
// (20 s at most); the test can wait until it is reached.
struct HookGate {
    std::mutex mutex;
    std::condition_variable changed;
    bool reached = false;
    bool released = false;

    // With `lock` on `mutex` held.
    void Hold(std::unique_lock<std::mutex>& lock)
    {
        reached = true;
        changed.notify_all();
        changed.wait_for(lock, std::chrono::seconds(20), [&] { return released; });
    }
    bool WaitReached()
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(20), [&] { return reached; });
    }
};

bool Exists(const std::wstring& path)
{
    return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

void WriteBytes(const std::wstring& path, const std::string& bytes)
{
    ASSERT_EQ(WriteFileAtomically(path, bytes), S_OK);
}

CJobManager* NewJobManager()
{
    return new CJobManager([] { return MakeHermeticSession(); });
}

class DownloadRoadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Torrents finish here: the install offer only where a test answers it.
        GetSettings()->SetBool(L"View", L"AskToInstall", false);
        manager = NewJobManager();
    }
    void TearDown() override
    {
        GetSettings()->SetBool(L"View", L"AskToInstall", true);
        manager->Shutdown();
        DeleteJobManager();
        for (const lt::sha1_hash& hash : placed)
            RemoveJobFiles(hash);
    }
    // A torrent of a fresh file, stored in the data folder under its hash.
    lt::sha1_hash Place(const std::string& name, int size = 100000)
    {
        folder = MakeTestFolder("road");
        const std::vector<char> bytes = MakeTestTorrent(folder, name, size);
        const lt::sha1_hash hash = TorrentHash(LoadTestTorrent(bytes)->info_hashes());
        WriteBytes(TorrentFilePath(hash, kTorrentExtension), std::string(bytes.begin(), bytes.end()));
        placed.push_back(hash);
        return hash;
    }
    void Accept()
    {
        ui.filesAnswer.outcome = FilesDialogResult::Outcome::accepted;
        ui.filesAnswer.saveFolder = platform::Utf8ToWide(folder);
    }
    std::wstring TorrentPath(const lt::sha1_hash& hash) { return TorrentFilePath(hash, kTorrentExtension); }
    // A torrent added in an earlier run: its ".state" saves into its folder.
    lt::sha1_hash PlaceStored(const std::string& name, int32_t order, bool startResumed = false)
    {
        const lt::sha1_hash hash = Place(name);
        TorrentState state;
        state.save_path = platform::Utf8ToWide(folder);
        state.order = order;
        state.start_resumed = startResumed;
        EXPECT_EQ(SaveTorrentState(hash, state), S_OK);
        return hash;
    }
    // Serves the session's answers until `count` jobs exist (bounded).
    bool WaitForJobs(size_t count, bool* sawQuit = nullptr)
    {
        for (int i = 0; i < 400 && manager->GetJobs().size() < count; ++i)
            PumpMessages(50, sawQuit);
        return manager->GetJobs().size() == count;
    }

    // Answers the files dialog as scripted and counts the questions.
    FakeJobManagerUi ui;
    CJobManager* manager = nullptr;
    std::string folder;
    std::vector<lt::sha1_hash> placed;
};

// The watcher ends a downloader that has neither a job nor an add waiting
// for the session: while answers turn into jobs, another thread must never
// see neither (a downloader quit right after its torrent was answered).
TEST_F(DownloadRoadTest, WhileAnswersBecomeJobsTheManagerIsNeverWithoutJobs)
{
    // The gap lies in the answer to the only add of a manager without jobs:
    // a fresh manager each round, another thread asking all along.
    size_t seenWithout = 0;
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        manager->Shutdown();
        DeleteJobManager();
        const lt::sha1_hash hash = PlaceStored("only-" + std::to_string(round) + ".bin", 1);
        manager = NewJobManager();
        ASSERT_TRUE(manager->AddTorrentFromFile(TorrentPath(hash).c_str()).pending);
        std::atomic<bool> done{false};
        std::atomic<size_t> seen{0};
        std::thread asker([&] {
            while (!done)
                if (manager->HasNoJobs())
                    ++seen;
        });
        const bool added = WaitForJobs(1);
        done = true;
        asker.join();
        ASSERT_TRUE(added);
        seenWithout += seen;
    }
    EXPECT_EQ(seenWithout, 0u);
}

TEST_F(DownloadRoadTest, NewTorrentsAskAndGoFirst)
{
    const lt::sha1_hash a = Place("a.bin");
    Accept();
    ASSERT_FALSE(manager->AddTorrentFromFile(TorrentPath(a).c_str()).hash.is_all_zeros());
    const std::string folderA = folder;
    const lt::sha1_hash b = Place("b.bin");
    Accept();
    ASSERT_FALSE(manager->AddTorrentFromFile(TorrentPath(b).c_str()).hash.is_all_zeros());
    EXPECT_EQ(ui.filesAsked.size(), 2u);
    // The second came while the first still waited for the session's answer.
    EXPECT_TRUE(manager->GetJobs().empty()) << "the jobs follow the session's answers";
    ASSERT_TRUE(WaitForJobs(2));

    const CJobManager::TJob* jobA = &manager->FindJobByInfoHash(a)->second;
    const CJobManager::TJob* jobB = &manager->FindJobByInfoHash(b)->second;
    EXPECT_EQ(jobB->state.order, 1);
    EXPECT_EQ(jobA->state.order, 2);
    EXPECT_EQ(manager->GetJobOrder(), (JobOrder{jobB->id, jobA->id}));
    manager->FlushStateWrites();
    TorrentState stored;
    ASSERT_EQ(LoadTorrentState(a, stored), S_OK);
    EXPECT_EQ(stored.order, 2) << "the renumbered job's state is saved";
    EXPECT_EQ(stored.save_path, platform::Utf8ToWide(folderA));
    EXPECT_FALSE(stored.added_on.is_special());

    // Known torrents come back without a question, with their stored state,
    // once the session has answered.
    manager->Shutdown();
    DeleteJobManager();
    manager = NewJobManager();
    ASSERT_FALSE(manager->AddTorrentFromFile(TorrentPath(a).c_str()).hash.is_all_zeros());
    EXPECT_EQ(ui.filesAsked.size(), 2u) << "no new question";
    ASSERT_TRUE(WaitForJobs(1));
    EXPECT_EQ(manager->FindJobByInfoHash(a)->second.state.order, 2);
}

TEST_F(DownloadRoadTest, DeclinedTorrentsLeaveNothingRefusedOnesKeepEverything)
{
    const lt::sha1_hash hash = Place("declined.bin");
    ::CreateDirectoryW(TorrentFilePath(hash, L"").c_str(), nullptr);
    WriteBytes(TorrentFilePath(hash, L"\\link.url"), "[InternetShortcut]\r\n");
    WriteBytes(TorrentFilePath(hash, kFastResumeExtension), "d4:junk0:e");

    ui.filesAnswer.outcome = FilesDialogResult::Outcome::noAnswer; // the dialog ended with the program
    CJobManager::AddResult result = manager->AddTorrentFromFile(TorrentPath(hash).c_str());
    EXPECT_TRUE(result.hash.is_all_zeros());
    EXPECT_TRUE(result.refused);
    EXPECT_TRUE(Exists(TorrentPath(hash)));
    EXPECT_TRUE(Exists(TorrentFilePath(hash, L"\\link.url")));

    ui.filesAnswer.outcome = FilesDialogResult::Outcome::cancelled;
    result = manager->AddTorrentFromFile(TorrentPath(hash).c_str());
    EXPECT_TRUE(result.cancelled);
    for (const wchar_t* extension : {kTorrentExtension, kFastResumeExtension, kStateExtension, L""})
        EXPECT_FALSE(Exists(TorrentFilePath(hash, extension))) << platform::WideToUtf8(extension);
    EXPECT_TRUE(manager->GetJobs().empty());
}

TEST_F(DownloadRoadTest, ADuplicateDeletesOnlyItsOwnCopy)
{
    const lt::sha1_hash hash = Place("dup.bin");
    Accept();
    ASSERT_FALSE(manager->AddTorrentFromFile(TorrentPath(hash).c_str()).hash.is_all_zeros());
    // A copy while the add waits for the session's answer, then one once the job exists.
    for (const bool waiting : {true, false}) {
        SCOPED_TRACE(waiting ? "while the add waits" : "with its job");
        if (!waiting) {
            ASSERT_TRUE(WaitForJobs(1));
        }
        EXPECT_EQ(manager->GetJobs().empty(), waiting);
        const std::wstring copy = GetSettings()->GetDataFolder() + L"copy-of-dup.torrent";
        ASSERT_TRUE(::CopyFileW(TorrentPath(hash).c_str(), copy.c_str(), FALSE));
        const CJobManager::AddResult result = manager->AddTorrentFromFile(copy.c_str());
        EXPECT_TRUE(result.duplicate);
        EXPECT_FALSE(Exists(copy));
        EXPECT_TRUE(Exists(TorrentPath(hash)));
        EXPECT_TRUE(Exists(TorrentFilePath(hash, kStateExtension)));
    }
    EXPECT_EQ(ui.filesAsked.size(), 1u) << "a duplicate is not asked about";
    PumpMessages(200);
    EXPECT_EQ(manager->GetJobs().size(), 1u);
}

// The files dialog's answer hands the torrent to the session without
// waiting (a torrent of 100,000 files keeps the network thread busy for
// seconds); what follows a new add comes with the session's answer.
TEST_F(DownloadRoadTest, ANewTorrentsJobCountWindowAndSplashComeWithTheSessionsAnswer)
{
    const lt::sha1_hash hash = Place("follow.bin");
    // Without its data and peers it never completes: no completion splash or window.
    ASSERT_TRUE(::DeleteFileW(platform::Utf8ToWide(folder + "\\follow.bin").c_str()));
    Accept();
    ui.filesAnswer.openTorrentWindow = true;
    const int64_t added = manager->GetStatistic().GetCounters().torrentsAdded;
    const CJobManager::AddResult result = manager->AddTorrentFromFile(TorrentPath(hash).c_str());
    EXPECT_EQ(result.hash, hash);
    EXPECT_TRUE(result.pending);
    EXPECT_TRUE(manager->GetJobs().empty());
    EXPECT_EQ(manager->GetStatistic().GetCounters().torrentsAdded, added) << "not counted before the session holds it";
    EXPECT_TRUE(ui.splashRequests.empty());
    EXPECT_TRUE(ui.reportCalls.empty());
    EXPECT_TRUE(ui.selectedJobs.empty());

    ASSERT_TRUE(WaitForJobs(1));
    const CJobManager::TJob& job = manager->FindJobByInfoHash(hash)->second;
    EXPECT_EQ(manager->GetStatistic().GetCounters().torrentsAdded, added + 1);
    EXPECT_EQ(ui.selectedJobs, std::vector<unsigned>{job.id}) << "shown in the main window";
    ASSERT_FALSE(ui.reportCalls.empty());
    EXPECT_EQ(ui.reportCalls.back(), "show " + std::to_string(job.id)) << "its report window opened";
    ASSERT_EQ(ui.splashRequests.size(), 1u);
    EXPECT_EQ(ui.splashRequests[0].hash, hash);
    EXPECT_EQ(job.state.save_path, platform::Utf8ToWide(folder));
    lt::torrent_status status;
    ASSERT_TRUE(manager->GetStatusSnapshot().GetStatus(job.id, status));
    EXPECT_EQ(status.name, "follow.bin") << "a first status without asking the session";
}

// The program ends while a new torrent waits for the session: no job is made
// after the shutdown began, and the stored state brings it back at the next start.
TEST_F(DownloadRoadTest, ANewTorrentWaitingWhenTheProgramEndsComesBackAtTheNextStart)
{
    const lt::sha1_hash hash = Place("late.bin");
    Accept();
    ASSERT_TRUE(manager->AddTorrentFromFile(TorrentPath(hash).c_str()).pending);
    manager->Shutdown();
    PumpMessages(200);
    EXPECT_TRUE(manager->GetJobs().empty());
    DeleteJobManager();

    manager = NewJobManager();
    ASSERT_TRUE(manager->AddTorrentFromFile(TorrentPath(hash).c_str()).pending);
    EXPECT_EQ(ui.filesAsked.size(), 1u) << "known: no second question";
    ASSERT_TRUE(WaitForJobs(1));
    EXPECT_EQ(manager->FindJobByInfoHash(hash)->second.state.save_path, platform::Utf8ToWide(folder));
}

TEST_F(DownloadRoadTest, StoredTorrentsAreAddedWithoutWaitingAndTheirJobsFollowTheSessionsAnswers)
{
    const lt::sha1_hash first = PlaceStored("stored-b.bin", 2);
    const lt::sha1_hash second = PlaceStored("stored-a.bin", 1);
    const int64_t added = manager->GetStatistic().GetCounters().torrentsAdded;
    for (const lt::sha1_hash& hash : {first, second}) {
        const CJobManager::AddResult result = manager->AddTorrentFromFile(TorrentPath(hash).c_str());
        EXPECT_EQ(result.hash, hash);
        EXPECT_TRUE(result.pending);
    }
    // Nothing was served yet: the jobs come with the answers.
    EXPECT_TRUE(manager->GetJobs().empty());
    // A copy of a pending torrent is a duplicate like that of a job.
    const std::wstring copy = GetSettings()->GetDataFolder() + L"copy-of-stored.torrent";
    ASSERT_TRUE(::CopyFileW(TorrentPath(first).c_str(), copy.c_str(), FALSE));
    EXPECT_TRUE(manager->AddTorrentFromFile(copy.c_str()).duplicate);
    EXPECT_FALSE(Exists(copy));

    ASSERT_TRUE(WaitForJobs(2));
    EXPECT_TRUE(ui.filesAsked.empty());
    EXPECT_EQ(manager->GetStatistic().GetCounters().torrentsAdded, added) << "known torrents are not new";
    const CJobManager::TJob& a = manager->FindJobByInfoHash(second)->second;
    const CJobManager::TJob& b = manager->FindJobByInfoHash(first)->second;
    EXPECT_EQ(manager->GetJobOrder(), (JobOrder{a.id, b.id})) << "by the stored order";
    EXPECT_EQ(a.GetName(), L"stored-a.bin");
    EXPECT_TRUE(a.handle.is_valid());
    lt::torrent_status status;
    ASSERT_TRUE(manager->GetStatusSnapshot().GetStatus(a.id, status));
    EXPECT_EQ(status.name, "stored-a.bin") << "a first status without asking the session";
}

TEST_F(DownloadRoadTest, ADownloaderWaitingForItsStoredTorrentsDoesNotQuit)
{
    ASSERT_FALSE(CRegistrySettings::IsInstalledCopyRegistered(nullptr)) << "a downloader";
    PlaceStored("waited-1.bin", 1);
    PlaceStored("waited-2.bin", 2);
    // The real watcher: its first scan ends while both adds still wait for
    // the session, and a downloader without jobs would end itself there.
    manager->SetReady(false);
    bool sawQuit = false;
    EXPECT_TRUE(WaitForJobs(2, &sawQuit));
    PumpMessages(300, &sawQuit);
    EXPECT_FALSE(sawQuit);
}

TEST_F(DownloadRoadTest, ADownloaderStartsWithWindowsExactlyWhileAJobWantsToStartResumed)
{
    ASSERT_FALSE(CRegistrySettings::IsInstalledCopyRegistered(nullptr)) << "a downloader";
    SetAutorun(GetSettings(), false);
    struct Step {
        const char* what;
        const char* add;    // a stored torrent added, or none
        bool resumed;       // whether it wants to start resumed
        const char* remove; // a job removed, or none
        bool enabled;       // the start-with-Windows entry afterwards
    };
    const Step steps[] = {
        {"a paused job", "paused.bin", false, nullptr, false},
        {"a resumed job", "resumed.bin", true, nullptr, true},
        {"the paused one gone", nullptr, false, "paused.bin", true},
        {"another resumed job", "resumed-2.bin", true, nullptr, true},
        {"one resumed one left", nullptr, false, "resumed.bin", true},
        {"the last one gone", nullptr, false, "resumed-2.bin", false},
    };
    std::map<std::string, lt::sha1_hash> hashes;
    int32_t order = 0;
    for (const Step& step : steps) {
        if (step.add) {
            const size_t before = manager->GetJobs().size();
            hashes[step.add] = PlaceStored(step.add, ++order, step.resumed);
            ASSERT_TRUE(manager->AddTorrentFromFile(TorrentPath(hashes[step.add]).c_str()).pending) << step.what;
            ASSERT_TRUE(WaitForJobs(before + 1)) << step.what;
        }
        if (step.remove)
            manager->RemoveTorrent(hashes.at(step.remove), false);
        EXPECT_EQ(IsAutorunEnabled(GetSettings()), step.enabled) << step.what;
    }
    SetAutorun(GetSettings(), false);
}

// The shell refuses icons before the taskbar is ready (Wine's never does:
// a stand-in refuses here). The icon is tried again every second after the
// first scan, and at once when the shell says "TaskbarCreated".
TEST_F(DownloadRoadTest, ARefusedTrayIconIsAddedOnceTheShellTakesIt)
{
    struct Shell {
        std::atomic<bool> refuse{true};
        std::atomic<int> adds{0};
    };
    auto shell = std::make_shared<Shell>(); // the tray outlives the test's body
    manager->GetTray().SetShell([shell](DWORD message, NOTIFYICONDATAW*) {
        if (message != NIM_ADD)
            return TRUE;
        ++shell->adds;
        return shell->refuse ? FALSE : TRUE;
    });
    PlaceStored("tray.bin", 1); // a downloader with a torrent does not end itself
    manager->SetReady(false);
    for (int i = 0; i < 200 && shell->adds < 3; ++i)
        PumpMessages(50);
    EXPECT_GE(shell->adds, 3) << "tried again after the first scan";
    EXPECT_EQ(manager->GetTrayIconId(), 0u);

    shell->refuse = false;
    const int before = shell->adds;
    ::SendMessageW(manager->m_hWnd, CJobManager::TaskbarCreatedMessage(), 0, 0);
    EXPECT_EQ(shell->adds, before + 1) << "added when the taskbar came";
    EXPECT_NE(manager->GetTrayIconId(), 0u);
    PumpMessages(1500);
    EXPECT_EQ(shell->adds, before + 1) << "an icon that exists is not added again";
}

TEST_F(DownloadRoadTest, ATorrentArrivingWhileTheExitConfirmationIsOpenWaitsForTheAnswer)
{
    const lt::sha1_hash hash = Place("during-exit.bin");
    Accept();
    GetSettings()->SetBool(L"View", L"ShowExitConfirmation", true);
    CJobManager::AddResult during;
    ui.answers.push_back({IDNO});
    ui.onQuestion = [&] { during = manager->AddTorrentFromFile(TorrentPath(hash).c_str()); };
    manager->PostCommand(ID_FILE_EXIT);
    PumpMessages(200);
    ui.onQuestion = nullptr;
    ASSERT_EQ(ui.questions.size(), 1u) << "the exit confirmation was asked";
    EXPECT_TRUE(during.refused);
    EXPECT_TRUE(during.hash.is_all_zeros());
    EXPECT_TRUE(ui.filesAsked.empty()) << "no files dialog inside the confirmation's modal loop";
    EXPECT_GE(ui.activations, 1) << "the confirmation is brought to the top";
    EXPECT_TRUE(Exists(TorrentPath(hash))) << "nothing is deleted";
    // Answered No: the next scan adds it.
    EXPECT_FALSE(manager->AddTorrentFromFile(TorrentPath(hash).c_str()).hash.is_all_zeros());
    EXPECT_EQ(ui.filesAsked.size(), 1u);
    EXPECT_TRUE(WaitForJobs(1));
}

TEST_F(DownloadRoadTest, ATorrentWhoseHashHasAJobIsKnownAndNotReadAgainAtEveryScan)
{
    // The job came from a file not named by its hash; the hash-named file
    // (a second instance's, say) arrives later and is the torrent's own.
    const lt::sha1_hash hash = Place("known.bin");
    const std::wstring other = GetSettings()->GetDataFolder() + L"known-by-another-name.torrent";
    ASSERT_TRUE(::MoveFileW(TorrentPath(hash).c_str(), other.c_str()));
    Accept();
    ASSERT_FALSE(manager->AddTorrentFromFile(other.c_str()).hash.is_all_zeros());
    ASSERT_TRUE(::CopyFileW(other.c_str(), TorrentPath(hash).c_str(), FALSE));

    int sent = 0;
    CTorrentsFolderWatcher::Hooks hooks;
    hooks.addBatch = [&](const std::vector<std::wstring>& paths) {
        for (const std::wstring& path : paths)
            sent += _wcsicmp(path.c_str(), TorrentPath(hash).c_str()) == 0;
        return manager->SendAddTorrentFiles(paths);
    };
    hooks.noJobs = [] { return false; };
    hooks.isInstalled = [] { return true; };
    hooks.quit = [] {};
    CTorrentsFolderWatcher watcher(GetSettings()->GetDataFolder(), hooks);
    for (int scan = 0; scan < 3; ++scan)
        watcher.Scan();
    EXPECT_EQ(sent, 1) << "read once, then known";
    EXPECT_TRUE(Exists(TorrentPath(hash))) << "the torrent's own file stays";
    EXPECT_TRUE(WaitForJobs(1));
    ::DeleteFileW(other.c_str());
}

// The stored torrents a new manager read while its session started are
// added as they are now: a state file written or removed since is read again.
TEST_F(DownloadRoadTest, TorrentsReadAheadAtTheStartAreReadAgainWhenTheirStateFilesChanged)
{
    struct Case {
        const char* name;
        void (*change)(const lt::sha1_hash& hash, const lt::torrent_info& info);
        int32_t order;       // the job's
        int uploadLimit;     // the torrent's, -1 for none
        size_t questions;    // files dialogs
    };
    const Case cases[] = {
        {"unchanged", [](const lt::sha1_hash&, const lt::torrent_info&) {}, 5, -1, 0},
        {"state rewritten",
         [](const lt::sha1_hash& hash, const lt::torrent_info&) {
             TorrentState state;
             ASSERT_EQ(LoadTorrentState(hash, state), S_OK);
             state.order = 9;
             ASSERT_EQ(SaveTorrentState(hash, state), S_OK);
         },
         9, -1, 0},
        {"resume data written",
         [](const lt::sha1_hash& hash, const lt::torrent_info& info) {
             lt::add_torrent_params params;
             params.info_hashes = info.info_hashes();
             params.upload_limit = 7000;
             const std::vector<char> bytes = lt::write_resume_data_buf(params);
             WriteBytes(TorrentFilePath(hash, kFastResumeExtension), std::string(bytes.begin(), bytes.end()));
         },
         5, 7000, 0},
        {"state removed: a new torrent",
         [](const lt::sha1_hash& hash, const lt::torrent_info&) {
             ASSERT_TRUE(::DeleteFileW(TorrentFilePath(hash, kStateExtension).c_str()));
         },
         1, -1, 1},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        manager->Shutdown();
        DeleteJobManager();
        const lt::sha1_hash hash = PlaceStored("ahead-" + std::to_string(++index) + ".bin", 5);
        manager = NewJobManager();
        manager->JoinReadAhead();
        std::string bytes;
        ASSERT_EQ(ReadWholeFile(TorrentPath(hash), bytes), S_OK);
        c.change(hash, *LoadTestTorrent(std::vector<char>(bytes.begin(), bytes.end())));
        Accept();
        ui.filesAsked.clear();

        const std::vector<bool> taken = manager->SendAddTorrentFiles({TorrentPath(hash)});
        ASSERT_EQ(taken, std::vector<bool>{true});
        ASSERT_TRUE(WaitForJobs(1));
        CJobManager::TJob& job = manager->FindJobByInfoHash(hash)->second;
        EXPECT_EQ(job.state.order, c.order);
        EXPECT_EQ(job.handle.upload_limit(), c.uploadLimit);
        EXPECT_EQ(ui.filesAsked.size(), c.questions);
        manager->RemoveTorrent(hash, false);
    }
}

// A new torrent goes first; the other jobs' renumbered states are written on
// the state writer's thread (held at its first write here, while the add has
// returned), and what happens to a job meanwhile is what its file ends with.
TEST_F(DownloadRoadTest, TheRenumberedStatesOfANewTorrentAreWrittenOnTheirOwnThreadNewestLast)
{
    enum class Meanwhile { nothing, ownSave, removed, exit };
    struct Case {
        const char* name;
        Meanwhile meanwhile;
    };
    const Case cases[] = {
        {"nothing", Meanwhile::nothing},
        {"the second job saves its own state", Meanwhile::ownSave},
        {"the second job is removed", Meanwhile::removed},
        {"the program ends", Meanwhile::exit},
    };
    using Gate = HookGate;
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        manager->Shutdown();
        DeleteJobManager();
        ++index;
        const lt::sha1_hash first = PlaceStored("room-a" + std::to_string(index) + ".bin", 1);
        const lt::sha1_hash second = PlaceStored("room-b" + std::to_string(index) + ".bin", 2);
        auto gate = std::make_shared<Gate>();
        CJobManager::TTestHooks hooks;
        hooks.writingState = [gate](const std::wstring&) {
            std::unique_lock<std::mutex> lock(gate->mutex);
            if (gate->reached)
                return; // only the first is held
            gate->Hold(lock);
        };
        manager = new CJobManager([] { return MakeHermeticSession(); }, hooks);
        ASSERT_TRUE(manager->AddTorrentFromFile(TorrentPath(first).c_str()).pending);
        ASSERT_TRUE(manager->AddTorrentFromFile(TorrentPath(second).c_str()).pending);
        ASSERT_TRUE(WaitForJobs(2));

        const lt::sha1_hash fresh = Place("room-new" + std::to_string(index) + ".bin");
        Accept();
        ASSERT_TRUE(manager->AddTorrentFromFile(TorrentPath(fresh).c_str()).pending);
        EXPECT_TRUE(gate->WaitReached()) << "the renumbered states are written on a thread of their own";
        TorrentState own;
        switch (c.meanwhile) {
        case Meanwhile::nothing:
            break;
        case Meanwhile::ownSave: {
            CJobManager::TJob& job = manager->FindJobByInfoHash(second)->second;
            own = job.state;
            own.remove_when_done = true;
            job.SetState(own, true);
            break;
        }
        case Meanwhile::removed:
            manager->RemoveTorrent(second, false);
            break;
        case Meanwhile::exit:
            break;
        }
        {
            std::lock_guard<std::mutex> guard(gate->mutex);
            gate->released = true;
            gate->changed.notify_all();
        }
        if (c.meanwhile == Meanwhile::exit) {
            manager->Shutdown();
            DeleteJobManager();
            manager = NewJobManager();
        } else {
            manager->FlushStateWrites();
        }

        TorrentState stored;
        ASSERT_EQ(LoadTorrentState(fresh, stored), S_OK);
        EXPECT_EQ(stored.order, 1);
        ASSERT_EQ(LoadTorrentState(first, stored), S_OK);
        EXPECT_EQ(stored.order, 2);
        if (c.meanwhile == Meanwhile::removed) {
            EXPECT_FALSE(Exists(TorrentFilePath(second, kStateExtension))) << "a removed torrent's state stays gone";
        } else {
            ASSERT_EQ(LoadTorrentState(second, stored), S_OK);
            EXPECT_EQ(stored.order, 3);
            EXPECT_EQ(stored.remove_when_done, c.meanwhile == Meanwhile::ownSave) << "the newest state is the one left";
        }
        for (const lt::sha1_hash& hash : {first, second, fresh}) {
            if (manager->FindJobByInfoHash(hash) != manager->GetJobs().end())
                manager->RemoveTorrent(hash, false);
        }
    }
}

// A start's read-ahead held at a stored torrent: a new torrent of the folder,
// one not named by its hash and one placed after the folder was listed are
// each read by the scan at once, not after the whole read-ahead.
TEST_F(DownloadRoadTest, AFileTheReadAheadSkipsOrNeverListedIsNotWaitedFor)
{
    enum class Kind { namedByItsHash, otherName, placedAfterTheListing };
    struct Case {
        const char* name;
        Kind kind;
    };
    const Case cases[] = {
        {"a new torrent named by its hash", Kind::namedByItsHash},
        {"a new torrent of another name", Kind::otherName},
        {"a new torrent placed after the listing", Kind::placedAfterTheListing},
    };
    struct Gate : HookGate {
        std::wstring held;
        bool left = false; // the held reader went on
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        manager->Shutdown();
        DeleteJobManager();
        ++index;
        const lt::sha1_hash stored = PlaceStored("held-" + std::to_string(index) + ".bin", 1);
        std::wstring path;
        lt::sha1_hash fresh;
        const auto placeNew = [&] {
            if (c.kind == Kind::otherName) {
                folder = MakeTestFolder("road");
                const std::vector<char> bytes = MakeTestTorrent(folder, "new-" + std::to_string(index) + ".bin", 100000);
                fresh = TorrentHash(LoadTestTorrent(bytes)->info_hashes());
                placed.push_back(fresh);
                path = GetSettings()->GetDataFolder() + L"new-" + std::to_wstring(index) + L".torrent";
                WriteBytes(path, std::string(bytes.begin(), bytes.end()));
            } else {
                fresh = Place("new-" + std::to_string(index) + ".bin");
                path = TorrentPath(fresh);
            }
        };
        if (c.kind != Kind::placedAfterTheListing)
            placeNew();

        auto gate = std::make_shared<Gate>();
        gate->held = TorrentPath(stored);
        CJobManager::TTestHooks hooks;
        hooks.readingAhead = [gate](const std::wstring& read) {
            std::unique_lock<std::mutex> lock(gate->mutex);
            if (_wcsicmp(read.c_str(), gate->held.c_str()) != 0)
                return;
            gate->Hold(lock);
            gate->left = true; // released, or given up
        };
        manager = new CJobManager([] { return MakeHermeticSession(); }, hooks);
        ASSERT_TRUE(gate->WaitReached());
        if (c.kind == Kind::placedAfterTheListing)
            placeNew();
        Accept();
        ui.filesAsked.clear();

        const std::vector<bool> taken = manager->SendAddTorrentFiles({path});
        bool stillHeld;
        {
            std::lock_guard<std::mutex> guard(gate->mutex);
            stillHeld = !gate->left;
            gate->released = true;
            gate->changed.notify_all();
        }
        manager->JoinReadAhead();
        EXPECT_TRUE(stillHeld) << "the add waited for the whole read-ahead";
        EXPECT_EQ(taken, std::vector<bool>{true});
        EXPECT_EQ(ui.filesAsked.size(), 1u) << "a new torrent asks";
        ASSERT_TRUE(WaitForJobs(1));
        manager->RemoveTorrent(fresh, false);
        ::DeleteFileW(path.c_str());
        RemoveJobFiles(stored);
    }
}

// A scan hands its new files to the user-interface thread in batches of at
// most kAddBatchSize, in order, with the session lock free meanwhile; the
// stored torrents all get their jobs and are known, a file that is not a
// torrent is tried again at the next scan.
TEST_F(DownloadRoadTest, AScanAddsItsNewFilesInBatchesWithTheSessionLockFree)
{
    std::vector<std::wstring> stored;
    for (int i = 0; i < static_cast<int>(kAddBatchSize) + 2; ++i)
        stored.push_back(TorrentPath(PlaceStored("batch" + std::to_string(i) + ".bin", i + 1)));
    const std::wstring broken = GetSettings()->GetDataFolder() + L"broken.torrent";
    WriteBytes(broken, "d4:infoi1ee");
    const auto contains = [](const std::vector<std::wstring>& paths, const std::wstring& path) {
        return std::any_of(paths.begin(), paths.end(),
                           [&](const std::wstring& p) { return _wcsicmp(p.c_str(), path.c_str()) == 0; });
    };

    std::vector<size_t> sizes;
    std::vector<std::wstring> handed;
    bool lockFree = true;
    CTorrentsFolderWatcher::Hooks hooks;
    hooks.addBatch = [&](const std::vector<std::wstring>& paths) {
        sizes.push_back(paths.size());
        handed.insert(handed.end(), paths.begin(), paths.end());
        HANDLE lock = INVALID_HANDLE_VALUE;
        lockFree = lockFree && LockSessionFile(lock, 0);
        UnlockSessionFile(lock);
        return manager->SendAddTorrentFiles(paths);
    };
    hooks.noJobs = [] { return false; };
    hooks.isInstalled = [] { return true; };
    hooks.quit = [] {};
    CTorrentsFolderWatcher watcher(GetSettings()->GetDataFolder(), hooks);
    watcher.Scan();
    EXPECT_TRUE(lockFree) << "the session lock is released while a batch is added";
    EXPECT_GE(sizes.size(), 2u);
    for (size_t size : sizes)
        EXPECT_LE(size, kAddBatchSize);
    EXPECT_TRUE(std::is_sorted(handed.begin(), handed.end()));
    for (const std::wstring& path : stored)
        EXPECT_TRUE(contains(handed, path)) << platform::WideToUtf8(path);
    EXPECT_TRUE(contains(handed, broken));
    EXPECT_TRUE(WaitForJobs(stored.size()));
    for (const std::wstring& path : stored)
        EXPECT_TRUE(contains({watcher.Known().begin(), watcher.Known().end()}, path));
    EXPECT_FALSE(contains({watcher.Known().begin(), watcher.Known().end()}, broken));

    handed.clear();
    watcher.Scan();
    EXPECT_TRUE(contains(handed, broken)) << "not a torrent: tried again";
    for (const std::wstring& path : stored)
        EXPECT_FALSE(contains(handed, path)) << "known: not read again";
    ::DeleteFileW(broken.c_str());
}

// A start with more stored torrents than two batches, their stored order
// unlike the folder's: the scan takes each from the read-ahead as soon as it
// is read, and every one gets its job, in the stored order, without a question.
TEST_F(DownloadRoadTest, AStartWithManyStoredTorrentsShowsEveryJobInTheStoredOrder)
{
    constexpr int kTorrents = static_cast<int>(kAddBatchSize) * 2 + 21;
    std::map<int32_t, lt::sha1_hash> byOrder;
    for (int i = 0; i < kTorrents; ++i) {
        const int32_t order = (i * 53) % kTorrents + 1; // every order once, shuffled
        byOrder[order] = PlaceStored("start" + std::to_string(i) + ".bin", order);
    }
    manager->Shutdown();
    DeleteJobManager();
    manager = NewJobManager(); // reads them ahead while its session starts
    ASSERT_EQ(byOrder.size(), static_cast<size_t>(kTorrents));
    CTorrentsFolderWatcher::Hooks hooks;
    hooks.addBatch = [&](const std::vector<std::wstring>& paths) { return manager->SendAddTorrentFiles(paths); };
    hooks.noJobs = [] { return false; };
    hooks.isInstalled = [] { return true; };
    hooks.quit = [] {};
    CTorrentsFolderWatcher watcher(GetSettings()->GetDataFolder(), hooks);
    watcher.Scan();
    ASSERT_TRUE(WaitForJobs(kTorrents));
    EXPECT_TRUE(ui.filesAsked.empty());
    std::vector<unsigned> expected;
    for (const auto& [order, hash] : byOrder) {
        const auto job = manager->FindJobByInfoHash(hash);
        ASSERT_NE(job, manager->GetJobs().end()) << "order " << order;
        EXPECT_EQ(job->second.state.order, order);
        expected.push_back(job->first);
    }
    EXPECT_EQ(manager->GetJobOrder(), expected);
    EXPECT_EQ(manager->GetStatusSnapshot().Size(), static_cast<size_t>(kTorrents));
}

// Counts what reaches the window: the session's answers per message, and
// the save round's requests (still made).
class CountingJobManager : public CJobManager {
public:
    CountingJobManager() : CJobManager([] { return MakeHermeticSession(); }) {}
    std::vector<size_t> answerMessages; // answers in each WM_JM_TORRENTS_ADDED
    std::vector<unsigned> asked;        // jobs whose resume data was asked for

protected:
    LRESULT DispatchPrivate(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_JM_TORRENTS_ADDED)
            answerMessages.push_back(reinterpret_cast<const std::vector<TAddedTorrent>*>(wParam)->size());
        return CJobManager::DispatchPrivate(message, wParam, lParam);
    }
    void RequestResumeData(TJob& job, lt::resume_data_flags_t flags) override
    {
        asked.push_back(job.id);
        CJobManager::RequestResumeData(job, flags);
    }
};

// More stored torrents than a slice, handed to the session while the window
// serves nothing: their answers come in messages of at most a slice each,
// and every one gets its job in the stored order.
TEST_F(DownloadRoadTest, ManyAnswersOfTheSessionReachTheWindowInSlices)
{
    constexpr int kTorrents = static_cast<int>(CJobManager::kAddedSliceSize) * 2 + 5;
    std::vector<lt::sha1_hash> stored;
    for (int i = 0; i < kTorrents; ++i)
        stored.push_back(PlaceStored("answers" + std::to_string(i) + ".bin", kTorrents - i));
    manager->Shutdown();
    DeleteJobManager();
    auto* counting = new CountingJobManager;
    manager = counting;
    for (const lt::sha1_hash& hash : stored)
        ASSERT_TRUE(manager->AddTorrentFromFile(TorrentPath(hash).c_str()).pending);
    ASSERT_TRUE(WaitForJobs(kTorrents));
    size_t answers = 0;
    for (size_t size : counting->answerMessages) {
        EXPECT_LE(size, CJobManager::kAddedSliceSize);
        answers += size;
    }
    EXPECT_EQ(answers, static_cast<size_t>(kTorrents));
    std::vector<unsigned> expected;
    for (auto it = stored.rbegin(); it != stored.rend(); ++it)
        expected.push_back(manager->FindJobByInfoHash(*it)->first);
    EXPECT_EQ(manager->GetJobOrder(), expected);
}

// The ten-second save round asks one slice of jobs at once and the rest in
// slices posted between messages, every job once, in the jobs' order.
TEST_F(DownloadRoadTest, TheSaveRoundAsksInSlicesBetweenMessages)
{
    constexpr int kTorrents = static_cast<int>(CJobManager::kSaveRoundSliceRequests) * 2 + 3;
    std::vector<lt::sha1_hash> stored;
    for (int i = 0; i < kTorrents; ++i)
        stored.push_back(PlaceStored("round" + std::to_string(i) + ".bin", i + 1));
    manager->Shutdown();
    DeleteJobManager();
    auto* counting = new CountingJobManager;
    manager = counting;
    ::KillTimer(manager->m_hWnd, kSaveTimer); // the round below is the only one
    for (const lt::sha1_hash& hash : stored)
        ASSERT_TRUE(manager->AddTorrentFromFile(TorrentPath(hash).c_str()).pending);
    ASSERT_TRUE(WaitForJobs(kTorrents));
    ASSERT_FALSE(manager->HasPendingAdds());

    counting->asked.clear();
    manager->SendMessage(WM_TIMER, kSaveTimer, 0);
    EXPECT_EQ(counting->asked.size(), CJobManager::kSaveRoundSliceRequests) << "one slice at once";
    for (int i = 0; i < 200 && counting->asked.size() < static_cast<size_t>(kTorrents); ++i)
        PumpMessages(50);
    ASSERT_GE(counting->asked.size(), static_cast<size_t>(kTorrents));
    const std::vector<unsigned> round(counting->asked.begin(), counting->asked.begin() + kTorrents);
    std::vector<unsigned> ids;
    for (const auto& [id, job] : manager->GetJobs())
        ids.push_back(id);
    EXPECT_EQ(round, ids) << "every job once, in order";
}

// A session that refuses every torrent: the parameters name a hash the
// torrent does not have.
class RefusingJobManager : public CJobManager {
public:
    RefusingJobManager() : CJobManager([] { return MakeHermeticSession(); }) {}

protected:
    void PrepareSessionAdd(lt::add_torrent_params& params) override
    {
        params.info_hashes = lt::info_hash_t(lt::sha1_hash("not this torrent...."));
    }
};

TEST_F(DownloadRoadTest, ATorrentTheSessionRefusesMakesNoJobIsNotCountedAndIsTriedAgain)
{
    manager->Shutdown();
    DeleteJobManager();
    manager = new RefusingJobManager;
    const lt::sha1_hash hash = Place("refused.bin");
    Accept();
    const int64_t added = manager->GetStatistic().GetCounters().torrentsAdded;
    // The session's refusal comes later; the new torrent's is logged as
    // the add's error line.
    EXPECT_TRUE(manager->AddTorrentFromFile(TorrentPath(hash).c_str()).pending);
    EXPECT_EQ(ui.filesAsked.size(), 1u);
    for (int i = 0; i < 200 && manager->HasPendingAdds(); ++i)
        PumpMessages(50);
    EXPECT_FALSE(manager->HasPendingAdds()) << "the refusal was answered";
    EXPECT_TRUE(manager->GetJobs().empty());
    std::string log;
    const std::string line =
        "Torrents folder: " + lt::errors::make_error_code(lt::errors::mismatching_info_hash).message();
    for (int i = 0; i < 100 && log.find(line) == std::string::npos; ++i, PumpMessages(50))
        ReadWholeFile(L"c:\\Crvapp.log", log);
    EXPECT_NE(log.find(line), std::string::npos) << log;
    EXPECT_EQ(manager->GetStatistic().GetCounters().torrentsAdded, added) << "counted only once it is added";
    EXPECT_TRUE(Exists(TorrentPath(hash))) << "a failed add deletes nothing";

    // Its state was stored: the next scans add it without waiting, and a
    // refusal that comes later sends it round again.
    int sent = 0;
    CTorrentsFolderWatcher::Hooks hooks;
    hooks.addBatch = [&](const std::vector<std::wstring>& paths) {
        sent += static_cast<int>(paths.size());
        return manager->SendAddTorrentFiles(paths);
    };
    hooks.noJobs = [] { return false; };
    hooks.isInstalled = [] { return true; };
    hooks.quit = [] {};
    hooks.takeFailed = [&] { return manager->TakeFailedTorrentFiles(); };
    CTorrentsFolderWatcher watcher(GetSettings()->GetDataFolder(), hooks);
    watcher.Scan();
    EXPECT_EQ(sent, 1);
    for (int i = 0; i < 200 && manager->HasPendingAdds(); ++i)
        PumpMessages(50);
    EXPECT_FALSE(manager->HasPendingAdds()) << "the refusal was answered";
    EXPECT_TRUE(manager->GetJobs().empty());
    watcher.Scan();
    EXPECT_EQ(sent, 2) << "a refused torrent is tried again at the next scan";
    for (int i = 0; i < 200 && manager->HasPendingAdds(); ++i)
        PumpMessages(50);
    EXPECT_TRUE(manager->GetJobs().empty());
    EXPECT_EQ(manager->GetStatistic().GetCounters().torrentsAdded, added);
}

// Requests the quit just before a torrent goes to the session, once asked
// to: its answer comes while the program ends.
class QuittingJobManager : public CJobManager {
public:
    QuittingJobManager() : CJobManager([] { return MakeHermeticSession(); }) {}
    bool quitAtAdd = false;

protected:
    void PrepareSessionAdd(lt::add_torrent_params&) override
    {
        if (quitAtAdd)
            RequestQuit();
    }
};

// The exit's resume-data wait serves the messages the alert pump sends and
// the ones other processes send: once the quit is requested, none of them
// opens a window (main window, report, splash) or a balloon.
TEST_F(DownloadRoadTest, NoWindowOpensOnceTheQuitIsRequested)
{
    manager->Shutdown();
    DeleteJobManager();
    auto* quitting = new QuittingJobManager;
    manager = quitting;
    auto balloons = std::make_shared<std::wstring>(); // the tray outlives the test's body
    manager->GetTray().SetShell([balloons](DWORD, NOTIFYICONDATAW* data) {
        if (data->uFlags & NIF_INFO)
            *balloons += data->szInfo;
        return TRUE;
    });
    ASSERT_TRUE(manager->EnsureTrayIcon());
    // A download that never completes by itself: its data is gone.
    const lt::sha1_hash first = Place("ending-first.bin");
    ASSERT_TRUE(::DeleteFileW(platform::Utf8ToWide(folder + "\\ending-first.bin").c_str()));
    Accept();
    ui.filesAnswer.openTorrentWindow = false;
    ASSERT_TRUE(manager->AddTorrentFromFile(TorrentPath(first).c_str()).pending);
    ASSERT_TRUE(WaitForJobs(1));
    const unsigned firstId = manager->FindJobByInfoHash(first)->first;
    const int shows = ui.mainWindowShows;
    ASSERT_EQ(ui.GetMainWindow(), nullptr);
    const size_t splashes = ui.splashRequests.size();
    const size_t reports = ui.reportCalls.size();

    const lt::sha1_hash second = Place("ending-second.bin");
    Accept();
    ui.filesAnswer.openTorrentWindow = true;
    quitting->quitAtAdd = true;
    ASSERT_TRUE(manager->AddTorrentFromFile(TorrentPath(second).c_str()).pending);
    bool quit = false;
    for (int i = 0; i < 200 && manager->HasPendingAdds(); ++i)
        PumpMessages(50, &quit);
    EXPECT_TRUE(quit);
    EXPECT_FALSE(manager->HasPendingAdds()) << "the session answered";
    manager->SendTorrentFinished(firstId);
    ::SendMessageW(manager->m_hWnd, WM_JM_SHOW_MAIN_WINDOW, 0, 0); // a second start's show request
    PumpMessages(200);

    EXPECT_EQ(ui.mainWindowShows, shows);
    EXPECT_EQ(ui.GetMainWindow(), nullptr);
    EXPECT_EQ(ui.reportCalls.size(), reports);
    EXPECT_EQ(ui.splashRequests.size(), splashes);
    EXPECT_TRUE(balloons->empty()) << platform::WideToUtf8(*balloons);
}

TEST_F(DownloadRoadTest, RemovalWithAndWithoutTheDownloadedData)
{
    const lt::sha1_hash kept = Place("kept.bin");
    const std::string keptFolder = folder;
    Accept();
    ASSERT_FALSE(manager->AddTorrentFromFile(TorrentPath(kept).c_str()).hash.is_all_zeros());
    const lt::sha1_hash gone = Place("gone.bin");
    const std::string goneFolder = folder;
    Accept();
    ASSERT_FALSE(manager->AddTorrentFromFile(TorrentPath(gone).c_str()).hash.is_all_zeros());
    ASSERT_TRUE(WaitForJobs(2));
    ::CreateDirectoryW(TorrentFilePath(gone, L"").c_str(), nullptr);
    ::CreateDirectoryW(TorrentFilePath(gone, L"\\nested").c_str(), nullptr);
    WriteBytes(TorrentFilePath(gone, L"\\nested\\x.url"), "x");
    ::SetFileAttributesW(TorrentPath(gone).c_str(), FILE_ATTRIBUTE_READONLY);

    manager->RemoveTorrent(kept, false);
    manager->RemoveTorrent(gone, true);
    EXPECT_TRUE(manager->GetJobs().empty());
    EXPECT_TRUE(manager->GetJobOrder().empty());
    for (const lt::sha1_hash& hash : {kept, gone}) {
        for (const wchar_t* extension : {kTorrentExtension, kFastResumeExtension, kStateExtension, L""})
            EXPECT_FALSE(Exists(TorrentFilePath(hash, extension)));
    }
    EXPECT_TRUE(Exists(platform::Utf8ToWide(keptFolder + "\\kept.bin")));
    bool deleted = false;
    for (int i = 0; i < 100 && !deleted; ++i, ::Sleep(50))
        deleted = !Exists(platform::Utf8ToWide(goneFolder + "\\gone.bin"));
    EXPECT_TRUE(deleted) << "the downloaded data goes with the torrent";
}

// A torrent whose own ".torrent" is gone is still removed, with its state
// files and its row, and so is one added from a file of another name (that
// file with it, or it would come back at the next start); only a ".torrent"
// that cannot be deleted keeps the job, and says so.
TEST_F(DownloadRoadTest, RemovalWithoutTheOwnTorrentFileAndWithOneThatCannotGo)
{
    enum Kind { deletedByHand, otherName, held };
    const struct {
        const char* name;
        Kind kind;
        // expected
        const wchar_t* code; // in the message; null: no message, the job went
    } cases[] = {
        {"deleted by hand", deletedByHand, nullptr},
        {"added from a file of another name", otherName, nullptr},
        {"held open by another program", held, L"0x80070020"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ui.messages.clear();
        const lt::sha1_hash hash = Place("byhand-" + std::to_string(&c - cases) + ".bin"); // a hash of its own
        std::wstring file = TorrentPath(hash);
        if (c.kind == otherName) {
            file = GetSettings()->GetDataFolder() + L"byhand other name.torrent";
            ASSERT_TRUE(::MoveFileExW(TorrentPath(hash).c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING));
        }
        Accept();
        ASSERT_FALSE(manager->AddTorrentFromFile(file.c_str()).hash.is_all_zeros());
        ASSERT_TRUE(WaitForJobs(1));
        ASSERT_TRUE(Exists(TorrentFilePath(hash, kStateExtension)));
        HANDLE holder = INVALID_HANDLE_VALUE;
        if (c.kind == deletedByHand) {
            ASSERT_TRUE(::DeleteFileW(file.c_str()));
        }
        if (c.kind == held) {
            holder = ::CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
            ASSERT_NE(holder, INVALID_HANDLE_VALUE);
        }
        manager->RemoveTorrent(hash, false);
        if (holder != INVALID_HANDLE_VALUE)
            ::CloseHandle(holder);
        if (c.code) {
            ASSERT_EQ(ui.messages.size(), 1u);
            const std::wstring text = ui.messages[0].text;
            EXPECT_NE(text.find(L"Unable to delete torrent!"), std::wstring::npos);
            EXPECT_NE(text.find(c.code), std::wstring::npos) << platform::WideToUtf8(text);
            EXPECT_EQ(manager->GetJobs().size(), 1u);
            EXPECT_TRUE(Exists(TorrentFilePath(hash, kStateExtension))) << "the torrent stays whole";
            manager->RemoveTorrent(hash, false); // no longer held
        }
        EXPECT_EQ(ui.messages.size(), c.code ? 1u : 0u);
        EXPECT_TRUE(manager->GetJobs().empty());
        EXPECT_TRUE(manager->GetJobOrder().empty());
        EXPECT_FALSE(Exists(file));
        for (const wchar_t* extension : {kTorrentExtension, kFastResumeExtension, kStateExtension, L""})
            EXPECT_FALSE(Exists(TorrentFilePath(hash, extension))) << platform::WideToUtf8(extension);
        ::DeleteFileW(file.c_str());
    }
}

TEST_F(DownloadRoadTest, AlertHandlersWriteTheJobLinesAndNoFileForARemovedTorrent)
{
    const lt::sha1_hash hash = Place("alerts.bin");
    Accept();
    ASSERT_FALSE(manager->AddTorrentFromFile(TorrentPath(hash).c_str()).hash.is_all_zeros());
    ASSERT_TRUE(WaitForJobs(1));
    CJobManager::TJob& job = manager->FindJobByInfoHash(hash)->second;
    for (int i = 0; i < 200 && !job.GetStatus().is_seeding; ++i)
        PumpMessages(50);
    job.Pause();
    bool paused = false;
    for (int i = 0; i < 100 && !paused; ++i, PumpMessages(50)) {
        for (const std::wstring& line : job.GetReportLines())
            paused = paused || (line.size() == 17 && line[0] == L'[' && line.substr(10) == L" Paused");
    }
    std::string lines;
    for (const std::wstring& line : job.GetReportLines())
        lines += platform::WideToUtf8(line) + "|";
    const lt::torrent_status st = job.GetStatus();
    lines += " state " + std::to_string(static_cast<int>(st.state)) + " flags " +
             std::to_string(static_cast<unsigned long long>(st.flags)) + " err " + st.errc.message();
    EXPECT_TRUE(paused) << "\"[hh:mm:ss] Paused\" in the report lines: " << lines;

    EXPECT_STREQ(AnnounceEventWord(2), L"started");
    EXPECT_STREQ(AnnounceEventWord(4), L"paused");
    EXPECT_STREQ(StateChangeWord(5), L"Seeding");
    EXPECT_STREQ(StateChangeWord(7), L"Checking (r)");

    // Resume data that arrives after the removal writes nothing.
    lt::add_torrent_params params;
    params.info_hashes = lt::info_hash_t(hash);
    manager->RemoveTorrent(hash, false);
    manager->WriteFastResume(hash, params);
    manager->FlushResumeDataWrites();
    EXPECT_FALSE(Exists(TorrentFilePath(hash, kFastResumeExtension)));
}

class FolderWatcherTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = platform::Utf8ToWide(MakeTestFolder("watch")) + L"\\";
        hooks.addBatch = [this](const std::vector<std::wstring>& paths) {
            added.insert(added.end(), paths.begin(), paths.end());
            return std::vector<bool>(paths.size(), accept);
        };
        hooks.noJobs = [this] { return noJobs; };
        hooks.isInstalled = [this] { return installed; };
        hooks.quit = [this] { ++quits; };
    }
    void Touch(const wchar_t* name) { WriteBytes(folder + name, "x"); }

    std::wstring folder;
    CTorrentsFolderWatcher::Hooks hooks;
    std::vector<std::wstring> added;
    bool accept = true;
    bool noJobs = false;
    bool installed = true;
    int quits = 0;
};

TEST_F(FolderWatcherTest, ListsTorrentFilesButNotDotFilesOrFolders)
{
    Touch(L"B.torrent");
    Touch(L"a.torrent");
    Touch(L".x.torrent");
    Touch(L".torrent");
    Touch(L"c.state");
    ::CreateDirectoryW((folder + L"d.torrent").c_str(), nullptr);
    EXPECT_EQ(ListFiles((folder + L"?*.torrent").c_str()),
              (std::list<std::wstring>{folder + L"B.torrent", folder + L"a.torrent"}));
    EXPECT_TRUE(ListFiles((std::wstring(300, L'x') + L"?*.torrent").c_str()).empty());
}

TEST_F(FolderWatcherTest, ScansAddNewFilesRetryRefusedOnesAndForgetGoneOnes)
{
    Touch(L"1.torrent");
    Touch(L"2.torrent");
    CTorrentsFolderWatcher watcher(folder, hooks);
    watcher.Scan();
    EXPECT_EQ(added, (std::vector<std::wstring>{folder + L"1.torrent", folder + L"2.torrent"}));
    watcher.Scan();
    EXPECT_EQ(added.size(), 2u) << "an unchanged folder sends nothing";

    accept = false;
    Touch(L"3.torrent");
    watcher.Scan();
    watcher.Scan();
    EXPECT_EQ(added.size(), 4u) << "a refused file is tried again";
    EXPECT_EQ(watcher.Known(), (std::list<std::wstring>{folder + L"1.torrent", folder + L"2.torrent"}));

    ::DeleteFileW((folder + L"1.torrent").c_str());
    watcher.Scan();
    EXPECT_EQ(watcher.Known().size(), 1u);
    EXPECT_EQ(quits, 0);

    noJobs = true;
    watcher.Scan();
    EXPECT_EQ(quits, 0) << "an installed client never quits by itself";
    installed = false;
    watcher.Scan();
    EXPECT_EQ(quits, 1) << "a downloader without torrents quits";
}

TEST_F(FolderWatcherTest, RunScansOnReadyAndOnChangesUntilStopped)
{
    HANDLE stop = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE ready = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<int> firstScans{0};
    std::mutex lock;
    hooks.firstScanDone = [&] { ++firstScans; };
    auto addBatch = hooks.addBatch;
    hooks.addBatch = [&](const std::vector<std::wstring>& paths) {
        std::lock_guard<std::mutex> guard(lock);
        return addBatch(paths);
    };
    Touch(L"early.torrent");
    CTorrentsFolderWatcher watcher(folder, hooks);
    long result = -1;
    std::thread thread([&] { result = watcher.Run(stop, ready); });
    ::Sleep(200);
    {
        std::lock_guard<std::mutex> guard(lock);
        EXPECT_TRUE(added.empty()) << "nothing before the ready event";
    }
    ::SetEvent(ready);
    for (int i = 0; i < 100 && firstScans == 0; ++i)
        ::Sleep(20);
    Touch(L"late.torrent");
    bool sawLate = false;
    for (int i = 0; i < 200 && !sawLate; ++i, ::Sleep(50)) {
        std::lock_guard<std::mutex> guard(lock);
        sawLate = added.size() == 2;
    }
    ::SetEvent(stop);
    thread.join();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(firstScans, 1);
    EXPECT_TRUE(sawLate);
    ::CloseHandle(stop);
    ::CloseHandle(ready);
}

} // namespace

namespace {

TEST_F(DownloadRoadTest, AFinishedDownloadShowsTheBalloonAndTheTooltipCounts)
{
    // Shared with the shell function: the tray still calls it while the
    // manager shuts down, after this body has returned.
    auto shellCalls = std::make_shared<std::vector<std::pair<DWORD, NOTIFYICONDATAW>>>();
    const auto& calls = *shellCalls;
    manager->GetTray().SetShell([shellCalls](DWORD message, NOTIFYICONDATAW* data) {
        shellCalls->emplace_back(message, *data);
        return TRUE;
    });
    ASSERT_TRUE(manager->EnsureTrayIcon());
    GetSettings()->SetBool(L"View", L"AskToInstall", true);
    ASSERT_FALSE(CRegistrySettings::IsInstalledCopyRegistered(nullptr)) << "a downloader";
    const lt::sha1_hash hash = Place("finished.bin");
    Accept();
    ASSERT_FALSE(manager->AddTorrentFromFile(TorrentPath(hash).c_str()).hash.is_all_zeros());
    // The data is there already: checking finds it complete and the torrent
    // finishes; the downloader's first completed torrent offers the install.
    ui.answers.push_back({IDNO});
    bool balloon = false;
    for (int i = 0; i < 200 && !balloon; ++i, PumpMessages(50)) {
        for (const auto& [message, data] : calls)
            balloon = balloon || (data.uFlags & NIF_INFO);
    }
    PumpMessages(200);
    ASSERT_TRUE(balloon);
    ASSERT_EQ(ui.questions.size(), 1u);
    EXPECT_EQ(ui.questions[0].text, L"Would you like to install Corvane as a torrent client?");
    EXPECT_EQ(ui.questions[0].type & MB_DEFMASK, static_cast<UINT>(MB_DEFBUTTON2)) << "No is the default";
    for (const auto& [message, data] : calls) {
        if (data.uFlags & NIF_INFO) {
            EXPECT_STREQ(data.szInfo, L"The torrent \"finished.bin\" has been successfully downloaded.");
            EXPECT_STREQ(data.szInfoTitle, L"Corvane");
        }
    }
    EXPECT_TRUE(manager->FindJobByInfoHash(hash)->second.state.completion);
    manager->UpdateTrayTooltip();
    // What the shell shows: the last tooltip it was given (an unchanged text
    // is not sent again).
    std::wstring tooltip;
    for (const auto& [message, data] : calls) {
        if (message == NIM_MODIFY && (data.uFlags & NIF_TIP))
            tooltip = data.szTip;
    }
    EXPECT_EQ(tooltip.substr(0, 31), L"Corvane\r\n1 torrents, 0 download");

    // A click on the balloon shows its torrent in the main window, once.
    const unsigned id = manager->FindJobByInfoHash(hash)->second.id;
    const size_t shown = ui.selectedJobs.size();
    ::SendMessageW(manager->m_hWnd, WM_APP, manager->GetTrayIconId(), NIN_BALLOONUSERCLICK);
    ASSERT_EQ(ui.selectedJobs.size(), shown + 1);
    EXPECT_EQ(ui.selectedJobs.back(), id);
    ::SendMessageW(manager->m_hWnd, WM_APP, manager->GetTrayIconId(), NIN_BALLOONUSERCLICK);
    EXPECT_EQ(ui.selectedJobs.size(), shown + 1) << "the balloon was used up";
}

TEST_F(DownloadRoadTest, SplashWindowsComeWithTheAddAndTheCompletionAndGoWithTheJob)
{
    ui.splashWindows = true;
    const lt::sha1_hash hash = Place("splash.bin");
    // Without its data the completion comes only when this test sends it.
    ASSERT_TRUE(::DeleteFileW(platform::Utf8ToWide(folder + "\\splash.bin").c_str()));
    Accept();
    ASSERT_FALSE(manager->AddTorrentFromFile(TorrentPath(hash).c_str()).hash.is_all_zeros());
    ASSERT_TRUE(WaitForJobs(1));
    ASSERT_EQ(ui.splashRequests.size(), 1u);
    EXPECT_EQ(ui.splashRequests[0].hash, hash);
    EXPECT_TRUE(ui.splashRequests[0].beforeDownload);
    CJobManager::TJob* job = &manager->FindJobByInfoHash(hash)->second;
    const HWND before = job->GetSplashWindow();
    ASSERT_NE(before, nullptr);

    // The completion as the alert handler reports it (the finished
    // download itself is the balloon test's): the after-download page.
    manager->SendTorrentFinished(job->id);
    PumpMessages(50);
    ASSERT_EQ(ui.splashRequests.size(), 2u);
    EXPECT_FALSE(ui.splashRequests[1].beforeDownload);
    EXPECT_FALSE(::IsWindow(before)) << "the first page closed before the second";
    job = &manager->FindJobByInfoHash(hash)->second;
    const HWND after = job->GetSplashWindow();
    ASSERT_NE(after, nullptr);

    // Closed by the user: the job holds nothing; removal closes an open one.
    ::DestroyWindow(after);
    EXPECT_EQ(job->GetSplashWindow(), nullptr);
    job->ShowSplash();
    const HWND again = job->GetSplashWindow();
    ASSERT_NE(again, nullptr);
    manager->RemoveTorrent(hash, false);
    EXPECT_FALSE(::IsWindow(again));

    // Without a page no window comes up and none is kept.
    ui.splashWindows = false;
    const lt::sha1_hash plain = Place("plain.bin");
    Accept();
    ASSERT_FALSE(manager->AddTorrentFromFile(TorrentPath(plain).c_str()).hash.is_all_zeros());
    ASSERT_TRUE(WaitForJobs(1));
    EXPECT_EQ(manager->FindJobByInfoHash(plain)->second.GetSplashWindow(), nullptr);
}

} // namespace
