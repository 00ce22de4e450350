// The job manager with a hermetic session: what reaches its handlers, the
// jobs it keeps, and the texts and operations of a job on a real torrent.
#include <gtest/gtest.h>

#include <atomic>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <thread>
#include <tuple>
#include <vector>
#include <windows.h>

#include <libtorrent/read_resume_data.hpp>
#include <libtorrent/session.hpp>
#include <libtorrent/torrent_status.hpp>

#include "core/RegistrySettings.h"
#include "core/AtomicFile.h"
#include "core/MessageSink.h"
#include "core/InfoHash.h"
#include "engine/JobManager.h"
#include "engine/JobManagerJobSource.h"
#include "engine/TorrentFiles.h"
#include "platform/StringConv.h"
#include "resources/resource.h"
#include "FakeJobManagerUi.h"
#include "HermeticSession.h"
#include "PumpMessages.h"
#include "TestTorrent.h"
#include "SeedingJob.h"

namespace {

using Request = std::tuple<UINT, WPARAM, LPARAM>;

// Records what the private channel delivers instead of acting on it.
class RecordingJobManager : public CJobManager {
public:
    RecordingJobManager() : CJobManager([] { return MakeHermeticSession(); }) {}
    // Returns a copy made under the lock, so a caller can walk it while further requests are
    // recorded.
    std::vector<Request> Received()
    {
        std::lock_guard<std::mutex> guard(lock);
        return received;
    }
    // Only the requests of one kind: a seeding job's own alerts (its
    // "finished" among them) may arrive at any moment beside them.
    std::vector<Request> Received(UINT message)
    {
        // Takes no lock of its own: Received() locks the same mutex, which is not recursive, so
        // holding it here would deadlock.
        std::vector<Request> kind;
        for (const Request& request : Received())
            if (std::get<0>(request) == message)
                kind.push_back(request);
        return kind;
    }

protected:
    // The base class is not called, so a recorded request has no effect: a job whose removal was
    // requested stays until a test calls EraseJob itself. The 7 is an arbitrary result that lets a
    // test see the handler's answer travel back to the sender.
    LRESULT DispatchPrivate(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        {
            std::lock_guard<std::mutex> guard(lock);
            received.emplace_back(message, wParam, lParam);
        }
        return message == WM_JM_ADD_TORRENT_FILE ? 7 : 0;
    }

private:
    std::mutex lock;
    std::vector<Request> received;
};

class JobManagerTest : public SeedingJobManagerTest<RecordingJobManager> {
protected:
    void SetUp() override
    {
        manager = new RecordingJobManager;
        // Constructing the manager is enough to register it as the current one; nothing else here
        // does so.
        ASSERT_EQ(PeekJobManager(), manager);
        ASSERT_TRUE(manager->IsWindow());
        ASSERT_NE(manager->GetSession(), nullptr);
    }
};

TEST(ClearRatesWhenPausedTest, OnlyAPausedTorrentOrSessionLosesItsRates)
{
    struct Case {
        bool torrentPaused, sessionPaused;
        int expected;
    };
    // Either pause is enough. With the torrent running and the session paused, all four rates go
    // from 5000 to 0; with neither paused they keep their 5000.
    const Case cases[] = {{false, false, 5000}, {true, false, 0}, {false, true, 0}, {true, true, 0}};
    for (const Case& c : cases) {
        lt::torrent_status status;
        status.download_payload_rate = status.upload_payload_rate = 5000;
        status.download_rate = status.upload_rate = 5000;
        if (c.torrentPaused)
            status.flags |= lt::torrent_flags::paused;
        ClearRatesWhenPaused(status, c.sessionPaused);
        EXPECT_EQ(status.download_payload_rate, c.expected) << c.torrentPaused << c.sessionPaused;
        EXPECT_EQ(status.upload_payload_rate, c.expected);
        EXPECT_EQ(status.download_rate, c.expected);
        EXPECT_EQ(status.upload_rate, c.expected);
    }
}

// Serves this thread's messages until `done` (bounded), then joins: a thread
// still blocked in a send when a fixed pump ended would never be joined.
void JoinServing(std::thread& thread, const std::atomic<bool>& done, bool* sawQuit = nullptr)
{
    // At 50 ms a round this serves messages for about twenty seconds at most, and stops soon after
    // the thread sets the flag.
    for (int i = 0; i < 400 && !done; ++i)
        PumpMessages(50, sawQuit);
    thread.join();
}

TEST_F(JobManagerTest, MessagesFromOutsideTheChannelReachNoHandler)
{
    const HWND window = manager->m_hWnd;
    std::atomic<bool> done{false};
    // A second thread is needed because a send within the window's own thread would call the
    // window procedure directly. From here each send waits until the test thread serves it, hence
    // JoinServing below.
    std::thread outsider([window, &done] {
        // What another process could send or post to the window it finds by class name.
        ::SendMessageW(window, WM_JM_REMOVE_JOB, 1, 1);
        ::SendMessageW(window, WM_JM_ADD_TORRENT_FILE, 0x1234, 0);
        ::SendMessageW(window, WM_JM_INSTALL_UPDATE, 0x1234, 0);
        ::SendMessageW(window, WM_JM_TORRENT_FINISHED, 1, 0);
        ::SendMessageW(window, WM_JM_PRIVATE, 1, 0);
        ::SendMessageW(window, WM_JM_PRIVATE, 0, 0);
        ::SendMessageW(window, WM_COMMAND, 1057, 0);
        ::PostMessageW(window, WM_JM_QUIT, 0, 0);
        ::PostMessageW(window, WM_JM_REMOVE_JOB, 1, 1);
        ::PostMessageW(window, WM_JM_PRIVATE, 2, 0);
        // Set last, so the pumping goes on until the final send has been answered.
        done = true;
    });
    bool sawQuit = false;
    JoinServing(outsider, done, &sawQuit); // serves the sends and takes the posts
    // Posts do not hold up the thread, so some may still be queued after the join; this gives them
    // time to be handled before the checks.
    PumpMessages(200, &sawQuit);
    EXPECT_TRUE(manager->Received().empty());
    // The posted WM_JM_QUIT must not end the message loop either.
    EXPECT_FALSE(sawQuit);
}

TEST_F(JobManagerTest, OwnThreadsReachTheHandlersThroughTheChannel)
{
    // The request carries this pointer and not a copy of the text, so the array has to live until
    // the worker is joined. The comparison below is by address for the same reason.
    const wchar_t path[] = L"C:\\data\\x.torrent";
    LRESULT added = 0;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        // Posts and sends are mixed on purpose: removal and command are queued, while the other
        // two wait for their handlers.
        manager->PostRemoveJob(5, true);
        added = manager->SendAddTorrentFile(path);
        manager->SendTorrentFinished(9);
        manager->PostCommand(1103);
        done = true;
    });
    JoinServing(worker, done);
    PumpMessages(200);
    // The arguments arrive unchanged in the message parameters: PostRemoveJob(5, true) becomes
    // wParam 5 and lParam 1.
    const std::vector<Request> expected = {
        {WM_JM_REMOVE_JOB, 5, 1},
        {WM_JM_ADD_TORRENT_FILE, reinterpret_cast<WPARAM>(path), 0},
        {WM_JM_TORRENT_FINISHED, 9, 0},
        {WM_COMMAND, 1103, 0},
    };
    std::vector<Request> received = manager->Received();
    std::sort(received.begin(), received.end()); // sent ones overtake posted ones
    std::vector<Request> sorted = expected;
    // Both lists are sorted by message and then parameters, so the comparison ignores the order of
    // arrival but still notices a lost or doubled request.
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(received, sorted);
    // The recording handler's 7 came back through the send to the worker.
    EXPECT_EQ(added, 7);
}

