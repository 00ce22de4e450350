#include "engine/JobManager.h"

#include <cstring>
#include <mutex>
#include <system_error>
#include <objbase.h>

#include <libtorrent/session.hpp>

#include "core/InfoHash.h"
#include "core/LanguageManager.h"
#include "core/LanguageMenu.h"
#include "core/PlaceholderFormat.h"
#include "core/RegistrySettings.h"
#include "core/WinException.h"
#include "engine/AlertDispatcher.h"
#include "engine/JobLock.h"
#include "engine/SessionSetup.h"
#include "engine/SessionState.h"
#include "engine/SetupProgram.h"
#include "engine/SpeedLimitCommand.h"
#include "platform/AppModule.h"
#include "platform/ExceptionLog.h"
#include "resources/resource.h"

namespace {

CJobManager* g_jobManager = nullptr;

} // namespace

CJobManager* GetJobManager()
{
    if (!g_jobManager)
        new CJobManager; // the constructor stores the singleton before creating the window
    return g_jobManager;
}

CJobManager* PeekJobManager()
{
    return g_jobManager;
}

void DeleteJobManager()
{
    CJobManager* manager = g_jobManager;
    if (!manager)
        return;
    if (manager->HasRunningWorkers()) {
        // A worker held past its join (the session lock, the network) still
        // reaches the manager: it stays, and stays found, until the process ends.
        manager->GetLog().Write(L"Shutdown: a worker thread still runs, the job manager is left to the process' end");
        return;
    }
    delete manager; // clears the singleton
    g_jobManager = nullptr;
}

bool CJobManager::HasRunningWorkers() const
{
    return !m_watcherThread.HasEnded() || !m_alertPumpThread.HasEnded() || (m_updateThread && !m_updateThread->HasEnded());
}

CJobManager::TJob* FindJob(unsigned id)
{
    CJobManager* manager = PeekJobManager();
    if (!manager)
        return nullptr;
    auto it = manager->GetJobs().find(id);
    return it == manager->GetJobs().end() ? nullptr : &it->second;
}

CJobManager::TJob* FindJobByHashText(const wchar_t* text)
{
    CJobManager* manager = PeekJobManager();
    lt::sha1_hash hash;
    if (!manager || !ParseHashText(text, hash))
        return nullptr;
    try {
        auto it = manager->FindJobByInfoHash(hash);
        return it == manager->GetJobs().end() ? nullptr : &it->second;
    } catch (...) {
        platform::LogCurrentException(L"Job by info-hash");
        return nullptr;
    }
}

platform::WndClassInfo& CJobManager::GetWndClassInfo()
{
    static platform::WndClassInfo info = [] {
        platform::WndClassInfo i;
        i.className = kJobManagerWindowClass;
        i.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
        i.background = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
        i.cursor = IDC_ARROW;
        return i;
    }();
    return info;
}

CJobManager::CJobManager() : CJobManager(SessionFactory(CreateSession)) {}

CJobManager::CJobManager(const SessionFactory& makeSession) : CJobManager(makeSession, TTestHooks{}) {}

CJobManager::CJobManager(const SessionFactory& makeSession, TTestHooks hooks)
    : m_tray(kTrayCallbackMessage, [this](HWND window, UINT id, UINT code, BOOL& handled) {
          return OnTrayNotify(window, id, code, handled);
      }),
      m_testHooks(std::move(hooks))
{
    // An elevated process still hears that the shell restarted.
    using ChangeFilter = BOOL(WINAPI*)(UINT, DWORD);
    if (auto change = reinterpret_cast<ChangeFilter>(reinterpret_cast<void*>(
            ::GetProcAddress(::GetModuleHandleW(L"user32"), "ChangeWindowMessageFilter"))))
        change(TaskbarCreatedMessage(), 1 /* MSGFLT_ADD */);
    m_stopEvent.Reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    m_readyEvent.Reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    g_jobManager = this;
    try {
        // The stored torrents are read while the session starts.
        try {
            m_readAheadThread = std::thread([this] { ReadAhead(); });
        } catch (const std::system_error&) {
            std::lock_guard<std::mutex> guard(m_readAheadMutex);
            m_readAheadDone = true; // the scan reads them
        }
        m_session = makeSession();
        m_statistic.OnStart();
    } catch (const std::exception& e) {
        m_log.Write((L"Session: " + std::wstring(e.what(), e.what() + std::strlen(e.what()))).c_str());
    }
    if (Create(nullptr, nullptr, nullptr, 0, 0)) {
        m_tray.SetOwner(m_hWnd);
        ShowWindow(SW_HIDE);
    }
}

