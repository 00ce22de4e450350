#pragma once
// The job manager: one per process, created on first use on the
// user-interface thread. Its hidden top-level window is how a second instance
// finds the running one; only the ping, the show request, the tray callback,
// "TaskbarCreated" and a checked copy-data message are taken from outside.
// Everything the program's own threads ask travels through the private
// channel, so no other process can hand it a pointer or a removal.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>
#include <windows.h>

#include <libtorrent/fwd.hpp>
#include <libtorrent/add_torrent_params.hpp>
#include <libtorrent/error_code.hpp>
#include <libtorrent/sha1_hash.hpp>
#include <libtorrent/torrent_handle.hpp>

#include "core/AtomicFile.h"
#include "core/JobManagerMessages.h"
#include "core/LanguageMenu.h"
#include "core/Log.h"
#include "engine/FilesDialogResult.h"
#include "engine/JobManagerUi.h"
#include "engine/JobOrder.h"
#include "engine/JobStatusSnapshot.h"
#include "engine/PrivateMessageChannel.h"
#include "engine/ResumeDataWait.h"
#include "engine/ResumeDataWriter.h"
#include "engine/SessionSetup.h"
#include "engine/Statistic.h"
#include "engine/TJob.h"
#include "engine/TaskbarNotificationArea.h"
#include "platform/Handle.h"
#include "platform/MessageLoop.h"
#include "platform/WindowIcons.h"
#include "platform/WindowImpl.h"
#include "platform/WorkerThread.h"

constexpr UINT_PTR kSaveTimer = 2008;     // every 10 s: resume data, session state
constexpr UINT kSaveTimerPeriodMs = 10000;
constexpr UINT_PTR kRefreshTimer = 2009;  // every second: seeding policies, texts
constexpr UINT kRefreshTimerPeriodMs = 1000;

constexpr DWORD kWorkerJoinMs = 30000;
// How long the end of a run waits for the resume data of changed torrents.
constexpr DWORD kResumeDataWaitMs = 10000;

class CJobManager : public platform::CWindowImpl<CJobManager>, public platform::CIdleHandler {
public:
    using TJob = ::TJob;
    using JobMap = std::map<unsigned, TJob>;

    using SessionFactory = std::function<std::unique_ptr<lt::session>()>;

    CJobManager();
    // For tests: another session (the singleton is set as with the default).
    explicit CJobManager(const SessionFactory& makeSession);
    // Where tests hold the manager's own threads; neither may touch the manager.
    struct TTestHooks {
        // A reading thread, before the start's read-ahead reads a listed file.
        std::function<void(const std::wstring& path)> readingAhead;
        // The state writer's thread, before it writes a ".state".
        std::function<void(const std::wstring& path)> writingState;
    };
    CJobManager(const SessionFactory& makeSession, TTestHooks hooks);
    ~CJobManager() override;

    static platform::WndClassInfo& GetWndClassInfo();

    // Keeps the hidden window over the work area of the main window's
    // monitor (boxes it owns open there); at creation and after the main
    // window moved.
    void FitToWorkArea();
    // Stores the autorun flag, then signals the ready event.
    void SetReady(bool autorun);
    // After the message loop. Swallows every exception; the session goes last.
    void Shutdown();
    // A worker thread (folder watcher, alert pump, update check) has not
    // ended: it may still reach the manager.
    bool HasRunningWorkers() const;
    // For tests: how long the end of the window waits for each worker.
    void SetWorkerJoinTimeout(DWORD ms) { m_workerJoinMs = ms; }