TEST_F(JobManagerTest, PingAndCopyDataFromOutside)
{
    // The answer is a process id, by which a caller can tell which process owns the window.
    EXPECT_EQ(static_cast<DWORD>(::SendMessageW(manager->m_hWnd, WM_JM_PING, 0, 0)), ::GetCurrentProcessId());

    const wchar_t hash[] = L"0123456789ABCDEF0123456789ABCDEF01234567";
    struct Case {
        ULONG_PTR dwData;
        DWORD cbData;
        const void* data;
        LRESULT result;
    };
    // The text is 40 digits and a terminator, 82 bytes. Sending 80 leaves the terminator out and
    // is still accepted, as is no data at all; a dwData other than 0 is refused. No job exists
    // here, so a result of 1 does not mean that one was found.
    const Case cases[] = {
        {0, sizeof(hash), hash, 1},
        {1, sizeof(hash), hash, 0},
        {0, sizeof(hash) - 2, hash, 1},
        {0, 0, nullptr, 1},
    };
    for (const Case& c : cases) {
        COPYDATASTRUCT copy = {c.dwData, c.cbData, const_cast<void*>(c.data)};
        EXPECT_EQ(::SendMessageW(manager->m_hWnd, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy)), c.result)
            << "dwData " << c.dwData << " cbData " << c.cbData;
    }
}