CJobManager::~CJobManager()
{
    if (IsWindow())
        DestroyWindow();
    JoinReadAhead();
    JoinNewTorrentThreads();
    m_order.clear();
    {
        m_statusSnapshot.Clear();
        std::lock_guard<std::mutex> guard(GetJobLock());
        ClearJobsLocked();
    }
    if (g_jobManager == this)
        g_jobManager = nullptr;
}

void CJobManager::SetReady(bool autorun)
{
    m_autorun = autorun;
    if (m_readyEvent)
        ::SetEvent(m_readyEvent.Get());
}

void CJobManager::PostQuit()
{
    m_channel.Post(m_hWnd, WM_JM_QUIT);
}

void CJobManager::PostRemoveJob(unsigned id, bool deleteFiles)
{
    m_channel.Post(m_hWnd, WM_JM_REMOVE_JOB, id, deleteFiles ? 1 : 0);
}

void CJobManager::PostCommand(UINT commandId)
{
    m_channel.Post(m_hWnd, WM_COMMAND, MAKEWPARAM(commandId, 0));
}

void CJobManager::PostShowJob(unsigned id)
{
    m_channel.Post(m_hWnd, WM_JM_SHOW_JOB, id);
}

void CJobManager::PostCloseMainWindow()
{
    m_channel.Post(m_hWnd, WM_JM_CLOSE_MAIN_WINDOW);
}

void CJobManager::PostCloseJobReport(unsigned id)
{
    m_channel.Post(m_hWnd, WM_JM_CLOSE_JOB_REPORT, id);
}

void CJobManager::PostAbout()
{
    m_channel.Post(m_hWnd, WM_JM_ABOUT);
}

void CJobManager::OnAbout()
{
    GetJobManagerUi().ShowAbout(::GetActiveWindow());
    RepostQuitAfterModalLoop();
}

void CJobManager::PostShowStatistics()
{
    m_channel.Post(m_hWnd, WM_JM_SHOW_STATISTICS);
}

void CJobManager::PostCheckUpdate()
{
    m_channel.Post(m_hWnd, WM_JM_CHECK_UPDATE);
}

std::vector<bool> CJobManager::SendAddTorrentFiles(const std::vector<std::wstring>& paths)
{
    TAddBatch batch;
    batch.prepared.reserve(paths.size());
    for (const std::wstring& path : paths) {
        batch.prepared.push_back(TakeReadAhead(path));
        batch.prepared.back().sessionAddByCaller = true;
    }
    batch.taken.assign(paths.size(), false);
    m_channel.Send(m_hWnd, WM_JM_ADD_TORRENT_FILES, reinterpret_cast<WPARAM>(&batch));
    // Handed to the session here: each hand-over waits for the network
    // thread's queue, time the user-interface thread would spend on every
    // stored torrent of a start. Their jobs follow the session's answers.
    for (size_t i = 0; i < batch.prepared.size(); ++i) {
        TPreparedTorrent& prepared = batch.prepared[i];
        if (!prepared.sessionAddDue)
            continue;
        try {
            AddToSession(std::move(prepared.params));
        } catch (...) {
            platform::LogCurrentException(L"Torrents folder: handing a torrent to the session");
            // No answer comes: answered as failed, so the next scan tries it again.
            const std::vector<TAddedTorrent> failed{
                {TorrentHash(prepared.info->info_hashes()), lt::torrent_handle(),
                 lt::error_code(lt::errors::invalid_torrent_handle)}};
            SendTorrentsAdded(failed, false);
        }
    }
    return batch.taken;
}