    // From any thread of this process.
    void PostQuit();
    void PostRemoveJob(unsigned id, bool deleteFiles);
    // User-interface thread: asks first unless "ShowRemoveConfirmation" under
    // "View" is false, then posts the removal by id.
    void RemoveJobWithConfirmation(unsigned id, bool deleteFiles, HWND owner);
    void PostCommand(UINT commandId);
    // A request to add a .torrent of the data folder: TRUE when a job was created.
    LRESULT SendAddTorrentFile(const wchar_t* path);
    // The watcher's request for several files in one message: a result per
    // file, in order (false for every file when the window is gone). The
    // files and their stored states are read on the calling thread first
    // (PrepareTorrentFile), or were read ahead while the session started, and
    // a stored torrent is handed to the session on the calling thread, so a
    // torrent of many files holds the user-interface thread no longer than
    // noting its add takes.
    std::vector<bool> SendAddTorrentFiles(const std::vector<std::wstring>& paths);
    void SendTorrentFinished(unsigned id);
    // The add-from-web dialog: pre-filled with `text` when it is a web
    // address; with null, with the clipboard's address.
    void SendAddUrl(const wchar_t* text);
    // The main window's requests: show a job in it, close it, close a job's report.
    void PostShowJob(unsigned id);
    void PostCloseMainWindow();
    void PostCloseJobReport(unsigned id);
    void PostShowStatistics();
    void PostAbout();
    // Starts the update check unless one runs (any thread).
    void PostCheckUpdate();

    // User-interface thread: creates the main window when there is none,
    // shows it and brings it (or the box it owns) forward. Null when it
    // cannot be created, or once the quit was requested.
    // inSteps: as the tray opens it (IJobManagerUi::OpenMainWindow).
    HWND CreateMainWindow(bool inSteps = false);
    // The usage counters as the statistics box shows them.
    std::wstring GetStatisticsText() const;

    // The options dialog's network settings (user-interface thread).
    // The DHT started or stopped, then the main window refreshed; true when it runs.
    bool StartDht();
    void StopDht();
    // Listens on `port` and stores the port listened on afterwards in
    // "ListeningPort"; returns that port.
    uint16_t ApplyListenPort(uint16_t port);
    // Each feature's value is written first; the session changes only when
    // the write succeeded. "EnableDHT" is rewritten with whether DHT started.
    void ApplyNetworkFeatures(const NetworkFeatures& features);

    bool IsAutorun() const { return m_autorun; }
    bool IsStopping() const { return m_stopping.load(); }
    // The program is ending (a quit was asked for or the shutdown runs).
    bool IsQuitRequested() const { return m_quitRequested || m_stopping.load(); }
    CLog& GetLog() { return m_log; }
    // Created with the manager, before its window; null after Shutdown.
    lt::session* GetSession() { return m_session.get(); }
    HANDLE GetReadyEvent() const { return m_readyEvent.Get(); }
    HANDLE GetStopEvent() const { return m_stopEvent.Get(); }

    // User-interface thread; the job lock guards changes of the map.
    JobMap& GetJobs() { return m_jobs; }
    JobOrder& GetJobOrder() { return m_order; }
    JobOrderKeyOf OrderKeyOf();
    // Inserts under the job lock with the next id (ids only grow), returns it;
    // its first status goes into the snapshot at once: asked of the handle
    // (a round trip), or the one given.
    TJob& InsertJob(const lt::torrent_handle& handle, const TorrentState& state);
    TJob& InsertJob(const lt::torrent_handle& handle, const lt::sha1_hash& hash, const TorrentState& state,
                    const TJobStatusEntry& first);
    // Erases the job and its snapshot entry.
    void EraseJob(unsigned id);
    // The last status of every job, filled by the alert-pump thread from the
    // one state update the one-second timer asks for; what the windows read.
    CJobStatusSnapshot& GetStatusSnapshot() { return m_statusSnapshot; }
    // Under the job lock (or on the user-interface thread), by index: no walk over every job.
    JobMap::iterator FindJobByInfoHash(const lt::sha1_hash& hash);
    JobMap::iterator FindJobByHandle(const lt::torrent_handle& handle);

    // Asks for the resume data of every torrent that changed and waits until
    // it is written, at most `timeoutMs`, serving sent messages meanwhile.
    // Returns how many replies were still outstanding at the end.
    size_t SaveResumeDataAndWait(DWORD timeoutMs);
    // One whole round of the ten-second save (the timer's round goes in
    // slices of kSaveRoundSliceRequests requests, posted between messages).
    void SaveAllResumeData();
    static constexpr size_t kSaveRoundSliceRequests = 64;
    // A job shared for a number of hours whose seeding time grew by
    // `seconds` since its resume data was last saved.
    bool SeedingTimeUnsaved(unsigned id, int64_t seconds) const;