TEST_F(JobManagerTest, JobsAreFoundByIdAndHashAndIdsOnlyGrow)
{
    // The helper also fills the fixture's info, from which the hash is taken below.
    CJobManager::TJob& job = AddSeedingJob("find");
    EXPECT_EQ(job.id, 1u);
    const lt::sha1_hash hash = TorrentHash(info->info_hashes());
    EXPECT_EQ(FindJob(1), &job);
    EXPECT_EQ(FindJob(2), nullptr);
    const std::wstring text = TorrentHashText(hash);
    EXPECT_EQ(FindJobByHashText(text.c_str()), &job);
    std::wstring spaced;
    // Lowers the case and puts a space before digits 8, 16, 24 and 32, giving five groups of
    // eight. The search must ignore both differences.
    for (size_t i = 0; i < text.size(); ++i)
        spaced += (i && i % 8 == 0 ? L" " : L"") + std::wstring(1, static_cast<wchar_t>(towlower(text[i])));
    EXPECT_EQ(FindJobByHashText(spaced.c_str()), &job);
    // One digit too many, one too few and no text at all: a hash of the wrong length must find
    // nothing, not the nearest job.
    EXPECT_EQ(FindJobByHashText((text + L"0").c_str()), nullptr);
    EXPECT_EQ(FindJobByHashText(text.substr(1).c_str()), nullptr);
    EXPECT_EQ(FindJobByHashText(L""), nullptr);

    // Copied out first, because EraseJob destroys the job that the reference points to. The
    // torrent itself stays in the session and can be inserted again.
    const lt::torrent_handle handle = job.handle;
    manager->EraseJob(1);
    EXPECT_TRUE(manager->GetJobOrder().empty());
    // The list was empty, yet id 1 is not handed out again, so a late request for the old job
    // cannot hit the new one.
    EXPECT_EQ(manager->InsertJob(handle, TorrentState{}).id, 2u);
    EXPECT_EQ(manager->GetJobOrder(), (JobOrder{2}));
}

TEST_F(JobManagerTest, JobTextsAndOperationsOnARealTorrent)
{
    CJobManager::TJob& job = AddSeedingJob("texts");
    EXPECT_EQ(job.GetName(), L"payload.bin");
    // The limit counts the characters kept, and the dots come on top: 3 gives "pay" and "...".
    EXPECT_EQ(GetTorrentName(job.handle, 3), L"pay...");
    EXPECT_EQ(job.GetTitleMarkup(), L"payload.bin <span style=11>seeding</span>");
    EXPECT_EQ(job.GetContentPath(), platform::Utf8ToWide(folder) + L"\\payload.bin");
    EXPECT_NE(job.GetProgressText().find(L"Uploaded"), std::wstring::npos) << "a finished torrent";
    // Given in bytes per second and shown divided by 1024: 25600 becomes 25 kB/s. The download
    // direction has no limit, so its text has no brackets.
    job.handle.set_upload_limit(25600);
    EXPECT_EQ(job.GetUploadRateText(), L"0 B/s (25 kB/s)");
    EXPECT_EQ(job.GetDownloadRateText(), L"0 B/s");

    // The job's own Pause gives "paused", while pausing just the handle below leaves the torrent
    // auto-managed and so "queued". The state text depends on that flag as well as on the pause.
    job.Pause();
    EXPECT_EQ(GetTorrentStateText(job.handle, true), L"paused");
    job.Resume();
    job.handle.pause(); // paused and auto-managed
    EXPECT_EQ(GetTorrentStateText(job.handle, true), L"queued");
    // Clears the automatic management and the pause, so the next "queued" can come from the
    // session's pause alone.
    job.handle.unset_flags(lt::torrent_flags::auto_managed);
    job.handle.resume();
    manager->GetSession()->pause();
    EXPECT_EQ(GetTorrentStateText(job.handle, true), L"queued") << "the session is paused";
    manager->GetSession()->resume();

    // Seeding option 2 with its time reached pauses the finished torrent.
    job.state.seeding_option = 2;
    // A limit of zero is reached at once, so the policy acts on its first call without any
    // waiting.
    job.state.time = 0;
    job.ApplySeedingPolicy();
    EXPECT_EQ(GetTorrentStateText(job.handle, true), L"paused");

    // An invalid handle gives empty texts and never throws.
    CJobManager::TJob gone(99, lt::torrent_handle());
    EXPECT_EQ(gone.GetName(), L"");
    EXPECT_EQ(gone.GetSeedsText(), L"");
    EXPECT_EQ(gone.GetProgressText(), L"");
    EXPECT_EQ(GetTorrentStateText(gone.handle, true), L"");
    // Unlike the texts, saving reports the invalid handle to its caller.
    EXPECT_EQ(gone.SaveState(), E_HANDLE);
    // These two return nothing to compare; the test would fail if an exception escaped from
    // either.
    gone.ConnectPeer(lt::tcp::endpoint(lt::make_address("127.0.0.1"), 1));
    gone.ApplySeedingPolicy();
}