LRESULT CJobManager::SendAddTorrentFile(const wchar_t* path)
{
    return m_channel.Send(m_hWnd, WM_JM_ADD_TORRENT_FILE, reinterpret_cast<WPARAM>(path));
}

void CJobManager::SendTorrentFinished(unsigned id)
{
    m_channel.Send(m_hWnd, WM_JM_TORRENT_FINISHED, id);
}

void CJobManager::SendAddUrl(const wchar_t* text)
{
    m_channel.Send(m_hWnd, WM_JM_ADD_URL, reinterpret_cast<WPARAM>(text));
}

BOOL CJobManager::OnIdle()
{
    ::CoFreeUnusedLibraries();
    return FALSE;
}

LRESULT CJobManager::OnCreate(UINT, WPARAM, LPARAM, BOOL&)
{
    if (platform::CMessageLoop* loop = platform::AppModule().GetMessageLoop())
        loop->AddIdleHandler(this);
    m_icons.Apply(m_hWnd, IDI_MAIN);
    if (m_stopEvent) {
        m_watcherThread.Start([this] { WatchTorrentsFolder(); }, THREAD_PRIORITY_HIGHEST, L"crv-watcher");
        if (m_session)
            m_alertPumpThread.Start([this] { PumpAlerts(); }, THREAD_PRIORITY_ABOVE_NORMAL, L"crv-alerts");
    }
    SetTimer(kSaveTimer, kSaveTimerPeriodMs);
    SetTimer(kRefreshTimer, kRefreshTimerPeriodMs);
    FitToWorkArea();
    return 0;
}

LRESULT CJobManager::OnDestroy(UINT, WPARAM, LPARAM, BOOL& handled)
{
    handled = FALSE;
    m_stopping = true; // handlers refuse new work from here on
    if (platform::CMessageLoop* loop = platform::AppModule().GetMessageLoop())
        loop->RemoveIdleHandler(this);
    KillTimer(kSaveTimer);
    KillTimer(kRefreshTimer);
    if (const UINT id = m_trayIconId.exchange(0))
        m_tray.DeleteIcon(id);
    if (m_stopEvent && ::SetEvent(m_stopEvent.Get())) {
        // A worker blocked in SendMessageW to this window is served meanwhile.
        m_watcherThread.JoinServingSentMessages(m_workerJoinMs);
        m_alertPumpThread.JoinServingSentMessages(m_workerJoinMs);
    }
    JoinReadAhead();
    JoinNewTorrentThreads();
    // What the alert pump handed over is on disk before the jobs go.
    m_resumeDataWriter.Finish();
    m_stateWriter.Finish(); // every renumbered ".state" on disk
    // Its questions are refused from here on (m_stopping); a check still on
    // the network is waited for within the same bound.
    if (m_updateThread)
        m_updateThread->JoinServingSentMessages(m_workerJoinMs);
    m_tray.OnDestroy();
    return 1;
}

void CJobManager::FitToWorkArea()
{
    if (!m_hWnd)
        return;
    HMONITOR monitor = nullptr;
    if (const HWND main = GetJobManagerUi().GetMainWindow())
        monitor = ::MonitorFromWindow(main, MONITOR_DEFAULTTONEAREST);
    DWORD left, top, right, bottom;
    const CRegistrySettings* settings = GetSettings();
    if (!monitor && SUCCEEDED(settings->GetDword(L"View", L"Left", &left)) && SUCCEEDED(settings->GetDword(L"View", L"Top", &top)) &&
        SUCCEEDED(settings->GetDword(L"View", L"Right", &right)) &&
        SUCCEEDED(settings->GetDword(L"View", L"Bottom", &bottom))) {
        const RECT saved = {static_cast<LONG>(left), static_cast<LONG>(top), static_cast<LONG>(right),
                            static_cast<LONG>(bottom)};
        monitor = ::MonitorFromRect(&saved, MONITOR_DEFAULTTONEAREST);
    }
    if (!monitor)
        monitor = ::MonitorFromWindow(nullptr, MONITOR_DEFAULTTOPRIMARY);
    MONITORINFO info = {};
    info.cbSize = sizeof(info);
    if (!::GetMonitorInfoW(monitor, &info))
        return;
    SetWindowPos(nullptr, info.rcWork.left, info.rcWork.top, info.rcWork.right - info.rcWork.left,
                 info.rcWork.bottom - info.rcWork.top, SWP_NOACTIVATE | SWP_NOZORDER);
}

