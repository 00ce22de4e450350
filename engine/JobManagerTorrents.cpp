// The job manager: the road of adding and removing torrents (the folder
// watcher's requests, the files dialog, the job map, removal).
#include "engine/JobManager.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include <boost/date_time/posix_time/posix_time.hpp>
#include <libtorrent/torrent_info.hpp>
#include <libtorrent/session.hpp>

#include "core/AtomicFile.h"
#include "core/Autorun.h"
#include "core/InfoHash.h"
#include "core/PlaceToIncomingFolder.h"
#include "core/PlaceholderFormat.h"
#include "core/RegistrySettings.h"
#include "core/SessionLock.h"
#include "core/WinException.h"
#include "engine/JobLock.h"
#include "engine/JobTexts.h"
#include "engine/StoredResumeData.h"
#include "engine/TorrentFiles.h"
#include "engine/TorrentsFolderWatcher.h"
#include "engine/WebAddress.h"
#include "platform/ExceptionLog.h"
#include "platform/StringConv.h"
#include "resources/resource.h"

JobOrderKeyOf CJobManager::OrderKeyOf()
{
    // From the snapshot: sorting asks nothing of the network thread.
    const bool sessionPaused = m_statusSnapshot.GetSession().paused;
    return [this, sessionPaused](unsigned id) {
        const TJob& job = m_jobs.at(id);
        lt::torrent_status status;
        if (!m_statusSnapshot.GetStatus(id, status))
            return JobOrderKey{job.state.order, job.GetTitleMarkup()};
        return JobOrderKey{job.state.order,
                           TitleMarkup(TorrentNameText(status, 0),
                                       TorrentStateTextOf(status, sessionPaused, job.GetTrackerReplied()))};
    };
}

CJobManager::TJob& CJobManager::InsertJob(const lt::torrent_handle& handle, const TorrentState& state)
{
    const unsigned id = NextFreeJobId(m_jobs, m_lastJobId);
    m_lastJobId = id;
    TJob job(id, handle);
    job.state = state;
    TJobStatusEntry entry;
    try {
        entry.status = handle.status(kSnapshotStatusFlags); // once: later ones come in the state updates
    } catch (const std::exception& e) {
        m_log.Write((L"Job " + std::to_wstring(id) + L": no first status: " + platform::Utf8ToWide(e.what())).c_str());
        entry.status.handle = handle;
    }
    m_statusSnapshot.Add(id, job.infoHash, entry);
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
    if (auto it = m_jobs.find(id); it != m_jobs.end())
        it->second.CloseWindows(); // a job's windows go with it
    m_order.erase(std::remove(m_order.begin(), m_order.end(), id), m_order.end());
    m_statusSnapshot.Erase(id);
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
        platform::LogCurrentException(L"Remove job");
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
        platform::LogCurrentException(L"Torrents folder");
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
        !resume.empty())
        ReadStoredResumeData(resume, hash, params); // damaged or another torrent's: the files are checked instead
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
    if (openWindow) {
        const unsigned id = job.id;
        ShowJobInMainWindow(id);
        if (auto it = m_jobs.find(id); it != m_jobs.end()) // looked up again after the window's calls
            it->second.ShowReport();
    }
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