TEST_F(JobManagerTest, RemovalAsksUnlessTheUserSaidNotTo)
{
    CJobManager::TJob& job = AddSeedingJob("remove");
    // Written first because the setting lives in the registry and may have been left false by an
    // earlier run.
    GetSettings()->SetBool(L"View", L"ShowRemoveConfirmation", true);
    // Ticked and answered No: nothing removed, never asked again.
    ui.answers.push_back({IDNO, true});
    manager->RemoveJobWithConfirmation(job.id, true, nullptr);
    ASSERT_EQ(ui.questions.size(), 1u);
    EXPECT_NE(ui.questions[0].text.find(L"\"payload.bin\""), std::wstring::npos);
    EXPECT_NE(ui.questions[0].text.find(L"and its downloaded files"), std::wstring::npos);
    // When files would be deleted the default button is the second one, No, so a hasty Enter loses
    // nothing.
    EXPECT_EQ(ui.questions[0].type & MB_DEFMASK, static_cast<UINT>(MB_DEFBUTTON2)) << "No deletes nothing";
    // Removal is posted, so a wrong request would show up only after the queue has been served.
    PumpMessages(100);
    EXPECT_TRUE(manager->Received(WM_JM_REMOVE_JOB).empty());
    // Starts as true, so false below can only come from the stored value.
    bool ask = true;
    EXPECT_EQ(GetSettings()->GetBool(L"View", L"ShowRemoveConfirmation", &ask), S_OK);
    EXPECT_FALSE(ask);

    manager->RemoveJobWithConfirmation(job.id, false, nullptr); // posted at once
    PumpMessages(100);
    // The last 0 means that the files are kept. The job still exists here because the recording
    // manager does not carry the request out.
    EXPECT_EQ(manager->Received(WM_JM_REMOVE_JOB), (std::vector<Request>{{WM_JM_REMOVE_JOB, job.id, 0}}));
    EXPECT_EQ(ui.questions.size(), 1u);

    // Keeping the files, Yes stays the default.
    GetSettings()->SetBool(L"View", L"ShowRemoveConfirmation", true);
    // The tick is left out and counts as false, so this answer does not silence later questions.
    ui.answers.push_back({IDNO});
    manager->RemoveJobWithConfirmation(job.id, false, nullptr);
    ASSERT_EQ(ui.questions.size(), 2u);
    EXPECT_EQ(ui.questions[1].type & MB_DEFMASK, static_cast<UINT>(MB_DEFBUTTON1));
}