LRESULT CJobManager::OnTimer(UINT, WPARAM id, LPARAM, BOOL&)
{
    if (id == kSaveTimer)
        OnSaveTimer();
    else if (id == kRefreshTimer)
        OnRefreshTimer();
    return 0;
}

void CJobManager::OnRefreshTimer()
{
    KillTimer(kRefreshTimer);
    // An add the shell refused (at a start with Windows, before the taskbar
    // is ready) is tried again every second.
    if (m_firstScanDone && !m_stopping && m_trayIconId.load() == 0)
        EnsureTrayIcon();
    if (m_session) {
        // One batch: the alert-pump thread stores the changed statuses.
        m_session->post_torrent_updates(kSnapshotStatusFlags);
    }
    for (auto& [id, job] : m_jobs) {
        // Only a policy that can end needs the status (a copy each).
        if (job.state.seeding_option != 1 && job.state.seeding_option != 2)
            continue;
        lt::torrent_status status;
        if (m_statusSnapshot.GetStatus(id, status))
            job.ApplySeedingPolicy(status);
    }
    UpdateStatistics();
    UpdateTrayTooltip();
    GetJobManagerUi().RefreshMainWindow();
    ReportStartupWhenShown();
    SetTimer(kRefreshTimer, kRefreshTimerPeriodMs);
}

LRESULT CJobManager::OnPing(UINT, WPARAM, LPARAM, BOOL&)
{
    // A second start that hears "ending" waits for this process to go.
    if (m_quitRequested || m_stopping)
        return kPingReplyStopping;
    return static_cast<LRESULT>(::GetCurrentProcessId());
}

LRESULT CJobManager::OnShowMainWindow(UINT, WPARAM, LPARAM, BOOL&)
{
    OpenMainWindowLogged(false);
    return 0;
}

void CJobManager::OpenMainWindowLogged(bool inSteps)
{
    try {
        CreateMainWindow(inSteps);
    } catch (...) {
        platform::LogCurrentException(L"Show main window");
    }
}

HWND CJobManager::CreateMainWindow(bool inSteps)
{
    if (m_stopping || m_quitRequested)
        return nullptr; // the program is ending: no window opens
    // Open report windows come forward first, the main window over them.
    for (auto& [id, job] : m_jobs)
        job.ActivateReport();
    return inSteps ? GetJobManagerUi().OpenMainWindow(m_hWnd) : GetJobManagerUi().ShowMainWindow(m_hWnd);
}

void CJobManager::OnCloseMainWindow()
{
    // The report windows hide with it and come back with it.
    for (auto& [id, job] : m_jobs)
        job.PostCloseReport();
    GetJobManagerUi().CloseMainWindow();
}

void CJobManager::ToggleMainWindow()
{
    if (GetJobManagerUi().GetMainWindow()) {
        OnCloseMainWindow();
        return;
    }
    OpenMainWindowLogged(true);
}

void CJobManager::ShowJobInMainWindow(unsigned id)
{
    if (CreateMainWindow())
        GetJobManagerUi().SelectJobInMainWindow(id);
}

bool CJobManager::IsMainWindowVisible() const
{
    const HWND window = GetJobManagerUi().GetMainWindow();
    return window && ::IsWindowVisible(window);
}

LRESULT CJobManager::OnPrivate(UINT, WPARAM ticket, LPARAM, BOOL&)
{
    CPrivateMessageChannel::Request request;
    if (!m_channel.Take(ticket, request))
        return 0; // not ours: forged, or already handled
    return DispatchPrivate(request.message, request.wParam, request.lParam);
}