    // Alert-pump thread: "<HEX>.fastresume", bencoded here and written whole
    // by the resume-data writer's thread, only while the torrent has a job:
    // looked up under the job lock before and after the write, and deleted
    // again when the job went meanwhile.
    void WriteFastResume(const lt::sha1_hash& hash, const lt::add_torrent_params& params);
    // Alert-pump thread: the library answered a request for the torrent's
    // resume data at `answeredAt` (data handed to the writer, or a refusal).
    void OnResumeDataAnswered(const lt::sha1_hash& hash, lt::time_point answeredAt);
    // Returns once no ".fastresume" handed over waits or is being written.
    void FlushResumeDataWrites() { m_resumeDataWriter.Flush(); }
    // The ".state" files a new torrent's renumbering changed are written on a
    // thread of their own. A job's own save drops its waiting one first (it
    // holds the same order and is newer); Flush returns once all are written.
    void CancelStateWrite(const lt::sha1_hash& hash) { m_stateWriter.Cancel(hash); }
    void FlushStateWrites() { m_stateWriter.Flush(); }
    // Alert-pump thread: the session's byte totals since it started.
    void OnSessionStats(int64_t download, int64_t upload);
    CStatistic& GetStatistic() { return m_statistic; }
    // Any thread: the tooltip of the tray icon from the status snapshot.
    void UpdateTrayTooltip();
    // Adds the tray icon when there is none; true when one exists. After the
    // first scan, a refused add is tried again every second and on "TaskbarCreated".
    bool EnsureTrayIcon();
    bool ShowTrayBalloon(const std::wstring& text);
    CTaskbarNotificationAreaImpl& GetTray() { return m_tray; }
    UINT GetTrayIconId() const { return m_trayIconId.load(); }

    // Adding (user-interface thread). The zero hash when nothing was added.
    // A torrent is handed to the session without waiting (`pending`), a
    // stored one at once, a new one after the files dialog: its job is
    // created when the session's answer arrives (`OnTorrentsAdded`), and a
    // new job's follow-ups (its count, autorun, window, splash) come with it.
    struct AddResult {
        lt::sha1_hash hash;       // all zero: no job was created or is coming
        bool cancelled = false;   // the user declined the torrent: its files may go
        bool refused = false;     // not now (exit confirmation open, dialog ended by the exit): keep everything
        bool duplicate = false;   // another job already has this info-hash (or is about to)
        bool pending = false;     // handed to the session; the job follows its answer
    };
    AddResult AddTorrentFromFile(const wchar_t* path);
    // No job, and no add waiting for the session's answer (a downloader with
    // neither ends itself). Any thread.
    bool HasNoJobs();
    // `path` is the file the torrent came from: tried again when a pending add fails.
    AddResult AddTorrent(std::shared_ptr<const lt::torrent_info> info, const std::wstring& path = std::wstring());
    // What adding a torrent reads before it asks anything: the torrent, its
    // stored state and, for a stored torrent, the session's parameters and
    // the row's first status. Made on any thread; touches no job.
    struct TPreparedTorrent {
        std::wstring path;
        std::shared_ptr<const lt::torrent_info> info; // null: the file is not a torrent
        bool stored = false;                          // its ".state" was read: no files dialog
        TorrentState state;
        lt::add_torrent_params params; // when stored
        TJobStatusEntry first;         // when stored
        // A batch's: the watcher hands a stored torrent's parameters to the
        // session itself once the batch's message returns (`sessionAddDue`).
        bool sessionAddByCaller = false;
        bool sessionAddDue = false;
    };
    TPreparedTorrent PrepareTorrentFile(const std::wstring& path);
    // Returns once the stored torrents the manager began reading at its
    // construction are read (an add of one of them waits for that one only).
    void JoinReadAhead();
    TPreparedTorrent PrepareTorrent(std::shared_ptr<const lt::torrent_info> info, const std::wstring& path);
    // The session's answers to adds made without waiting, as the alert-pump
    // thread read them from its add_torrent_alerts.
    struct TAddedTorrent {
        lt::sha1_hash hash;
        lt::torrent_handle handle;
        lt::error_code error;
    };
    // Alert-pump thread: true while adds wait for the session's answer.
    bool HasPendingAdds() const;
    // Alert-pump thread: the answers reach the user-interface thread (sent,
    // so the alerts after them find their jobs). `lost`: some answers were
    // dropped with a full alert queue; the torrents are looked up instead.
    // In messages of at most kAddedSliceSize answers each: the window answers
    // between them while a start's thousands of answers come in.
    void SendTorrentsAdded(const std::vector<TAddedTorrent>& added, bool lost);
    static constexpr size_t kAddedSliceSize = 128;
    // User-interface thread: the jobs of the adds that succeeded; a failed
    // one's file is tried again at the next scan. Answers that come after
    // the shutdown began make no job (a new torrent's state is stored).
    void OnTorrentsAdded(const std::vector<TAddedTorrent>& added, bool lost);
    // Any thread: the files whose pending add failed, for the watcher's next
    // scan to forget (and so try again); each is handed out once.
    std::vector<std::wstring> TakeFailedTorrentFiles();
    bool AnyJobStartsResumed() const;
    // Removal (user-interface thread): the data-folder files, the job, the torrent.
    void RemoveTorrent(const lt::sha1_hash& hash, bool deleteFiles);