TEST_F(JobManagerTest, AJobRemovedWhileItsRemovalIsAskedIsNotRemovedAgain)
{
    CJobManager::TJob& job = AddSeedingJob("gone-while-asked");
    // Copied because the job, and the reference to it, are gone once the question's callback has
    // run.
    const unsigned id = job.id;
    GetSettings()->SetBool(L"View", L"ShowRemoveConfirmation", true);
    // The box's modal loop lets the one-second work remove the job.
    ui.answers.push_back({IDYES});
    // Called by the fake while the question is open, before its Yes is returned, so the removal
    // resumes with a job that no longer exists.
    ui.onQuestion = [&] { manager->EraseJob(id); };
    manager->RemoveJobWithConfirmation(id, false, nullptr);
    // Cleared so that a later question cannot erase again through this callback.
    ui.onQuestion = nullptr;
    PumpMessages(100);
    // Only the id was posted: the manager finds no job by it.
    EXPECT_EQ(manager->Received(WM_JM_REMOVE_JOB), (std::vector<Request>{{WM_JM_REMOVE_JOB, id, 0}}));
    EXPECT_EQ(FindJob(id), nullptr);
}

// The window does not own the icons it is given: the manager frees both
// with itself (they were never freed before).
TEST_F(JobManagerTest, TheWindowsTwoIconsGoWithTheManager)
{
    // The handles must be fetched while the window still exists; after the deletion nothing is
    // left to ask.
    std::vector<HICON> icons;
    for (WPARAM kind : {ICON_BIG, ICON_SMALL}) {
        icons.push_back(reinterpret_cast<HICON>(::SendMessageW(manager->m_hWnd, WM_GETICON, kind, 0)));
        ASSERT_NE(icons.back(), nullptr) << kind;
    }
    manager->Shutdown();
    DeleteJobManager();
    for (HICON icon : icons) {
        ICONINFO info{};
        // GetIconInfo fails for a destroyed handle, which makes it a test of whether the icon was
        // freed.
        EXPECT_FALSE(::GetIconInfo(icon, &info)) << "an icon outlived the manager";
    }
    manager = new RecordingJobManager; // for the fixture's tear-down
}

// The main window closes at exit knowing it: its one-time notice that the
// program goes on is kept for a close that leaves the program running.
TEST_F(JobManagerTest, TheMainWindowClosesAtExitWithTheProgramEnding)
{
    CJobManagerJobSource source;
    EXPECT_FALSE(source.IsExiting());
    int closes = 0;
    // The state is checked inside the callback because the exiting flag has to be set before the
    // window closes, not merely by the end of Shutdown.
    ui.onCloseMainWindow = [&] {
        ++closes;
        EXPECT_TRUE(source.IsExiting());
    };
    manager->Shutdown();
    ui.onCloseMainWindow = nullptr;
    // Without this count the test would also pass if the window were never closed and the callback
    // never ran.
    EXPECT_EQ(closes, 1);
}

// A hang at exit is found by the last step in the log: every step writes its
// line, in order (the log's debug copy keeps them all).
TEST_F(JobManagerTest, ShutdownLogsEveryStepInOrder)
{
    CJobManager::TJob& job = AddSeedingJob("shutdown-log");
    job.handle.set_upload_limit(1000); // resume data to wait for
    manager->Shutdown();

    std::string content;
    ASSERT_EQ(ReadWholeFile(L"c:\\Crvapp.log", content), S_OK);
    // The order is part of the contract: resume data is written while the session still lives, and
    // the jobs are released before the session is aborted. The counts come from the single torrent
    // added above, 1 to save and 0 left.
    const char* const steps[] = {
        "Shutdown: saving resume data (1 torrents)",
        "Shutdown: resume data written (0 left)",
        "Shutdown: main window closed",
        "Shutdown: threads joined",
        "Shutdown: jobs released",
        "Shutdown: aborting the session",
        "Shutdown: torrents removed (0 left)",
        "Shutdown: session aborted",
        "Shutdown: done",
    };
    size_t at = 0;
    for (const char* step : steps) {
        const size_t found = content.find(step, at);
        ASSERT_NE(found, std::string::npos) << step << " missing after offset " << at << " in:\n" << content;
        // The next search starts behind this match, so a step logged too early is not found and
        // the assertion shows where the sequence broke.
        at = found + std::strlen(step);
    }
}

