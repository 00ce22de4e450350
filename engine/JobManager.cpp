#include "engine/JobManager.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <objbase.h>
#include <vector>

#include <boost/date_time/posix_time/posix_time.hpp>
#include <libtorrent/alert_types.hpp>
#include <libtorrent/read_resume_data.hpp>
#include <libtorrent/torrent_info.hpp>
#include <libtorrent/session.hpp>
#include <libtorrent/write_resume_data.hpp>

#include "core/Autorun.h"
#include "core/Format.h"
#include "core/LanguageManager.h"
#include "core/PlaceToIncomingFolder.h"
#include "core/PlaceholderFormat.h"
#include "core/RegistrySettings.h"
#include "core/WinException.h"
#include "engine/AlertDispatcher.h"
#include "core/AtomicFile.h"
#include "core/InfoHash.h"
#include "engine/JobLock.h"
#include "core/SessionLock.h"
#include "engine/SessionSetup.h"
#include "engine/SessionState.h"
#include "engine/SetupProgram.h"
#include "engine/TorrentFiles.h"
#include "engine/TorrentsFolderWatcher.h"
#include "engine/WebAddress.h"
#include "platform/AppModule.h"
#include "platform/StringConv.h"
#include "resources/resource.h"
#include "platform/Menu.h"
#include "engine/SpeedLimitCommand.h"
#include "core/UserAdmin.h"
#include "core/LanguageMenu.h"
#include "core/PopupMenu.h"