    BOOL OnIdle() override;

    BEGIN_MSG_MAP(CJobManager)
        MESSAGE_HANDLER(WM_CREATE, OnCreate)
        MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
        MESSAGE_HANDLER(WM_TIMER, OnTimer)
        MESSAGE_HANDLER(WM_JM_PING, OnPing)
        MESSAGE_HANDLER(WM_JM_SHOW_MAIN_WINDOW, OnShowMainWindow)
        MESSAGE_HANDLER(WM_JM_PRIVATE, OnPrivate)
        MESSAGE_HANDLER(WM_COPYDATA, OnCopyData)
        MESSAGE_HANDLER(WM_QUERYENDSESSION, OnQueryEndSession)
        MESSAGE_HANDLER(WM_ENDSESSION, OnEndSession)
        MESSAGE_HANDLER(WM_INITMENUPOPUP, OnInitMenuPopup)
        MESSAGE_HANDLER(TaskbarCreatedMessage(), OnTaskbarCreated)
        MESSAGE_RANGE_HANDLER(kTrayCallbackMessage, 0xBFFF, OnTrayCallback)
    END_MSG_MAP()

    static constexpr UINT kTrayCallbackMessage = WM_APP;
    // Popups of menu 133.
    static constexpr int kDownloadLimitPopup = 0;
    static constexpr int kTrayPopup = 1;
    static constexpr int kUploadLimitPopup = 5;
    static constexpr UINT kTrayLanguagePosition = 2;
    static UINT TaskbarCreatedMessage();