TEST_F(JobManagerTest, ShutdownWritesTheResumeDataOfChangedTorrents)
{
    CJobManager::TJob& job = AddSeedingJob("resume");
    const lt::sha1_hash hash = TorrentHash(info->info_hashes());
    // The file is named after the torrent's hash; any old copy is deleted next, so what is read
    // later was written by Shutdown.
    const std::wstring path = TorrentFilePath(hash, kFastResumeExtension);
    ::DeleteFileW(path.c_str());
    job.handle.set_upload_limit(1000); // a change the resume data keeps
    manager->Shutdown();

    std::string content;
    ASSERT_EQ(ReadWholeFile(path, content), S_OK);
    lt::error_code ec;
    // This overload reports damaged data through ec instead of throwing, so the test can print the
    // reason.
    const lt::add_torrent_params params = lt::read_resume_data({content.data(), static_cast<long>(content.size())}, ec);
    EXPECT_FALSE(ec) << ec.message();
    EXPECT_EQ(TorrentHash(params.info_hashes), hash);
    // The limit set just before shutdown came back, so the file holds the latest state and not an
    // older one.
    EXPECT_EQ(params.upload_limit, 1000);
    ::DeleteFileW(path.c_str());
}

} // namespace

namespace {

std::wstring ItemText(HMENU menu, UINT id)
{
    // Starts empty, so an id that the menu lacks gives an empty text and fails the comparison.
    wchar_t text[128] = L"";
    ::GetMenuStringW(menu, id, text, 128, MF_BYCOMMAND);
    return text;
}

bool Checked(HMENU menu, UINT id)
{
    return (::GetMenuState(menu, id, MF_BYCOMMAND) & MF_CHECKED) != 0;
}

TEST_F(JobManagerTest, MenuPopupsShowThePauseStateAndTheCurrentPreset)
{
    HMENU loaded = ::LoadMenuW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDR_POPUP_MENUS));
    ASSERT_TRUE(loaded);
    // The popups are picked by position in the menu resource, so these constants must follow the
    // order of its entries.
    HMENU tray = ::GetSubMenu(loaded, CJobManager::kTrayPopup);
    HMENU download = ::GetSubMenu(loaded, CJobManager::kDownloadLimitPopup);
    HMENU upload = ::GetSubMenu(loaded, CJobManager::kUploadLimitPopup);
    const HWND window = manager->m_hWnd;

    ::SendMessageW(window, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(tray), 0);
    // The menu is not opened; the message sent above is what makes the manager fill in the texts
    // and states.
    EXPECT_EQ(ItemText(tray, ID_PAUSE_RESUME_ALL), L"&Pause Corvane");
    EXPECT_EQ(ItemText(tray, ID_OPEN_MAIN_WINDOW), L"&Open Corvane") << "no main window is shown";
    EXPECT_TRUE(::GetMenuState(tray, ID_HIDE_ALL_TORRENT_WINDOWS, MF_BYCOMMAND) & MF_GRAYED);
    // The texts are renewed on WM_INITMENUPOPUP, so the message is sent again after the pause.
    manager->GetSession()->pause();
    ::SendMessageW(window, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(tray), 0);
    EXPECT_EQ(ItemText(tray, ID_PAUSE_RESUME_ALL), L"&Resume Corvane");
    manager->GetSession()->resume();

    lt::settings_pack pack;
    // 51200 is 50 * 1024, the rate of the preset named 50.
    pack.set_int(lt::settings_pack::download_rate_limit, 51200);
    manager->GetSession()->apply_settings(pack);
    // apply_settings returns before the session's own thread has taken the values over, so the
    // test polls for up to about a second. Sending the popup message earlier could show the old
    // limit.
    for (int i = 0; i < 100 && manager->GetSession()->get_settings().get_int(lt::settings_pack::download_rate_limit) !=
                                   51200;
         ++i)
        ::Sleep(10);
    ::SendMessageW(window, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(download), 0);
    ::SendMessageW(window, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(upload), 0);
    EXPECT_TRUE(Checked(download, ID_DOWNLOAD_LIMIT_50));
    EXPECT_FALSE(Checked(download, ID_DOWNLOAD_LIMIT_UNLIMITED));
    // The upload limit was not touched, so a mark that followed the download limit would be caught
    // here.
    EXPECT_TRUE(Checked(upload, ID_UPLOAD_LIMIT_UNLIMITED));
    ::DestroyMenu(loaded);
}

} // namespace