LRESULT CJobManager::DispatchPrivate(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_JM_QUIT:
        RequestQuit();
        return TRUE;
    case WM_JM_REMOVE_JOB:
        OnRemoveJob(static_cast<unsigned>(wParam), lParam != 0);
        return TRUE;
    case WM_JM_CLOSE_MAIN_WINDOW:
        OnCloseMainWindow();
        return TRUE;
    case WM_JM_SHOW_JOB:
        OnShowJob(static_cast<unsigned>(wParam));
        return TRUE;
    case WM_JM_CLOSE_JOB_REPORT:
        OnCloseJobReport(static_cast<unsigned>(wParam));
        return TRUE;
    case WM_JM_ASK_TO_INSTALL:
        OnAskToInstall();
        return 0;
    case WM_JM_SHOW_STATISTICS:
        OnShowStatistics();
        return 0;
    case WM_JM_ADD_TORRENT_FILE:
        return OnAddTorrentFile(reinterpret_cast<const wchar_t*>(wParam));
    case WM_JM_ADD_TORRENT_FILES:
        OnAddTorrentFiles(*reinterpret_cast<TAddBatch*>(wParam));
        return 0;
    case WM_JM_NEW_TORRENT_READY:
        OnNewTorrentsReady();
        return 0;
    case WM_JM_TORRENTS_ADDED:
        OnTorrentsAdded(*reinterpret_cast<const std::vector<TAddedTorrent>*>(wParam), lParam != 0);
        return 0;
    case WM_JM_TORRENT_FINISHED:
        OnTorrentFinished(static_cast<unsigned>(wParam));
        return 0;
    case WM_JM_ADD_URL:
        OnAddUrl(reinterpret_cast<const wchar_t*>(wParam));
        return 0;
    case WM_JM_ABOUT:
        OnAbout();
        return 0;
    case WM_JM_CHECK_UPDATE:
        OnCheckForUpdate();
        return 0;
    case WM_JM_CREATE_TORRENT:
        OnCreateTorrent();
        return 0;
    case WM_JM_UPDATE_AVAILABLE:
        return OnUpdateAvailable(reinterpret_cast<const wchar_t*>(wParam));
    case WM_JM_INSTALL_UPDATE:
        OnInstallUpdate(reinterpret_cast<const VersionTriple*>(wParam));
        return 0;
    case WM_JM_UP_TO_DATE:
        OnUpToDate();
        return 0;
    case WM_JM_UPDATE_DONE:
        OnUpdateDone();
        return 0;
    case WM_COMMAND:
        OnCommand(LOWORD(wParam));
        return 0;
    case WM_TIMER:
        if (lParam == kFirstScanDone)
            m_firstScanDone = true; // the refresh adds the tray icon
        if (wParam == kRefreshTimer)
            OnRefreshTimer();
        else if (wParam == kSaveTimer && lParam == kSaveRoundSlice)
            ContinueSaveRound();
        return 0;
    case WM_LBUTTONDBLCLK:
        ToggleMainWindow();
        ReportStartupWhenShown();
        return 0;
    default:
        return 0;
    }
}

void CJobManager::OnCommand(UINT commandId)
{
    switch (commandId) {
    case ID_OPEN_MAIN_WINDOW:
        ToggleMainWindow();
        break;
    case ID_FILE_EXIT:
        OnExit();
        break;
    case ID_PAUSE_RESUME_ALL:
        OnPauseResumeAll();
        break;
    case ID_HIDE_ALL_TORRENT_WINDOWS:
        OnHideAllJobWindows();
        break;
    case ID_DEFAULT_LANGUAGE:
        OnDefaultLanguage();
        break;
    case ID_FILE_CREATE_TORRENT:
        m_channel.Post(m_hWnd, WM_JM_CREATE_TORRENT);
        break;
    case ID_HELP_ABOUT:
        OnAbout();
        break;
    case ID_TOOLS_OPTIONS:
        OnOptions();
        break;
    case ID_HELP_CHECK_UPDATES:
        OnCheckForUpdate();
        break;
    case ID_DOWNLOAD_TRANSLATIONS:
        OnDownloadTranslations();
        break;
    default:
        if (std::wstring code; m_trayLanguageMenu.FindCode(commandId, code)) {
            OnLanguageCommand(code);
            break;
        }
        if ((commandId >= kUploadLimitUnlimited && commandId <= kUploadLimitLast) ||
            (commandId >= kDownloadLimitUnlimited && commandId <= kDownloadLimitLast))
            OnSpeedLimitCommand(commandId);
        break; // the dialogs' commands come with their dialogs
    }
}