    // "Start-up: N torrents shown ..." once, when the first scan is over, no
    // add is pending and the main window shows every job (its last rows may
    // come after the job manager asked).
    void ReportStartupWhenShown();

protected:
    // The requests of the private channel, by their message numbers.
    virtual LRESULT DispatchPrivate(UINT message, WPARAM wParam, LPARAM lParam);
    void OnCommand(UINT commandId);
    LRESULT OnTrayNotify(HWND window, UINT iconId, UINT notification, BOOL& handled);
    void ShowTrayMenu();
    void OnExit();
    void OnPauseResumeAll();
    void OnBalloonClick();
    // A downloader's first completed torrent: offers to install the client.
    void OnAskToInstall();
    void OnShowStatistics();
    void OnShowJob(unsigned id);
    void OnHideAllJobWindows();
    void OnCloseJobReport(unsigned id);
    // The dialogs' commands (About, options, update check, translations);
    // About is the modal About dialog, owned by the active window.
    virtual void OnAbout();
    // Command 1067: the options dialog, one at a time.
    virtual void OnOptions();
    virtual void OnCheckForUpdate();
    virtual void OnDownloadTranslations();
    void OnCloseMainWindow();
    // The tray's double click and its first item: a main window that exists
    // (shown or hidden) is closed, else one is shown.
    void ToggleMainWindow();
    // True (and the confirmation brought to the top) while the exit confirmation is open.
    bool ExitBoxIsOpen();
    void OnRemoveJob(unsigned id, bool deleteFiles);
    LRESULT OnAddTorrentFile(const wchar_t* path);
    void OnTorrentFinished(unsigned id);
    virtual void OnAddUrl(const wchar_t* text);
    // The create-torrent dialog; a written torrent counted, and added to seed when asked.
    void OnCreateTorrent();
    void ShowJobInMainWindow(unsigned id);
    bool IsMainWindowVisible() const;
    // Ends the main message loop (again after any modal loop that took the quit).
    void RequestQuit();
    // After a modal loop: true, and the quit posted again, when one was requested.
    bool RepostQuitAfterModalLoop();
    // Just before a torrent goes to the session: tests break the parameters
    // here to see how a failed add is handled.
    virtual void PrepareSessionAdd(lt::add_torrent_params& params) { (void)params; }
    // The save round's request for one job's resume data (tests count them).
    virtual void RequestResumeData(TJob& job, lt::resume_data_flags_t flags) { job.handle.save_resume_data(flags); }
    void OnSpeedLimitCommand(UINT commandId);
    void OnLanguageCommand(const std::wstring& code);
    void OnDefaultLanguage();
    void UpdateStatistics();
    // The update check (engine/JobManagerUpdate.cpp): WM_JM_CHECK_UPDATE
    // starts the thread unless one exists; the thread asks through sent
    // messages and posts WM_JM_UPDATE_DONE last, where it is joined.
    void OnCheckUpdate();
    void CheckForUpdateThread();
    BOOL OnUpdateAvailable(const wchar_t* text);
    void OnInstallUpdate(const VersionTriple* version);
    void OnUpToDate();
    void OnUpdateDone();
    // Command 2048: the download-translations dialog, then its package installed.
    void OnDownloadLanguages();

private:
    // The watcher's first scan is over: one round of the one-second work
    // (which adds the tray icon), on the user-interface thread.
    static constexpr LPARAM kFirstScanDone = 1;
    // The ten-second save round goes on where its last slice stopped.
    static constexpr LPARAM kSaveRoundSlice = 2;