namespace {

// Runs the add-from-web handler directly, on the test thread.
class AddUrlJobManager : public RecordingJobManager {
public:
    void AddUrl(const wchar_t* text) { OnAddUrl(text); }
};

void PutClipboardText(HWND owner, const std::wstring& text)
{
    ASSERT_TRUE(::OpenClipboard(owner));
    ::EmptyClipboard();
    // SetClipboardData requires movable global memory; the size counts the terminator, which
    // CF_UNICODETEXT needs.
    HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
    std::memcpy(::GlobalLock(memory), text.c_str(), (text.size() + 1) * sizeof(wchar_t));
    ::GlobalUnlock(memory);
    // Once this succeeds the system owns the memory, so it is not freed here.
    EXPECT_NE(::SetClipboardData(CF_UNICODETEXT, memory), nullptr);
    ::CloseClipboard();
}

} // namespace

// A global because the message sink is a plain function pointer and cannot capture a local list.
std::vector<std::wstring> g_reported;

// Answers OK without showing a box, which would otherwise halt the test until someone closed it.
int RecordMessage(HWND, const std::wstring& text, UINT)
{
    g_reported.push_back(text);
    return IDOK;
}

TEST(JobManagerAboutTest, TheAboutCommandOfTheMenusOpensTheDialogOnce)
{
    FakeJobManagerUi ui;
    CJobManager* manager = new CJobManager([] { return MakeHermeticSession(); });
    ASSERT_TRUE(manager->IsWindow());
    manager->PostCommand(ID_HELP_ABOUT); // the tray menu and the main window's Help menu
    // Stops at the first dialog, or after about two seconds without one.
    for (int i = 0; i < 100 && ui.aboutOwners.empty(); ++i)
        PumpMessages(20);
    // Goes on serving messages so that a second dialog from the same command would be counted too.
    PumpMessages(100);
    EXPECT_EQ(ui.aboutOwners.size(), 1u);
    manager->Shutdown();
    DeleteJobManager();
}

TEST(JobManagerAddUrlTest, OffersTheGivenAddressOrTheClipboardsAndPlacesTheDownload)
{
    FakeJobManagerUi ui;
    auto* manager = new AddUrlJobManager;
    ASSERT_TRUE(manager->IsWindow());
    // Filled once for all three offers. In the second case the clipboard thus holds a usable
    // address, and the empty offer shows that a given text, even a bad one, rules it out.
    PutClipboardText(manager->m_hWnd, L"http://clipboard.example/c.torrent");

    const struct {
        const char* name;
        const wchar_t* text;
        std::wstring shown;
    } offers[] = {
        {"no text: the clipboard's address", nullptr, L"http://clipboard.example/c.torrent"},
        {"not an address: empty, the clipboard unread", L"clipboard.example/c.torrent", L""},
        {"an address", L"http://given.example/g.torrent", L"http://given.example/g.torrent"},
    };
    for (const auto& c : offers) {
        SCOPED_TRACE(c.name);
        // The fake collects the addresses it was shown, so the list is emptied to compare one
        // offer at a time.
        ui.urlsAsked.clear();
        manager->AddUrl(c.text);
        EXPECT_EQ(ui.urlsAsked, std::vector<std::wstring>{c.shown});
    }

    // A downloaded page that is no torrent: refused, named by its address.
    const std::string folder = MakeTestFolder("add-url");
    // The name ends in .torrent although the content is HTML, so the refusal must come from
    // reading the file.
    const std::wstring page = platform::Utf8ToWide(folder) + L"\\page.torrent";
    ASSERT_EQ(WriteFileAtomically(page, "<html>no torrent</html>"), S_OK);
    // From here on the fake dialog hands this file over as the finished download.
    ui.urlFile = page;
    g_reported.clear();
    // The previous sink is put back right after the call, so later messages do not end up in the
    // list.
    const MessageSink previous = SetMessageSink(&RecordMessage);
    manager->AddUrl(L"http://given.example/page.torrent");
    SetMessageSink(previous);
    // The message names the address the user entered, not the local path of the downloaded file.
    EXPECT_EQ(g_reported, std::vector<std::wstring>{L"invalid torrent file\r\nhttp://given.example/page.torrent"});
    manager->Shutdown();
    DeleteJobManager();
}