namespace {

CJobManager* g_jobManager = nullptr;

// The watcher's first scan is over: the tray icon, then one round of the
// one-second work, on the user-interface thread.
constexpr LPARAM kFirstScanDone = 1;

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
    delete g_jobManager;
    g_jobManager = nullptr;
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

CJobManager::CJobManager(const SessionFactory& makeSession)
    : m_tray(kTrayCallbackMessage, [this](HWND window, UINT id, UINT code, BOOL& handled) {
          return OnTrayNotify(window, id, code, handled);
      })
{
    // An elevated process still hears that the shell restarted.
    using ChangeFilter = BOOL(WINAPI*)(UINT, DWORD);
    if (auto change = reinterpret_cast<ChangeFilter>(
            ::GetProcAddress(::GetModuleHandleW(L"user32"), "ChangeWindowMessageFilter")))
        change(TaskbarCreatedMessage(), 1 /* MSGFLT_ADD */);
    m_stopEvent.Reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    m_readyEvent.Reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    g_jobManager = this;
    try {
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

UINT CJobManager::TaskbarCreatedMessage()
{
    static const UINT message = ::RegisterWindowMessageW(L"TaskbarCreated");
    return message;
}

CJobManager::~CJobManager()
{
    if (IsWindow())
        DestroyWindow();
    m_order.clear();
    {
        std::lock_guard<std::mutex> guard(GetJobLock());
        m_jobs.clear();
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

void CJobManager::PostShowStatistics()
{
    m_channel.Post(m_hWnd, WM_JM_SHOW_STATISTICS);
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

JobOrderKeyOf CJobManager::OrderKeyOf()
{
    return [this](unsigned id) {
        const TJob& job = m_jobs.at(id);
        return JobOrderKey{job.state.order, job.GetTitleMarkup()};
    };
}

CJobManager::TJob& CJobManager::InsertJob(const lt::torrent_handle& handle, const TorrentState& state)
{
    const unsigned id = NextFreeJobId(m_jobs, m_lastJobId);
    m_lastJobId = id;
    TJob job(id, handle);
    job.state = state;
    TJob* inserted;
    {
        std::lock_guard<std::mutex> guard(GetJobLock());
        inserted = &m_jobs.emplace(id, std::move(job)).first->second;
    }
    InsertJobOrder(m_order, id, OrderKeyOf());
    return *inserted;
}

void CJobManager::EraseJob(unsigned id)
{
    m_order.erase(std::remove(m_order.begin(), m_order.end(), id), m_order.end());
    std::lock_guard<std::mutex> guard(GetJobLock());
    m_jobs.erase(id);
}

CJobManager::JobMap::iterator CJobManager::FindJobByInfoHash(const lt::sha1_hash& hash)
{
    for (auto it = m_jobs.begin(); it != m_jobs.end(); ++it) {
        if (it->second.HasInfoHash(hash))
            return it;
    }
    return m_jobs.end();
}

void CJobManager::SaveAllResumeData()
{
    for (auto& [id, job] : m_jobs) {
        try {
            job.handle.save_resume_data(lt::torrent_handle::only_if_modified);
        } catch (...) {
        }
    }
}

void CJobManager::SaveResumeDataAndWait(DWORD timeoutMs)
{
    if (!m_session || !m_alertPumpThread.IsStarted() || m_alertPumpThread.HasEnded())
        return; // nobody would write what arrives
    for (auto& [id, job] : m_jobs) {
        try {
            if (!job.handle.is_valid() || !job.handle.need_save_resume_data())
                continue;
            const lt::sha1_hash hash = TorrentHash(job.handle.info_hashes());
            {
                std::lock_guard<std::mutex> guard(GetJobLock());
                m_awaitingResumeData.insert(hash);
            }
            job.handle.save_resume_data(lt::torrent_handle::flush_disk_cache);
        } catch (...) {
        }
    }
    platform::WaitServingSentMessagesUntil(
        [this] {
            std::lock_guard<std::mutex> guard(GetJobLock());
            return m_awaitingResumeData.empty();
        },
        timeoutMs);
    std::lock_guard<std::mutex> guard(GetJobLock());
    m_awaitingResumeData.clear();
}

void CJobManager::OnResumeDataWritten(const lt::sha1_hash& hash)
{
    std::lock_guard<std::mutex> guard(GetJobLock());
    m_awaitingResumeData.erase(hash);
}

void CJobManager::Shutdown()
{
    try {
        SaveResumeDataAndWait(kResumeDataWaitMs);
    } catch (...) {
    }
    try {
        bool dht = false;
        if (m_session && SUCCEEDED(GetSettings()->GetBool(L"Options", L"EnableDHT", &dht)) && dht)
            SaveDhtState(*m_session);
    } catch (...) {
    }
    try {
        GetJobManagerUi().CloseMainWindow();
    } catch (...) {
    }
    try {
        if (IsWindow())
            DestroyWindow(); // stops and joins the workers
    } catch (...) {
    }
    try {
        m_order.clear();
        std::lock_guard<std::mutex> guard(GetJobLock());
        m_jobs.clear();
    } catch (...) {
    }
    if (m_alertPumpThread.IsStarted() && !m_alertPumpThread.HasEnded()) {
        // The pump still uses the session: leave it to the end of the process.
        m_session.release();
        return;
    }
    try {
        if (m_session) {
            // The proxy keeps the session's threads until they have stopped.
            lt::session_proxy proxy = m_session->abort();
            lt::settings_pack pack;
            pack.set_bool(lt::settings_pack::enable_lsd, false);
            pack.set_bool(lt::settings_pack::enable_natpmp, false);
            pack.set_bool(lt::settings_pack::enable_upnp, false);
            m_session->apply_settings(std::move(pack));
            for (const lt::torrent_handle& handle : m_session->get_torrents())
                m_session->remove_torrent(handle);
            for (int check = 1; check <= 100; ++check) {
                if (m_session->get_torrents().empty())
                    break;
                if (check < 100)
                    ::Sleep(100);
            }
            m_session.reset();
        }
    } catch (...) {
    }
    m_session.reset();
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
    HINSTANCE instance = platform::AppModule().GetResourceInstance();
    auto loadIcon = [instance](int cx, int cy) {
        return static_cast<HICON>(
            ::LoadImageW(instance, MAKEINTRESOURCEW(IDI_MAIN), IMAGE_ICON, cx, cy, LR_DEFAULTCOLOR));
    };
    SetIcon(loadIcon(::GetSystemMetrics(SM_CXICON), ::GetSystemMetrics(SM_CYICON)), TRUE);
    SetIcon(loadIcon(::GetSystemMetrics(SM_CXSMICON), ::GetSystemMetrics(SM_CYSMICON)), FALSE);
    if (m_stopEvent) {
        m_watcherThread.Start([this] { WatchTorrentsFolder(); }, THREAD_PRIORITY_HIGHEST);
        if (m_session)
            m_alertPumpThread.Start([this] { PumpAlerts(); }, THREAD_PRIORITY_ABOVE_NORMAL);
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
        m_watcherThread.JoinServingSentMessages(kWorkerJoinMs);
        m_alertPumpThread.JoinServingSentMessages(kWorkerJoinMs);
    }
    m_tray.OnDestroy();
    return 1;
}

void CJobManager::FitToWorkArea()
{
    HMONITOR monitor = nullptr;
    DWORD left, top, right, bottom;
    const CRegistrySettings* settings = GetSettings();
    if (SUCCEEDED(settings->GetDword(L"View", L"Left", &left)) && SUCCEEDED(settings->GetDword(L"View", L"Top", &top)) &&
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

// Each timer is killed while it works and armed again after: a slow round
// delays the next one instead of queueing timer messages.
void CJobManager::OnSaveTimer()
{
    KillTimer(kSaveTimer);
    SaveAllResumeData();
    if (m_session)
        SaveSessionState(*m_session);
    SetTimer(kSaveTimer, kSaveTimerPeriodMs);
}

void CJobManager::OnRefreshTimer()
{
    KillTimer(kRefreshTimer);
    for (auto& [id, job] : m_jobs)
        job.ApplySeedingPolicy();
    UpdateStatistics();
    UpdateTrayTooltip();
    GetJobManagerUi().RefreshMainWindow();
    SetTimer(kRefreshTimer, kRefreshTimerPeriodMs);
}

LRESULT CJobManager::OnPing(UINT, WPARAM, LPARAM, BOOL&)
{
    return static_cast<LRESULT>(::GetCurrentProcessId());
}

LRESULT CJobManager::OnShowMainWindow(UINT, WPARAM, LPARAM, BOOL&)
{
    try {
        CreateMainWindow();
    } catch (...) {
    }
    return 0;
}

HWND CJobManager::CreateMainWindow()
{
    return GetJobManagerUi().ShowMainWindow(m_hWnd);
}

void CJobManager::OnCloseMainWindow()
{
    // Open job reports are closed here too once jobs have report windows.
    GetJobManagerUi().CloseMainWindow();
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
    case WM_JM_TORRENT_FINISHED:
        OnTorrentFinished(static_cast<unsigned>(wParam));
        return 0;
    case WM_JM_ADD_URL:
        OnAddUrl(reinterpret_cast<const wchar_t*>(wParam));
        return 0;
    case WM_JM_CREATE_TORRENT:
        OnCreateTorrent();
        return 0;
    case WM_COMMAND:
        OnCommand(LOWORD(wParam));
        return 0;
    case WM_TIMER:
        if (lParam == kFirstScanDone)
            EnsureTrayIcon();
        if (wParam == kRefreshTimer)
            OnRefreshTimer();
        return 0;
    case WM_LBUTTONDBLCLK:
        GetJobManagerUi().ToggleMainWindow(m_hWnd);
        return 0;
    default:
        return 0;
    }
}

void CJobManager::OnCommand(UINT commandId)
{
    switch (commandId) {
    case ID_OPEN_MAIN_WINDOW:
        GetJobManagerUi().ToggleMainWindow(m_hWnd);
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
    languages->ClearLanguage();
    languages->BroadcastLanguageChanged();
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
    if (m_session->is_paused())
        m_session->resume();
    else
        m_session->pause();
    GetJobManagerUi().RefreshMainWindow();
    SaveSessionState(*m_session);
}

void CJobManager::ShowTrayMenu()
{
    if (ExitBoxIsOpen())
        return;
    POINT cursor;
    ::GetCursorPos(&cursor);
    platform::CMenu menu;
    if (!menu.LoadMenu(platform::AppModule().GetResourceInstance(), IDR_POPUP_MENUS))
        return;
    HMENU popup = menu.GetSubMenu(kTrayPopup);
    if (!popup)
        return;
    ::SetMenuDefaultItem(popup, ID_OPEN_MAIN_WINDOW, FALSE);
    const std::wstring upload = TranslateString(IDS_LIMIT_UPLOAD);
    const std::wstring download = TranslateString(IDS_LIMIT_DOWNLOAD);
    ::InsertMenuW(popup, ID_TOOLS_OPTIONS, MF_BYCOMMAND | MF_POPUP,
                  reinterpret_cast<UINT_PTR>(menu.GetSubMenu(kUploadLimitPopup)), upload.c_str());
    ::InsertMenuW(popup, ID_TOOLS_OPTIONS, MF_BYCOMMAND | MF_POPUP,
                  reinterpret_cast<UINT_PTR>(menu.GetSubMenu(kDownloadLimitPopup)), download.c_str());
    ::InsertMenuW(popup, ID_TOOLS_OPTIONS, MF_BYCOMMAND | MF_SEPARATOR, 0, nullptr);
    m_trayLanguageMenu.Rebuild(popup, kTrayLanguagePosition, TranslateString(IDS_LANGUAGE_MENU));
    // The command comes back here rather than as a WM_COMMAND any process could send.
    const UINT command = static_cast<UINT>(
        TrackPopupMenuOnMonitor(m_hWnd, popup, &cursor, TPM_LEFTBUTTON | TPM_RETURNCMD));
    if (command)
        m_channel.Post(m_hWnd, WM_COMMAND, MAKEWPARAM(command, 0));
}

LRESULT CJobManager::OnInitMenuPopup(UINT, WPARAM menuParam, LPARAM, BOOL&)
{
    HMENU menu = reinterpret_cast<HMENU>(menuParam);
    if (!::IsMenu(menu))
        return 0;
    const bool visible = IsMainWindowVisible();
    ::EnableMenuItem(menu, ID_HIDE_ALL_TORRENT_WINDOWS,
                     MF_BYCOMMAND | (!m_jobs.empty() && visible ? MF_ENABLED : MF_GRAYED));
    if (visible) {
        const std::wstring hide = TranslateString(IDS_HIDE_CORVANE);
        ::ModifyMenuW(menu, ID_OPEN_MAIN_WINDOW, MF_BYCOMMAND | MF_STRING, ID_OPEN_MAIN_WINDOW, hide.c_str());
        ::SetMenuDefaultItem(menu, ID_OPEN_MAIN_WINDOW, FALSE); // the new item is plain again
    }
    const bool paused = m_session && m_session->is_paused();
    const std::wstring pauseText = TranslateString(paused ? IDS_RESUME_CORVANE : IDS_PAUSE_CORVANE);
    if (!::ModifyMenuW(menu, ID_PAUSE_RESUME_ALL, MF_BYCOMMAND | MF_STRING, ID_PAUSE_RESUME_ALL, pauseText.c_str()) &&
        m_session) {
        // A speed-limit popup: the preset the current limit falls into.
        const SessionStateValues values = ReadSessionValues(*m_session);
        CheckSpeedLimitItems(menu, values.downloadRateLimit, values.uploadRateLimit);
    }
    return 0;
}

LRESULT CJobManager::OnTaskbarCreated(UINT, WPARAM, LPARAM, BOOL& handled)
{
    m_tray.OnTaskbarCreated();
    handled = TRUE;
    return 0;
}

LRESULT CJobManager::OnTrayCallback(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled)
{
    return m_tray.OnNotify(message, wParam, lParam, handled);
}

LRESULT CJobManager::OnTrayNotify(HWND window, UINT iconId, UINT notification, BOOL& handled)
{
    if (iconId != m_trayIconId.load())
        return 0;
    handled = TRUE;
    ::SetForegroundWindow(window);
    switch (notification) {
    case WM_LBUTTONDBLCLK:
        GetJobManagerUi().ToggleMainWindow(m_hWnd);
        break;
    case WM_RBUTTONUP:
        ShowTrayMenu();
        break;
    case NIN_BALLOONHIDE:
        m_balloonJobId = 0;
        break;
    case NIN_BALLOONUSERCLICK:
        if (m_balloonJobId)
            OnBalloonClick();
        break;
    case WM_LBUTTONDOWN:
        break;
    default:
        handled = FALSE;
        return 0;
    }
    ::PostMessageW(window, WM_NULL, 0, 0); // lets a menu opened from the icon close
    return 0;
}

void CJobManager::OnBalloonClick()
{
    const unsigned id = m_balloonJobId;
    m_balloonJobId = 0;
    if (FindJob(id))
        ShowJobInMainWindow(id);
}

void CJobManager::OnShowJob(unsigned id)
{
    if (ExitBoxIsOpen())
        return;
    if (FindJob(id))
        ShowJobInMainWindow(id);
}

// The jobs have no report windows yet: these are where they will be closed.
void CJobManager::OnHideAllJobWindows() {}

void CJobManager::OnCloseJobReport(unsigned) {}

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
    // Only a full path: a bare name would be searched in the current folder and PATH.
    const std::wstring setup = GetSetupProgramPath();
    const DWORD attributes = setup.empty() ? INVALID_FILE_ATTRIBUTES : ::GetFileAttributesW(setup.c_str());
    const HRESULT hr = attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)
                           ? HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)
                           : LaunchSetupProgram(setup.c_str(), !IsUserAdmin());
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

bool CJobManager::EnsureTrayIcon()
{
    if (m_trayIconId.load() == 0) {
        HICON icon = static_cast<HICON>(::LoadImageW(platform::AppModule().GetResourceInstance(),
                                                     MAKEINTRESOURCEW(IDI_MAIN), IMAGE_ICON, 16, 16, LR_DEFAULTCOLOR));
        const UINT id = icon ? m_tray.AddIcon(icon) : 0;
        if (!id && icon)
            ::DestroyIcon(icon);
        m_trayIconId = id;
    }
    if (m_trayIconId.load() == 0)
        return false;
    UpdateTrayTooltip();
    return true;
}

bool CJobManager::ShowTrayBalloon(const std::wstring& text)
{
    static const std::wstring title = TranslateString(IDS_PRODUCT_NAME);
    return m_tray.ShowBalloon(m_trayIconId.load(), text, title, 3000);
}

void CJobManager::UpdateTrayTooltip()
{
    const UINT id = m_trayIconId.load();
    if (!id)
        return;
    std::wstring text;
    try {
        if (m_session) {
            const std::vector<lt::torrent_handle> handles = m_session->get_torrents();
            const bool paused = m_session->is_paused();
            int downloading = 0, seeding = 0;
            int64_t down = 0, up = 0;
            for (const lt::torrent_handle& handle : handles) {
                if (!handle.is_valid())
                    continue;
                lt::torrent_status status = handle.status(lt::status_flags_t{});
                ClearRatesWhenPaused(status, paused);
                down += status.download_payload_rate;
                up += status.upload_payload_rate;
                if (paused || (status.flags & lt::torrent_flags::paused))
                    continue;
                switch (status.state) {
                case lt::torrent_status::downloading_metadata:
                case lt::torrent_status::downloading:
                    ++downloading;
                    break;
                case lt::torrent_status::finished:
                case lt::torrent_status::seeding:
                    ++seeding;
                    break;
                default:
                    break;
                }
            }
            text = FormatString(IDS_TRAY_TOOLTIP, {static_cast<unsigned>(handles.size()), downloading, seeding,
                                                   FormatSize(down) + L"/s", FormatSize(up) + L"/s"});
        }
    } catch (...) {
        text.clear();
    }
    if (text.empty())
        text = TranslateString(IDS_PRODUCT_NAME);
    m_tray.SetTooltip(id, text);
}

void CJobManager::RemoveJobWithConfirmation(unsigned id, bool deleteFiles, HWND owner)
{
    const TJob* job = FindJob(id);
    if (!job)
        return;
    bool ask = true;
    if (FAILED(GetSettings()->GetBool(L"View", L"ShowRemoveConfirmation", &ask)))
        ask = true;
    if (ask) {
        const std::wstring text =
            FormatString(deleteFiles ? IDS_REMOVE_WITH_DATA : IDS_REMOVE_KEEP_DATA, {job->GetName()});
        job = nullptr; // the box's modal loop may remove it: only the id is kept
        bool ticked = false;
        const int answer = GetJobManagerUi().AskWithDoNotShowAgain(owner, text, MB_YESNO | MB_ICONQUESTION, ticked);
        if (ticked)
            GetSettings()->SetBool(L"View", L"ShowRemoveConfirmation", false);
        if (answer != IDYES)
            return;
    }
    PostRemoveJob(id, deleteFiles); // a job gone meanwhile is not found there
}

void CJobManager::OnRemoveJob(unsigned id, bool deleteFiles)
{
    TJob* job = FindJob(id);
    if (!job)
        return;
    try {
        RemoveTorrent(TorrentHash(job->handle.info_hashes()), deleteFiles);
    } catch (...) {
    }
}

LRESULT CJobManager::OnAddTorrentFile(const wchar_t* path)
{
    if (!path || m_stopping)
        return FALSE;
    return AddTorrentFromFile(path).hash.is_all_zeros() ? FALSE : TRUE;
}

void CJobManager::OnTorrentFinished(unsigned id)
{
    TJob* job = id && !m_stopping ? FindJob(id) : nullptr;
    if (!job || job->state.completion)
        return;
    m_channel.Post(m_hWnd, WM_JM_ASK_TO_INSTALL);
    if (m_jobs.size() == 1 && !IsMainWindowVisible())
        ShowJobInMainWindow(id);
    job->MarkCompleted();
    m_balloonJobId = id;
    if (m_trayIconId.load())
        ShowTrayBalloon(FormatString(IDS_DOWNLOAD_FINISHED, {GetTorrentName(job->handle, 0)}));
}

void CJobManager::OnAddUrl(const wchar_t* text)
{
    // A given text is only ever an address, never the clipboard's.
    std::wstring address;
    if (text)
        address = IsUrl(text) ? text : L"";
    else
        address = GetClipboardUrl(m_hWnd);
    std::wstring file, downloadedFrom;
    if (GetJobManagerUi().AskForUrlDownload(::GetActiveWindow(), address, file, downloadedFrom))
        CRV::PlaceToIncomingFolder(file, downloadedFrom, nullptr);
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
    }
    return 1;
}

LRESULT CJobManager::OnEndSession(UINT, WPARAM ending, LPARAM, BOOL&)
{
    if (!ending)
        return 0;
    // Windows may end the process once this returns: keep what was downloaded
    // first, then leave the loop for the orderly shutdown.
    try {
        SaveResumeDataAndWait(kResumeDataWaitMs);
        if (m_session)
            SaveSessionState(*m_session);
    } catch (...) {
    }
    RequestQuit();
    return 0;
}

void CJobManager::WatchTorrentsFolder()
{
    CTorrentsFolderWatcher::Hooks hooks;
    hooks.add = [this](const std::wstring& path) { return SendAddTorrentFile(path.c_str()) != FALSE; };
    hooks.noJobs = [this] {
        std::lock_guard<std::mutex> guard(GetJobLock());
        return m_jobs.empty();
    };
    hooks.isInstalled = [] { return CRegistrySettings::IsInstalledCopyRegistered(nullptr); };
    hooks.quit = [this] { PostQuit(); };
    hooks.firstScanDone = [this] {
        // The one-second work touches the main window and the tray: it runs
        // on the user-interface thread.
        m_channel.Post(m_hWnd, WM_TIMER, kRefreshTimer, kFirstScanDone);
        if (!m_autorun && CRegistrySettings::IsInstalledCopyRegistered(nullptr))
            m_channel.Post(m_hWnd, WM_LBUTTONDBLCLK);
    };
    CTorrentsFolderWatcher watcher(GetSettings()->GetDataFolder(), std::move(hooks));
    watcher.Run(m_stopEvent.Get(), m_readyEvent.Get());
}

void CJobManager::PumpAlerts()
{
    CAlertDispatcher dispatcher(*this);
    while (::WaitForSingleObject(m_stopEvent.Get(), 0) != WAIT_OBJECT_0)
        dispatcher.DispatchPendingAlerts(*m_session);
}

void CJobManager::WriteFastResume(const lt::sha1_hash& hash, const lt::add_torrent_params& params)
{
    // Written only while the job exists: a removed torrent leaves no file behind.
    std::lock_guard<std::mutex> guard(GetJobLock());
    if (FindJobByInfoHash(hash) == m_jobs.end())
        return;
    const std::vector<char> buffer = lt::write_resume_data_buf(params);
    WriteFileAtomically(TorrentFilePath(hash, kFastResumeExtension), std::string(buffer.begin(), buffer.end()));
}

bool CJobManager::IsInstalled()
{
    if (m_installed < 0)
        m_installed = CRegistrySettings::IsInstalledCopyRegistered(nullptr) ? 1 : 0;
    return m_installed == 1;
}

bool CJobManager::AnyJobStartsResumed() const
{
    for (const auto& [id, job] : m_jobs) {
        if (job.StartsResumed())
            return true;
    }
    return false;
}

FilesDialogResult CJobManager::AskForNewTorrent(const std::shared_ptr<const lt::torrent_info>& info)
{
    const FilesDialogResult result = GetJobManagerUi().AskForNewTorrent(m_hWnd, info);
    RepostQuitAfterModalLoop();
    return result;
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

CJobManager::AddResult CJobManager::AddTorrentFromFile(const wchar_t* path)
{
    AddResult result;
    std::shared_ptr<lt::torrent_info> info;
    try {
        lt::error_code ec;
        info = std::make_shared<lt::torrent_info>(platform::WideToUtf8(path), ec);
        if (ec)
            return result; // not a torrent: kept, tried again at every scan
        result = AddTorrent(info);
    } catch (...) {
        return AddResult{}; // deletes nothing
    }
    if (!result.hash.is_all_zeros() || result.refused)
        return result;
    const std::wstring own = TorrentFilePath(TorrentHash(info->info_hashes()), kTorrentExtension);
    if (result.duplicate) {
        // Another job holds this torrent: only a second copy of its file goes.
        if (_wcsicmp(own.c_str(), path) != 0) {
            ::SetFileAttributesW(path, FILE_ATTRIBUTE_NORMAL);
            ::DeleteFileW(path);
        }
        return result;
    }
    if (result.cancelled && FAILED(RemoveJobFiles(TorrentHash(info->info_hashes())))) {
        ::SetFileAttributesW(path, FILE_ATTRIBUTE_NORMAL);
        ::DeleteFileW(path);
    }
    return result;
}

CJobManager::AddResult CJobManager::AddTorrent(std::shared_ptr<const lt::torrent_info> info)
{
    AddResult result;
    if (!info || info->piece_length() <= 0 || !m_session || m_stopping || m_quitRequested) {
        result.refused = m_stopping || m_quitRequested; // no new question once the program is ending
        return result;
    }
    const lt::sha1_hash hash = TorrentHash(info->info_hashes());
    if (FindJobByInfoHash(hash) != m_jobs.end()) {
        result.duplicate = true;
        return result;
    }
    const bool installed = IsInstalled();
    TorrentState state;
    const bool isNew = FAILED(LoadTorrentState(hash, state));
    bool openWindow = false;
    std::vector<lt::download_priority_t> priorities;
    if (isNew) {
        const FilesDialogResult answer = AskForNewTorrent(info);
        if (answer.outcome != FilesDialogResult::Outcome::accepted) {
            result.cancelled = answer.outcome == FilesDialogResult::Outcome::cancelled;
            result.refused = !result.cancelled;
            return result;
        }
        if (m_stopping || FindJobByInfoHash(hash) != m_jobs.end()) {
            result.refused = true; // the program is ending, or the torrent came another way meanwhile
            return result;
        }
        state.save_path = answer.saveFolder;
        priorities = answer.filePriorities;
        state.added_on = boost::posix_time::second_clock::local_time();
        int32_t order = 2;
        for (unsigned id : m_order) {
            TJob& job = m_jobs.at(id);
            if (job.state.order != order) {
                job.state.order = order;
                job.SaveState();
            }
            ++order;
        }
        state.order = 1;
        SaveTorrentState(hash, state);
        m_statistic.OnTorrentAdded();
        openWindow = answer.openTorrentWindow;
    }

    lt::add_torrent_params params;
    std::string resume;
    if (SUCCEEDED(ReadWholeFile(TorrentFilePath(hash, kFastResumeExtension), resume, 256u << 20)) &&
        !resume.empty()) {
        lt::error_code ec;
        lt::add_torrent_params stored =
            lt::read_resume_data({resume.data(), static_cast<std::ptrdiff_t>(resume.size())}, ec);
        // Resume data of another torrent, or damaged, is left out: the files are checked instead.
        if (!ec && TorrentHash(stored.info_hashes) == hash)
            params = std::move(stored);
    }
    params.ti = std::const_pointer_cast<lt::torrent_info>(info);
    params.save_path = platform::WideToUtf8(state.save_path);
    params.storage_mode = lt::storage_mode_sparse;
    params.flags &= ~(lt::torrent_flags::paused | lt::torrent_flags::auto_managed |
                      lt::torrent_flags::duplicate_is_error);
    if (!priorities.empty())
        params.file_priorities = priorities;
    lt::error_code ec;
    const lt::torrent_handle handle = m_session->add_torrent(std::move(params), ec);
    if (ec)
        throw std::runtime_error(ec.message());
    TJob& job = InsertJob(handle, state);
    if (!installed) {
        if (m_autorun) {
            if (job.StartsResumed())
                job.Resume();
            else
                job.Pause();
        }
        SetAutorun(GetSettings(), AnyJobStartsResumed());
    }
    if (openWindow)
        ShowJobInMainWindow(job.id);
    UpdateTrayTooltip();
    result.hash = hash;
    return result;
}

void CJobManager::RemoveTorrent(const lt::sha1_hash& hash, bool deleteFiles)
{
    if (!m_session)
        return;
    const lt::torrent_handle handle = m_session->find_torrent(hash);
    if (!handle.is_valid())
        return;
    CSessionLock lock;
    const HRESULT hr = RemoveJobFiles(hash);
    if (FAILED(hr)) {
        lock.Unlock(); // never held across a dialog
        GetJobManagerUi().ShowMessage(nullptr, FormatString(IDS_CANNOT_DELETE_TORRENT, {static_cast<unsigned long>(hr),
                                                                          GetSystemErrorText(hr)}),
                       MB_ICONWARNING);
        return;
    }
    auto it = FindJobByInfoHash(hash);
    if (it != m_jobs.end())
        EraseJob(it->first);
    m_session->remove_torrent(handle, deleteFiles ? lt::session::delete_files : lt::remove_flags_t{});
    UpdateTrayTooltip();
    RemoveJobFiles(hash); // a ".fastresume" written meanwhile goes too
    if (!IsInstalled())
        SetAutorun(GetSettings(), AnyJobStartsResumed());
}