    LRESULT OnCreate(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL& handled);
    LRESULT OnTimer(UINT, WPARAM id, LPARAM, BOOL&);
    void OnSaveTimer();
    // Asks for the resume data of the jobs from m_saveRoundNext on, at most
    // kSaveRoundSliceRequests of them; true when the round reached the end.
    bool SaveResumeDataSlice();
    void ContinueSaveRound();
    unsigned m_saveRoundNext = 0;
    bool m_saveRoundRunning = false;
    void OnRefreshTimer();
    LRESULT OnPing(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnShowMainWindow(UINT, WPARAM, LPARAM, BOOL&);
    // CreateMainWindow with its failure logged, not thrown.
    void OpenMainWindowLogged(bool inSteps);
    LRESULT OnPrivate(UINT, WPARAM ticket, LPARAM, BOOL&);
    LRESULT OnCopyData(UINT, WPARAM, LPARAM data, BOOL&);
    LRESULT OnQueryEndSession(UINT, WPARAM, LPARAM, BOOL&) { return TRUE; }
    LRESULT OnEndSession(UINT, WPARAM ending, LPARAM, BOOL&);
    LRESULT OnInitMenuPopup(UINT, WPARAM menu, LPARAM, BOOL&);
    LRESULT OnTaskbarCreated(UINT, WPARAM, LPARAM, BOOL& handled);
    LRESULT OnTrayCallback(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled);

    void WatchTorrentsFolder();
    void PumpAlerts();
    bool IsInstalled();
    // The autorun rules of a downloader's new job; the start-with-Windows entry
    // is the caller's (once per batch).
    void ApplyAutorun(TJob& job);
    // Place 1 made free for a new torrent: every job and waiting add moves
    // down one, keeping their order; changed states are saved.
    void MakeRoomAtTheTop();

    // The files dialog of a torrent seen for the first time.
    FilesDialogResult AskForNewTorrent(const std::shared_ptr<const lt::torrent_info>& info);
    AddResult AddPreparedTorrentFile(const wchar_t* path, TPreparedTorrent& prepared);
    void ReadAhead();
    void ReadAheadOne(const std::wstring& path);
    static constexpr size_t kReadAheadThreads = 4;
    // What the read-ahead thread prepared for `path` when its state files
    // are unchanged since, else the file prepared now.
    TPreparedTorrent TakeReadAhead(const std::wstring& path);
    // What WM_JM_ADD_TORRENT_FILES carries: the files read, and a result for each.
    struct TAddBatch {
        std::vector<TPreparedTorrent> prepared;
        std::vector<bool> taken;
    };
    LRESULT OnAddPreparedTorrentFile(TPreparedTorrent& prepared);
    void OnAddTorrentFiles(TAddBatch& batch);
    AddResult AddPreparedTorrent(TPreparedTorrent& prepared);
    // A new torrent's parameters (its resume data, the file-renaming pass,
    // the first status: seconds for 100,000 files) are made on a thread of
    // their own; the user-interface thread hands them to the session when
    // WM_JM_NEW_TORRENT_READY comes.
    void PrepareNewTorrent(const lt::sha1_hash& hash, std::shared_ptr<const lt::torrent_info> info,
                           const TorrentState& state, std::vector<lt::download_priority_t> priorities);
    void OnNewTorrentsReady();
    // Hands the parameters to the session; the job follows its answer.
    void AddToSession(lt::add_torrent_params params);
    // Any thread: the session's parameters for a torrent with this state
    // (its resume data read, unsafe file names renamed).
    lt::add_torrent_params MakeAddParams(const std::shared_ptr<const lt::torrent_info>& info, const lt::sha1_hash& hash,
                                         const TorrentState& state,
                                         const std::vector<lt::download_priority_t>& priorities);

    // Any thread: a job has this info-hash (looked up under the job lock).
    bool HasJobWithInfoHash(const lt::sha1_hash& hash);

    CLog m_log;
    DWORD m_workerJoinMs = kWorkerJoinMs;
    CPrivateMessageChannel m_channel;
    platform::CWorkerThread m_watcherThread;
    platform::CWorkerThread m_alertPumpThread;
    platform::CHandle m_stopEvent;
    platform::CHandle m_readyEvent;
    platform::CWindowIcons m_icons; // the window does not own the icons it is given
    std::unique_ptr<lt::session> m_session;
    JobMap m_jobs;
    // The ids of m_jobs by info-hash and by handle, changed with it. Handles
    // are ordered as the library compares them, which holds after the
    // torrent is gone (its hash would not).
    std::unordered_map<lt::sha1_hash, unsigned> m_jobIdByHash;
    std::map<lt::torrent_handle, unsigned> m_jobIdByHandle;
    // Under the job lock: every job and its index entries go.
    void ClearJobsLocked();
    CJobStatusSnapshot m_statusSnapshot;
    JobOrder m_order;
    unsigned m_lastJobId = 0;
    bool m_autorun = false;
    std::atomic<bool> m_stopping{false};
    bool m_quitRequested = false;
    CResumeDataWait m_resumeDataWait;
    // Ended in OnDestroy once the alert pump no longer hands it writes.
    CResumeDataWriter m_resumeDataWriter{[this](const lt::sha1_hash& hash) { return HasJobWithInfoHash(hash); },
                                         nullptr};
    CResumeDataWriter m_stateWriter{[this](const lt::sha1_hash& hash) { return HasJobOrPendingAdd(hash); }, nullptr,
                                    [this](const std::wstring& path, const std::string& content) {
                                        if (m_testHooks.writingState)
                                            m_testHooks.writingState(path);
                                        return WriteFileAtomically(path, content);
                                    }};
    bool HasJobOrPendingAdd(const lt::sha1_hash& hash);
    int m_installed = -1; // read once: -1 not yet
    CStatistic m_statistic;
    std::atomic<int64_t> m_sessionDownload{0};
    std::atomic<int64_t> m_sessionUpload{0};
    CTaskbarNotificationAreaImpl m_tray;
    CLanguageMenu m_trayLanguageMenu; // the ids of the last tray menu's languages
    std::atomic<UINT> m_trayIconId{0};
    unsigned m_balloonJobId = 0;
    bool m_exitBoxOpen = false; // while OnExit asks
    bool m_optionsOpen = false; // while the options dialog runs
    std::unique_ptr<platform::CWorkerThread> m_updateThread; // null when no check runs
    bool m_languagesDialogOpen = false;
    // Adds handed to the session, by info-hash: changed on the user-interface
    // thread under the job lock, read there without it.
    struct TPendingAdd {
        std::wstring path;
        TorrentState state;
        TJobStatusEntry first; // the job's first status, made without asking the session
        bool isNew = false;      // came through the files dialog
        bool openWindow = false; // the files dialog asked for its report window
        double uiMs = 0;         // a new one's time on this thread from the dialog's answer on
    };
    std::map<lt::sha1_hash, TPendingAdd> m_pendingAdds;
    // New torrents whose parameters are being made (user-interface thread),
    // and what their threads made (under m_newTorrentsMutex).
    struct TNewTorrent {
        lt::add_torrent_params params;
        TJobStatusEntry first;
        bool made = false; // false: making them failed (logged)
    };
    std::map<lt::sha1_hash, std::thread> m_newTorrentThreads;
    std::mutex m_newTorrentsMutex;
    std::map<lt::sha1_hash, TNewTorrent> m_newTorrentsReady;
    void JoinNewTorrentThreads();
    std::vector<std::wstring> m_failedTorrentFiles; // under the job lock
    // The stored torrents of the data folder, read on a thread of their own
    // while the session starts (under Wine each file costs round trips to
    // the server); the first scan's adds take them unless a state file was
    // written since. Published one by one as they are read; dropped after the first scan.
    struct TReadAhead {
        TPreparedTorrent prepared;
        FILETIME stateWritten{};  // as the read found them; zero: no file
        FILETIME resumeWritten{};
        bool skipped = false;     // not a stored torrent: the scan reads it itself
    };
    std::thread m_readAheadThread;
    std::mutex m_readAheadJoinMutex;
    std::mutex m_readAheadMutex;
    std::map<std::wstring, TReadAhead> m_readAhead; // under m_readAheadMutex
    std::condition_variable m_readAheadChanged;     // an entry was published, or the read ended
    bool m_readAheadDone = false;                   // under m_readAheadMutex
    const TTestHooks m_testHooks; // set before any thread starts
    bool m_readAheadListed = false;                 // under m_readAheadMutex: m_readAheadPaths is complete
    std::set<std::wstring> m_readAheadPaths;        // under m_readAheadMutex: what it listed
    bool m_firstScanDone = false;
    bool m_startupReported = false;
};

// The manager, constructed on the first call (user-interface thread only).
CJobManager* GetJobManager();
// The manager when it exists, never creating it.
CJobManager* PeekJobManager();
// After Shutdown. A manager whose workers still run (held past their join)
// is not deleted: it is left, still found, to the end of the process; a
// later call deletes it once they ended.
void DeleteJobManager();

CJobManager::TJob* FindJob(unsigned id);
// The job whose torrent has the info-hash the text holds (40 hex digits, other
// characters skipped); null when the text is not a hash or no job has it.
CJobManager::TJob* FindJobByHashText(const wchar_t* text);