void CJobManager::OnLanguageCommand(const std::wstring& code)
{
    CLanguageManager* languages = GetLanguageManager();
    if (languages->SelectLanguage(code)) // broadcasts the change
        GetSettings()->SetString(L"View", L"Language", languages->GetCurrentCode());
}

void CJobManager::OnDefaultLanguage()
{
    CLanguageManager* languages = GetLanguageManager();
    languages->ClearLanguage(); // tells every window
    GetSettings()->SetString(L"View", L"Language", languages->GetCurrentCode());
}

void CJobManager::OnSpeedLimitCommand(UINT commandId)
{
    if (!m_session)
        return;
    const SpeedLimitChoice choice = SpeedLimitFromCommand(commandId);
    lt::settings_pack pack;
    pack.set_int(choice.download ? lt::settings_pack::download_rate_limit : lt::settings_pack::upload_rate_limit,
                 choice.limit > 0 ? choice.limit : 0);
    m_session->apply_settings(std::move(pack));
    m_statusSnapshot.SetSessionLimit(choice.download, choice.limit > 0 ? choice.limit : 0);
    GetJobManagerUi().RefreshMainWindow();
    SaveSessionState(*m_session);
}

void CJobManager::UpdateStatistics()
{
    if (!m_session)
        return;
    m_session->post_session_stats(); // the totals come back as an alert
    m_statistic.Update(m_sessionDownload.load(), m_sessionUpload.load());
}

void CJobManager::OnSessionStats(int64_t download, int64_t upload)
{
    m_sessionDownload = download;
    m_sessionUpload = upload;
}

bool CJobManager::ExitBoxIsOpen()
{
    return m_exitBoxOpen && GetJobManagerUi().ActivateOpenQuestion();
}

void CJobManager::OnExit()
{
    if (ExitBoxIsOpen())
        return;
    bool ask = true;
    if (FAILED(GetSettings()->GetBool(L"View", L"ShowExitConfirmation", &ask)))
        ask = true;
    if (ask) {
        bool ticked = false;
        m_exitBoxOpen = true;
        const int answer = GetJobManagerUi().AskWithDoNotShowAgain(m_hWnd, TranslateString(IDS_EXIT_CONFIRMATION),
                                                                   MB_TOPMOST | MB_ICONQUESTION | MB_YESNO, ticked);
        m_exitBoxOpen = false;
        if (ticked)
            GetSettings()->SetBool(L"View", L"ShowExitConfirmation", false);
        if (answer != IDYES)
            return;
    }
    RequestQuit();
}

void CJobManager::OnPauseResumeAll()
{
    if (!m_session)
        return;
    const bool pause = !m_session->is_paused();
    if (pause)
        m_session->pause();
    else
        m_session->resume();
    m_statusSnapshot.SetSessionPaused(pause); // the refresh below shows it
    GetJobManagerUi().RefreshMainWindow();
    // The limits from the snapshot once it is known (our own changes update
    // it at once): asking the session would wait for its network thread,
    // busy pausing or resuming every torrent.
    const TSessionSnapshot session = m_statusSnapshot.GetSession();
    if (session.known)
        SaveSessionState(SessionStateValues{session.downloadLimit > 0 ? session.downloadLimit : -1,
                                            session.uploadLimit > 0 ? session.uploadLimit : -1, pause});
    else
        SaveSessionState(*m_session);
}

void CJobManager::OnShowJob(unsigned id)
{
    if (ExitBoxIsOpen())
        return;
    if (FindJob(id))
        ShowJobInMainWindow(id);
}

