// The job manager: the road of adding and removing torrents (the folder
// watcher's requests, the files dialog, the job map, removal).
#include "engine/JobManager.h"

#include <algorithm>
#include <system_error>
#include <thread>
#include <cstdio>
#include <cstring>
#include <list>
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
#include "engine/SafeFileNames.h"
#include "engine/StoredResumeData.h"
#include "engine/TorrentFiles.h"
#include "engine/TorrentsFolderWatcher.h"
#include "engine/WebAddress.h"
#include "platform/ExceptionLog.h"
#include "platform/StringConv.h"
#include "resources/resource.h"

JobOrderKeyOf CJobManager::OrderKeyOf()
{
    // From the snapshot: sorting asks nothing of the network thread. The
    // title (a copy of the status and two texts) only for equal orders.
    const bool sessionPaused = m_statusSnapshot.GetSession().paused;
    JobOrderKeyOf keyOf;
    keyOf.order = [this](unsigned id) { return m_jobs.at(id).state.order; };
    keyOf.title = [this, sessionPaused](unsigned id) {
        const TJob& job = m_jobs.at(id);
        lt::torrent_status status;
        if (!m_statusSnapshot.GetStatus(id, status))
            return job.GetTitleMarkup();
        return TitleMarkup(TorrentNameText(status, 0),
                           TorrentStateTextOf(status, sessionPaused, job.GetTrackerReplied()));
    };
    return keyOf;
}

CJobManager::TJob& CJobManager::InsertJob(const lt::torrent_handle& handle, const TorrentState& state)
{
    TJobStatusEntry entry;
    try {
        entry.status = handle.status(kSnapshotStatusFlags); // once: later ones come in the state updates
    } catch (const std::exception& e) {
        m_log.Write((L"Job " + std::to_wstring(NextFreeJobId(m_jobs, m_lastJobId)) +
                     L": no first status: " + platform::Utf8ToWide(e.what()))
                        .c_str());
        entry.status.handle = handle;
    }
    return InsertJob(handle, TorrentHash(handle.info_hashes()), state, entry);
}

CJobManager::TJob& CJobManager::InsertJob(const lt::torrent_handle& handle, const lt::sha1_hash& hash,
                                          const TorrentState& state, const TJobStatusEntry& first)
{
    const unsigned id = NextFreeJobId(m_jobs, m_lastJobId);
    m_lastJobId = id;
    TJob job(id, handle, hash);
    job.state = state;
    job.completedWhenAdded = state.completion;
    m_statusSnapshot.Add(id, hash, first);
    TJob* inserted;
    {
        std::lock_guard<std::mutex> guard(GetJobLock());
        inserted = &m_jobs.emplace(id, std::move(job)).first->second;
        m_jobIdByHash[hash] = id;
        m_jobIdByHandle[handle] = id;
    }
    InsertJobOrder(m_order, id, OrderKeyOf());
    return *inserted;
}

void CJobManager::EraseJob(unsigned id)
{
    m_order.erase(std::remove(m_order.begin(), m_order.end(), id), m_order.end());
    m_statusSnapshot.Erase(id);
    // Its windows go before the job lock is taken: closing sends them messages.
    if (TJob* job = FindJob(id))
        job->CloseWindows();
    std::lock_guard<std::mutex> guard(GetJobLock());
    auto it = m_jobs.find(id);
    if (it == m_jobs.end())
        return;
    auto byHash = m_jobIdByHash.find(it->second.infoHash);
    if (byHash != m_jobIdByHash.end() && byHash->second == id)
        m_jobIdByHash.erase(byHash);
    auto byHandle = m_jobIdByHandle.find(it->second.handle);
    if (byHandle != m_jobIdByHandle.end() && byHandle->second == id)
        m_jobIdByHandle.erase(byHandle);
    m_jobs.erase(it);
}

void CJobManager::ClearJobsLocked()
{
    m_jobs.clear();
    m_jobIdByHash.clear();
    m_jobIdByHandle.clear();
}

CJobManager::JobMap::iterator CJobManager::FindJobByInfoHash(const lt::sha1_hash& hash)
{
    auto byHash = m_jobIdByHash.find(hash);
    return byHash == m_jobIdByHash.end() ? m_jobs.end() : m_jobs.find(byHash->second);
}

CJobManager::JobMap::iterator CJobManager::FindJobByHandle(const lt::torrent_handle& handle)
{
    auto byHandle = m_jobIdByHandle.find(handle);
    return byHandle == m_jobIdByHandle.end() ? m_jobs.end() : m_jobs.find(byHandle->second);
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
        // One Enter must not delete a download: No is the default there.
        const UINT type = MB_YESNO | MB_ICONQUESTION | (deleteFiles ? MB_DEFBUTTON2 : MB_DEFBUTTON1);
        const int answer = GetJobManagerUi().AskWithDoNotShowAgain(owner, text, type, ticked);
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

void CJobManager::OnAddTorrentFiles(TAddBatch& batch)
{
    for (size_t i = 0; i < batch.prepared.size() && i < batch.taken.size(); ++i)
        batch.taken[i] = OnAddPreparedTorrentFile(batch.prepared[i]) != FALSE;
}

LRESULT CJobManager::OnAddPreparedTorrentFile(TPreparedTorrent& prepared)
{
    if (m_stopping)
        return FALSE;
    const AddResult result = AddPreparedTorrentFile(prepared.path.c_str(), prepared);
    return result.hash.is_all_zeros() && !result.duplicate ? FALSE : TRUE;
}

LRESULT CJobManager::OnAddTorrentFile(const wchar_t* path)
{
    if (!path || m_stopping)
        return FALSE;
    const AddResult result = AddTorrentFromFile(path);
    // A torrent another job holds is known too: never parsed again at every scan.
    return result.hash.is_all_zeros() && !result.duplicate ? FALSE : TRUE;
}

void CJobManager::OnTorrentFinished(unsigned id)
{
    // Once the quit is requested no window or balloon opens (the exit's
    // resume-data wait serves sent messages).
    TJob* job = id && !m_stopping && !m_quitRequested ? FindJob(id) : nullptr;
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

bool CJobManager::HasNoJobs()
{
    std::lock_guard<std::mutex> guard(GetJobLock());
    return m_jobs.empty() && m_pendingAdds.empty();
}

void CJobManager::WatchTorrentsFolder()
{
    CTorrentsFolderWatcher::Hooks hooks;
    hooks.addBatch = [this](const std::vector<std::wstring>& paths) { return SendAddTorrentFiles(paths); };
    hooks.noJobs = [this] { return HasNoJobs(); };
    hooks.takeFailed = [this] { return TakeFailedTorrentFiles(); };
    hooks.isInstalled = [] { return CRegistrySettings::IsInstalledCopyRegistered(nullptr); };
    hooks.quit = [this] { PostQuit(); };
    hooks.firstScanDone = [this] {
        {
            // What the first scan did not take is read again when it is added.
            std::lock_guard<std::mutex> guard(m_readAheadMutex);
            m_readAhead.clear();
            m_readAheadPaths.clear();
        }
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

namespace {

double NowMs()
{
    LARGE_INTEGER counter, frequency;
    ::QueryPerformanceCounter(&counter);
    ::QueryPerformanceFrequency(&frequency);
    return 1000.0 * static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// What the row shows until the first state update: the torrent's own facts
// and the progress its resume data claims, asked of nobody.
TJobStatusEntry FirstStatusOf(const lt::add_torrent_params& params, const std::shared_ptr<const lt::torrent_info>& info)
{
    TJobStatusEntry entry;
    lt::torrent_status& status = entry.status;
    status.info_hashes = info->info_hashes();
    status.name = info->name();
    status.save_path = params.save_path;
    status.torrent_file = info;
    status.has_metadata = true;
    status.flags = params.flags;
    status.state = lt::torrent_status::checking_resume_data;
    status.total_wanted = info->total_size();
    const int pieces = info->num_pieces();
    if (pieces > 0 && params.have_pieces.size() > 0) {
        status.num_pieces = std::min(params.have_pieces.count(), pieces);
        status.progress_ppm = static_cast<int>(static_cast<int64_t>(status.num_pieces) * 1000000 / pieces);
        status.progress = static_cast<float>(status.progress_ppm) / 1000000.f;
    }
    // The extras as the session will take them from these parameters; the
    // trackers are read again with the first tracker alert.
    TJobStatusExtras& extras = entry.extras;
    if (!(params.flags & lt::torrent_flags::override_trackers))
        extras.trackers = info->trackers();
    for (const std::string& url : params.trackers)
        extras.trackers.emplace_back(url);
    const lt::file_storage& files = info->files();
    for (const lt::file_index_t file : files.file_range()) {
        const size_t i = static_cast<size_t>(static_cast<int>(file));
        if (!files.pad_file_at(file) && (i >= params.file_priorities.size() || params.file_priorities[i] > lt::dont_download))
            ++extras.wantedFiles;
    }
    extras.uploadLimit = params.upload_limit;
    extras.downloadLimit = params.download_limit;
    entry.extrasKnown = true;
    return entry;
}

} // namespace

CJobManager::TPreparedTorrent CJobManager::PrepareTorrentFile(const std::wstring& path)
{
    try {
        lt::error_code ec;
        // Read with our own calls: fewer of them than the library's file
        // reading makes, each a round trip under Wine; the same size limit
        // as the library's reading of a file (80 MB).
        constexpr size_t kMaxTorrentFileSize = 80000000;
        std::string content;
        if (FAILED(ReadWholeFile(path, content, kMaxTorrentFileSize)))
            return TPreparedTorrent{path};
        auto info = std::make_shared<lt::torrent_info>(
            lt::span<char const>(content.data(), static_cast<std::ptrdiff_t>(content.size())), ec, lt::from_span);
        if (ec)
            return TPreparedTorrent{path}; // not a torrent: kept, tried again at every scan
        return PrepareTorrent(std::move(info), path);
    } catch (...) {
        platform::LogCurrentException(L"Torrents folder");
        return TPreparedTorrent{path}; // deletes nothing
    }
}

namespace {

FILETIME LastWritten(const std::wstring& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data{};
    return ::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data) ? data.ftLastWriteTime : FILETIME{};
}

bool SameTime(const FILETIME& a, const FILETIME& b)
{
    return a.dwLowDateTime == b.dwLowDateTime && a.dwHighDateTime == b.dwHighDateTime;
}

} // namespace

void CJobManager::ReadAhead()
{
    platform::SetThreadName(::GetCurrentThread(), L"crv-read-ahead");
    try {
        const std::wstring folder = GetSettings()->GetDataFolder();
        std::vector<std::wstring> paths;
        if (!folder.empty()) {
            const std::list<std::wstring> listed = ListFiles((folder + L"?*.torrent").c_str());
            paths.assign(listed.begin(), listed.end());
        }
        {
            // A file it did not list is never waited for.
            std::lock_guard<std::mutex> guard(m_readAheadMutex);
            m_readAheadPaths.insert(paths.begin(), paths.end());
            m_readAheadListed = true;
            m_readAheadChanged.notify_all();
        }
        // Each file costs round trips to the server under Wine, and its
        // parsing some CPU: a few threads read in turn, each every k-th file,
        // so the scan (which goes in the folder's order) finds them soon.
        const size_t readers = std::min<size_t>(kReadAheadThreads, paths.size());
        const auto read = [this, &paths, readers](size_t first) {
            for (size_t i = first; i < paths.size() && !m_stopping; i += readers)
                ReadAheadOne(paths[i]);
        };
        std::vector<std::thread> others;
        for (size_t first = 1; first < readers; ++first) {
            try {
                others.emplace_back(read, first);
            } catch (const std::system_error&) {
                for (size_t i = first; i < paths.size() && !m_stopping; i += readers)
                    ReadAheadOne(paths[i]); // no thread: this one reads that share too
            }
        }
        if (readers > 0)
            read(0);
        for (std::thread& other : others)
            other.join();
    } catch (...) {
        platform::LogCurrentException(L"Torrents folder: reading ahead");
    }
    std::lock_guard<std::mutex> guard(m_readAheadMutex);
    m_readAheadDone = true;
    m_readAheadChanged.notify_all();
}

void CJobManager::ReadAheadOne(const std::wstring& path)
{
    // Published one by one, a file it skips too: the scan adds the first
    // while the rest are read, and reads a skipped one itself at once.
    TReadAhead ahead;
    ahead.skipped = true;
    try {
        if (m_testHooks.readingAhead)
            m_testHooks.readingAhead(path);
        const size_t name = path.find_last_of(L'\\') + 1;
        lt::sha1_hash hash;
        // Not named by its hash: read by the scan.
        if (path.size() - name == 40 + std::wcslen(kTorrentExtension) &&
            ParseHashText(path.substr(name, 40).c_str(), hash)) {
            // The files' times before they are read: a write in between reads them again.
            ahead.stateWritten = LastWritten(TorrentFilePath(hash, kStateExtension));
            ahead.resumeWritten = LastWritten(TorrentFilePath(hash, kFastResumeExtension));
            ahead.prepared = PrepareTorrentFile(path);
            // A new torrent asks its question at the scan.
            ahead.skipped = !ahead.prepared.stored || TorrentHash(ahead.prepared.info->info_hashes()) != hash;
        }
    } catch (...) {
        platform::LogCurrentException(L"Torrents folder: reading ahead");
        ahead.skipped = true;
    }
    if (ahead.skipped)
        ahead.prepared = TPreparedTorrent{};
    std::lock_guard<std::mutex> guard(m_readAheadMutex);
    m_readAhead.emplace(path, std::move(ahead));
    m_readAheadChanged.notify_all();
}

void CJobManager::JoinReadAhead()
{
    std::lock_guard<std::mutex> guard(m_readAheadJoinMutex);
    if (m_readAheadThread.joinable())
        m_readAheadThread.join();
    std::lock_guard<std::mutex> done(m_readAheadMutex);
    m_readAheadDone = true; // also when no thread ever started
}

CJobManager::TPreparedTorrent CJobManager::TakeReadAhead(const std::wstring& path)
{
    TReadAhead ahead;
    {
        // The read-ahead reads the folder in the scan's order: a file comes
        // soon, or was never among those read ahead.
        std::unique_lock<std::mutex> lock(m_readAheadMutex);
        m_readAheadChanged.wait(lock, [&] {
            return m_readAheadDone || m_readAhead.count(path) != 0 ||
                   (m_readAheadListed && m_readAheadPaths.count(path) == 0);
        });
        auto it = m_readAhead.find(path);
        if (it == m_readAhead.end() || it->second.skipped) {
            if (it != m_readAhead.end())
                m_readAhead.erase(it);
            lock.unlock();
            return PrepareTorrentFile(path);
        }
        ahead = std::move(it->second);
        m_readAhead.erase(it);
    }
    // Written since it was read (the file times are those the read saw):
    // read again.
    const lt::sha1_hash hash = TorrentHash(ahead.prepared.info->info_hashes());
    if (!SameTime(ahead.stateWritten, LastWritten(TorrentFilePath(hash, kStateExtension))) ||
        !SameTime(ahead.resumeWritten, LastWritten(TorrentFilePath(hash, kFastResumeExtension))))
        return PrepareTorrentFile(path);
    return std::move(ahead.prepared);
}

CJobManager::TPreparedTorrent CJobManager::PrepareTorrent(std::shared_ptr<const lt::torrent_info> info,
                                                          const std::wstring& path)
{
    TPreparedTorrent prepared{path, std::move(info)};
    if (!prepared.info || prepared.info->piece_length() <= 0)
        return prepared;
    const lt::sha1_hash hash = TorrentHash(prepared.info->info_hashes());
    prepared.stored = SUCCEEDED(LoadTorrentState(hash, prepared.state));
    if (prepared.stored) {
        prepared.params = MakeAddParams(prepared.info, hash, prepared.state, {});
        prepared.first = FirstStatusOf(prepared.params, prepared.info);
    }
    return prepared;
}

CJobManager::AddResult CJobManager::AddTorrentFromFile(const wchar_t* path)
{
    TPreparedTorrent prepared = PrepareTorrentFile(path);
    return AddPreparedTorrentFile(path, prepared);
}

CJobManager::AddResult CJobManager::AddPreparedTorrentFile(const wchar_t* path, TPreparedTorrent& prepared)
{
    AddResult result;
    const std::shared_ptr<const lt::torrent_info> info = prepared.info;
    if (!info)
        return result; // not a torrent, or reading it failed: kept, tried again at every scan
    try {
        result = AddPreparedTorrent(prepared);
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

CJobManager::AddResult CJobManager::AddTorrent(std::shared_ptr<const lt::torrent_info> info, const std::wstring& path)
{
    if (!info)
        return AddResult{};
    TPreparedTorrent prepared = PrepareTorrent(std::move(info), path);
    return AddPreparedTorrent(prepared);
}

lt::add_torrent_params CJobManager::MakeAddParams(const std::shared_ptr<const lt::torrent_info>& info,
                                                  const lt::sha1_hash& hash, const TorrentState& state,
                                                  const std::vector<lt::download_priority_t>& priorities)
{
    lt::add_torrent_params params;
    std::string resume;
    if (SUCCEEDED(ReadWholeFile(TorrentFilePath(hash, kFastResumeExtension), resume, 256u << 20)) &&
        !resume.empty())
        ReadStoredResumeData(resume, info->info_hashes(), params); // damaged or another torrent's: the files are checked instead
    params.ti = std::const_pointer_cast<lt::torrent_info>(info);
    params.save_path = platform::WideToUtf8(state.save_path);
    // Device names, over-long and case-twin names: renamed before any file exists.
    const auto renamed = SafeRenamedFiles(info->files(), state.save_path);
    if (!renamed.empty())
        m_log.Write((TorrentHashText(hash) + L": " + std::to_wstring(renamed.size()) +
                     L" file names renamed for Windows").c_str());
    for (const auto& [file, path] : renamed)
        params.renamed_files[file] = path;
    params.storage_mode = lt::storage_mode_sparse;
    // Upload mode stored by a full disk is left behind: a new start tries the disk again.
    params.flags &= ~(lt::torrent_flags::paused | lt::torrent_flags::auto_managed |
                      lt::torrent_flags::duplicate_is_error | lt::torrent_flags::upload_mode);
    if (!priorities.empty())
        params.file_priorities = priorities;
    return params;
}

CJobManager::AddResult CJobManager::AddPreparedTorrent(TPreparedTorrent& prepared)
{
    AddResult result;
    const std::shared_ptr<const lt::torrent_info> info = prepared.info;
    const std::wstring& path = prepared.path;
    if (!info || info->piece_length() <= 0 || !m_session || m_stopping || m_quitRequested) {
        result.refused = m_stopping || m_quitRequested; // no new question once the program is ending
        return result;
    }
    if (ExitBoxIsOpen()) {
        // A files dialog inside the exit confirmation's modal loop would
        // outlive the answer: the box came to the top, the next scan tries again.
        result.refused = true;
        return result;
    }
    const lt::sha1_hash hash = TorrentHash(info->info_hashes());
    const auto isDuplicate = [this, &hash] {
        return FindJobByInfoHash(hash) != m_jobs.end() || m_pendingAdds.count(hash) != 0;
    };
    if (isDuplicate()) {
        result.duplicate = true;
        return result;
    }
    TorrentState state = prepared.state;
    const bool isNew = !prepared.stored;
    bool openWindow = false;
    std::vector<lt::download_priority_t> priorities;
    double answeredAt = 0;
    if (isNew) {
        const FilesDialogResult answer = AskForNewTorrent(info);
        if (answer.outcome != FilesDialogResult::Outcome::accepted) {
            result.cancelled = answer.outcome == FilesDialogResult::Outcome::cancelled;
            result.refused = !result.cancelled;
            return result;
        }
        if (m_stopping || isDuplicate()) {
            result.refused = true; // the program is ending, or the torrent came another way meanwhile
            return result;
        }
        answeredAt = NowMs();
        state.save_path = answer.saveFolder;
        priorities = answer.filePriorities;
        state.added_on = boost::posix_time::second_clock::local_time();
        MakeRoomAtTheTop();
        state.order = 1;
        SaveTorrentState(hash, state);
        openWindow = answer.openTorrentWindow;
    }

    TPendingAdd pending{path, state};
    pending.isNew = isNew;
    pending.openWindow = openWindow;
    if (!isNew)
        pending.first = std::move(prepared.first);
    {
        std::lock_guard<std::mutex> guard(GetJobLock());
        m_pendingAdds.emplace(hash, std::move(pending));
    }
    result.hash = hash;
    result.pending = true;
    if (isNew) {
        PrepareNewTorrent(hash, info, state, std::move(priorities));
        std::lock_guard<std::mutex> guard(GetJobLock());
        m_pendingAdds.at(hash).uiMs = NowMs() - answeredAt;
        return result;
    }
    // A stored torrent's parameters were made with its state, before the question.
    if (prepared.sessionAddByCaller)
        prepared.sessionAddDue = true;
    else
        AddToSession(std::move(prepared.params));
    return result;
}

void CJobManager::AddToSession(lt::add_torrent_params params)
{
    PrepareSessionAdd(params);
    // None waits for the network thread, which builds a torrent of 100,000
    // files for seconds: the job follows the session's answer.
    m_session->async_add_torrent(std::move(params));
}

void CJobManager::PrepareNewTorrent(const lt::sha1_hash& hash, std::shared_ptr<const lt::torrent_info> info,
                                    const TorrentState& state, std::vector<lt::download_priority_t> priorities)
{
    const auto make = [this, hash, info, state, priorities = std::move(priorities)] {
        TNewTorrent made;
        try {
            made.params = MakeAddParams(info, hash, state, priorities);
            made.first = FirstStatusOf(made.params, info);
            made.made = true;
        } catch (...) {
            platform::LogCurrentException(L"New torrent: its parameters");
        }
        {
            std::lock_guard<std::mutex> guard(m_newTorrentsMutex);
            m_newTorrentsReady[hash] = std::move(made);
        }
        // Not posted once the window is gone: the stored state adds it at the next start.
        m_channel.Post(m_hWnd, WM_JM_NEW_TORRENT_READY);
    };
    try {
        m_newTorrentThreads.emplace(hash, std::thread(make));
    } catch (const std::system_error&) {
        make(); // no thread: made here
    }
}

void CJobManager::OnNewTorrentsReady()
{
    std::map<lt::sha1_hash, TNewTorrent> ready;
    {
        std::lock_guard<std::mutex> guard(m_newTorrentsMutex);
        ready.swap(m_newTorrentsReady);
    }
    for (auto& [hash, made] : ready) {
        auto thread = m_newTorrentThreads.find(hash);
        if (thread != m_newTorrentThreads.end()) {
            if (thread->second.joinable())
                thread->second.join(); // its post was its last step
            m_newTorrentThreads.erase(thread);
        }
        auto pending = m_pendingAdds.find(hash);
        if (pending == m_pendingAdds.end() || !m_session || m_stopping)
            continue; // the state is stored: the next start adds it
        if (!made.made) {
            // Its state is stored: the next start tries again.
            std::lock_guard<std::mutex> guard(GetJobLock());
            m_pendingAdds.erase(pending);
            continue;
        }
        const double start = NowMs();
        {
            std::lock_guard<std::mutex> guard(GetJobLock());
            pending->second.first = std::move(made.first);
        }
        const int files = made.params.ti ? made.params.ti->num_files() : 0;
        AddToSession(std::move(made.params));
        // A debugger's trace line (how a benchmark reads the user-interface
        // thread's time from the dialog's answer to the session); a no-op without one.
        wchar_t line[96];
        std::swprintf(line, 96, L"add after files dialog: %.2f ms, %d files\n",
                      pending->second.uiMs + NowMs() - start, files);
        ::OutputDebugStringW(line);
    }
}

void CJobManager::JoinNewTorrentThreads()
{
    for (auto& [hash, thread] : m_newTorrentThreads) {
        if (thread.joinable())
            thread.join();
    }
    m_newTorrentThreads.clear();
    std::lock_guard<std::mutex> guard(m_newTorrentsMutex);
    m_newTorrentsReady.clear();
}

void CJobManager::MakeRoomAtTheTop()
{
    // The adds still waiting for the session move down too: a new torrent
    // added while the one before waits for its answer must not share its place.
    struct TEntry {
        int32_t order;
        bool waitingNew; // newer than a job of the same place
        TJob* job;
        const lt::sha1_hash* hash;
        TorrentState* state;
    };
    std::vector<TEntry> entries;
    entries.reserve(m_order.size() + m_pendingAdds.size());
    for (unsigned id : m_order) {
        TJob& job = m_jobs.at(id);
        entries.push_back({job.state.order, false, &job, nullptr, &job.state});
    }
    for (auto& [hash, pending] : m_pendingAdds)
        entries.push_back({pending.state.order, pending.isNew, nullptr, &hash, &pending.state});
    std::stable_sort(entries.begin(), entries.end(), [](const TEntry& a, const TEntry& b) {
        return a.order != b.order ? a.order < b.order : a.waitingNew && !b.waitingNew;
    });
    // Written on the state writer's thread: ten thousand files would hold
    // this thread for seconds.
    int32_t order = 2;
    for (TEntry& entry : entries) {
        if (entry.state->order != order) {
            entry.state->order = order;
            const lt::sha1_hash& hash = entry.job ? entry.job->infoHash : *entry.hash;
            if (entry.state->save_path.empty()) {
                m_stateWriter.Cancel(hash); // an older one waiting
                SaveTorrentState(hash, *entry.state); // takes the stored save path
            } else {
                try {
                    m_stateWriter.Queue(hash, TorrentStatePath(hash), EncodeTorrentState(*entry.state, {}));
                } catch (...) {
                    platform::LogCurrentException(L"Torrent state encoding");
                }
            }
        }
        ++order;
    }
}

bool CJobManager::HasJobOrPendingAdd(const lt::sha1_hash& hash)
{
    std::lock_guard<std::mutex> guard(GetJobLock());
    return FindJobByInfoHash(hash) != m_jobs.end() || m_pendingAdds.count(hash) != 0;
}

void CJobManager::ApplyAutorun(TJob& job)
{
    if (IsInstalled() || !m_autorun)
        return;
    if (job.StartsResumed())
        job.Resume();
    else
        job.Pause();
}

bool CJobManager::HasPendingAdds() const
{
    std::lock_guard<std::mutex> guard(GetJobLock());
    return !m_pendingAdds.empty();
}

void CJobManager::SendTorrentsAdded(const std::vector<TAddedTorrent>& added, bool lost)
{
    if (added.size() <= kAddedSliceSize) {
        m_channel.Send(m_hWnd, WM_JM_TORRENTS_ADDED, reinterpret_cast<WPARAM>(&added), lost ? 1 : 0);
        return;
    }
    // The lost ones are looked up with the last slice, once the others are jobs.
    std::vector<TAddedTorrent> slice;
    for (size_t first = 0; first < added.size(); first += kAddedSliceSize) {
        const size_t end = std::min(added.size(), first + kAddedSliceSize);
        slice.assign(added.begin() + static_cast<std::ptrdiff_t>(first), added.begin() + static_cast<std::ptrdiff_t>(end));
        m_channel.Send(m_hWnd, WM_JM_TORRENTS_ADDED, reinterpret_cast<WPARAM>(&slice),
                       lost && end == added.size() ? 1 : 0);
    }
}

void CJobManager::OnTorrentsAdded(const std::vector<TAddedTorrent>& added, bool lost)
{
    std::vector<TAddedTorrent> answers = added;
    if (lost && m_session) {
        // Answers dropped with a full alert queue: the session knows.
        for (const auto& [hash, pending] : m_pendingAdds) {
            try {
                const lt::torrent_handle handle = m_session->find_torrent(hash);
                if (handle.is_valid())
                    answers.push_back({hash, handle, {}});
            } catch (...) {
                platform::LogCurrentException(L"Torrents folder: a lost answer");
            }
        }
    }
    size_t created = 0;
    std::vector<std::pair<unsigned, bool>> newJobs; // id, and whether its report window opens
    for (const TAddedTorrent& answer : answers) {
        auto it = m_pendingAdds.find(answer.hash);
        if (it == m_pendingAdds.end())
            continue; // answered already
        TPendingAdd pending;
        {
            std::lock_guard<std::mutex> guard(GetJobLock());
            pending = std::move(it->second);
        }
        // The entry goes only once the job is in the map (or never will be):
        // the watcher's "no jobs" check, which ends a copy that is not
        // installed, must never see neither.
        const auto dropPending = [this, &answer] {
            std::lock_guard<std::mutex> guard(GetJobLock());
            m_pendingAdds.erase(answer.hash);
        };
        if (m_stopping || m_quitRequested) {
            dropPending();
            continue; // a new torrent's state is stored: the next start adds it, and opens no window now
        }
        if (answer.error || !answer.handle.is_valid() || FindJobByInfoHash(answer.hash) != m_jobs.end()) {
            if (pending.isNew)
                m_log.Write((L"Torrents folder: " + platform::Utf8ToWide(answer.error.message())).c_str());
            else
                m_log.Write((L"Torrents folder: " + pending.path + L" was not added: " +
                             platform::Utf8ToWide(answer.error.message()))
                                .c_str());
            std::lock_guard<std::mutex> guard(GetJobLock());
            m_pendingAdds.erase(answer.hash);
            if (!pending.path.empty())
                m_failedTorrentFiles.push_back(pending.path);
            continue;
        }
        try {
            pending.first.status.handle = answer.handle;
            TJob& job = InsertJob(answer.handle, answer.hash, pending.state, pending.first);
            dropPending();
            job.addedFrom = pending.path;
            if (pending.isNew) {
                m_statistic.OnTorrentAdded(); // counted once the session holds it
                newJobs.emplace_back(job.id, pending.openWindow);
            }
            ApplyAutorun(job);
            ++created;
        } catch (...) {
            dropPending();
            platform::LogCurrentException(L"Torrents folder: a new job");
        }
    }
    if (created == 0)
        return;
    if (!IsInstalled())
        SetAutorun(GetSettings(), AnyJobStartsResumed());
    for (const auto& [id, openWindow] : newJobs) {
        if (openWindow && FindJob(id)) {
            ShowJobInMainWindow(id);
            if (TJob* shown = FindJob(id)) // looked up again after the window's calls
                shown->ShowReport();
        }
        // The main window may run a modal loop: the job is looked up again.
        if (TJob* added = FindJob(id))
            added->ShowSplash();
    }
    UpdateTrayTooltip();
    // The one-second refresh shows the jobs of a long start-up as they come;
    // the last answer shows them all at once.
    if (m_pendingAdds.empty()) {
        GetJobManagerUi().RefreshMainWindow();
        ReportStartupWhenShown();
    }
}

std::vector<std::wstring> CJobManager::TakeFailedTorrentFiles()
{
    std::lock_guard<std::mutex> guard(GetJobLock());
    std::vector<std::wstring> failed;
    failed.swap(m_failedTorrentFiles);
    return failed;
}

void CJobManager::ReportStartupWhenShown()
{
    if (m_startupReported || !m_firstScanDone || !m_pendingAdds.empty())
        return;
    const HWND main = GetJobManagerUi().GetMainWindow();
    if (!main || !::IsWindowVisible(main) || !GetJobManagerUi().MainWindowShowsEveryJob())
        return;
    m_startupReported = true;
    GetJobManagerUi().RefreshMainWindow();
    ::UpdateWindow(main);
    FILETIME created{}, exited{}, kernel{}, user{}, now{};
    ::GetProcessTimes(::GetCurrentProcess(), &created, &exited, &kernel, &user);
    ::GetSystemTimeAsFileTime(&now);
    const auto ticks = [](const FILETIME& t) {
        return (static_cast<int64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    };
    const int64_t sinceStartMs = (ticks(now) - ticks(created)) / 10000;
    const int64_t unixMs = (ticks(now) - 116444736000000000LL) / 10000;
    wchar_t line[160];
    std::swprintf(line, 160, L"Start-up: %u torrents shown, %lld ms after the process was created (unix time %lld.%03lld)",
                  static_cast<unsigned>(m_jobs.size()), static_cast<long long>(sinceStartMs),
                  static_cast<long long>(unixMs / 1000), static_cast<long long>(unixMs % 1000));
    m_log.Write(line);
}

void CJobManager::RemoveTorrent(const lt::sha1_hash& hash, bool deleteFiles)
{
    if (!m_session)
        return;
    const lt::torrent_handle handle = m_session->find_torrent(hash);
    if (!handle.is_valid())
        return;
    CSessionLock lock;
    auto job = FindJobByInfoHash(hash);
    HRESULT hr = RemoveAddedFromFile(hash, job != m_jobs.end() ? job->second.addedFrom : std::wstring());
    if (SUCCEEDED(hr)) {
        hr = RemoveJobFiles(hash);
        // A ".torrent" already gone (deleted by hand, or the job came from a
        // file of another name) keeps nothing from going.
        if (hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) || hr == HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND))
            hr = S_OK;
    }
    if (FAILED(hr)) {
        lock.Unlock(); // never held across a dialog
        GetJobManagerUi().ShowMessage(nullptr, FormatString(IDS_CANNOT_DELETE_TORRENT, {static_cast<unsigned long>(hr),
                                                                          GetSystemErrorText(hr)}),
                       MB_ICONWARNING);
        return;
    }
    job = FindJobByInfoHash(hash);
    if (job != m_jobs.end())
        EraseJob(job->first);
    m_session->remove_torrent(handle, deleteFiles ? lt::session::delete_files : lt::remove_flags_t{});
    UpdateTrayTooltip();
    m_resumeDataWriter.Cancel(hash); // an older write never comes back after the removal
    m_stateWriter.Cancel(hash);
    RemoveJobFiles(hash); // a ".fastresume" written meanwhile goes too
    if (!IsInstalled())
        SetAutorun(GetSettings(), AnyJobStartsResumed());
}