void CJobManager::OnHideAllJobWindows()
{
    for (auto& [id, job] : m_jobs)
        job.CloseReport();
}

void CJobManager::OnCloseJobReport(unsigned id)
{
    if (auto it = m_jobs.find(id); it != m_jobs.end())
        it->second.CloseReport();
}

// The dialogs of these commands come with their own windows; the commands
// already reach them here, from the tray menu and from the main window.
// (The options dialog: engine/JobManagerOptions.cpp.)

void CJobManager::OnCheckForUpdate()
{
    OnCheckUpdate(); // engine/JobManagerUpdate.cpp
}

void CJobManager::OnDownloadTranslations()
{
    OnDownloadLanguages(); // engine/JobManagerUpdate.cpp
}

std::wstring CJobManager::GetStatisticsText() const
{
    return m_statistic.GetText();
}

void CJobManager::OnShowStatistics()
{
    GetJobManagerUi().ShowMessage(m_hWnd, GetStatisticsText(), MB_ICONINFORMATION);
}

void CJobManager::OnAskToInstall()
{
    if (m_stopping || m_quitRequested || CRegistrySettings::IsInstalledCopyRegistered(nullptr))
        return;
    bool ask = true;
    if (FAILED(GetSettings()->GetBool(L"View", L"AskToInstall", &ask)))
        ask = true;
    if (!ask)
        return;
    bool ticked = false;
    const int answer = GetJobManagerUi().AskWithDoNotShowAgain(
        GetJobManagerUi().GetMainWindow(), TranslateString(IDS_INSTALL_OFFER), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2,
        ticked);
    GetSettings()->SetBool(L"View", L"AskToInstall", !ticked);
    if (RepostQuitAfterModalLoop())
        return;
    if (answer != IDYES)
        return;
    std::wstring setup;
    const HRESULT hr = StartSetupProgram(setup);
    if (SUCCEEDED(hr)) {
        RequestQuit(); // the setup program replaces the running copy
        return;
    }
    if (hr == HRESULT_FROM_WIN32(ERROR_CANCELLED))
        return; // the user declined the elevation prompt
    GetJobManagerUi().ShowMessage(m_hWnd,
                   FormatString(IDS_CANNOT_START_SETUP, {setup, static_cast<unsigned long>(hr), GetSystemErrorText(hr)}),
                   MB_ICONWARNING);
}

LRESULT CJobManager::OnCopyData(UINT, WPARAM, LPARAM data, BOOL&)
{
    const auto* copy = reinterpret_cast<const COPYDATASTRUCT*>(data);
    if (!copy || copy->dwData != 0)
        return 0;
    lt::sha1_hash hash;
    if (!ReadCopyDataHash(*copy, hash))
        return 1;
    try {
        auto it = FindJobByInfoHash(hash);
        if (it != m_jobs.end())
            ShowJobInMainWindow(it->first);
    } catch (...) {
        platform::LogCurrentException(L"Copy data: show job");
    }
    return 1;
}

void CJobManager::PumpAlerts()
{
    CAlertDispatcher dispatcher(*this);
    // A download raises two alerts a block: after a large batch the next one
    // is taken a moment later, so that many alerts share one wake-up, one stop
    // check and one opening of each log file (under Wine each is a round trip
    // to the server, on this thread and on the network thread that wakes it).
    // Alerts that come a few at a time are taken at once.
    constexpr size_t kLargeBatch = 16;
    constexpr DWORD kBatchPauseMs = 20;
    DWORD pause = 0;
    while (::WaitForSingleObject(m_stopEvent.Get(), pause) != WAIT_OBJECT_0)
        pause = dispatcher.DispatchPendingAlerts(*m_session) >= kLargeBatch ? kBatchPauseMs : 0;
}

void CJobManager::RequestQuit()
{
    m_quitRequested = true;
    ::PostQuitMessage(0);
}

bool CJobManager::RepostQuitAfterModalLoop()
{
    if (m_quitRequested)
        ::PostQuitMessage(0); // a modal loop may have taken the quit for itself
    return m_quitRequested;
}
