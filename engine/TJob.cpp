/*
 * Carries one torrent of the program: its libtorrent handle, its stored state, its splash and
 * report windows and its log lines. Commands go to the handle, and changes of the state are
 * written under the hash kept with the job. Report lines, the report window and the tracker times
 * are shared between threads under the job lock. The text functions in the later part take a
 * status and pass its fields to the shared formatters, so a caller that has a status already need
 * not ask libtorrent again.
 */
#include "engine/TJob.h"

#include <algorithm>

#include <libtorrent/session.hpp>
#include <libtorrent/torrent_info.hpp>
#include <mutex>
#include <shellapi.h>
#include <shlobj.h>

#include "core/LanguageManager.h"
#include "core/Log.h"
#include "core/PlaceholderFormat.h"
#include "core/RegistrySettings.h"
#include "core/InfoHash.h"
#include "engine/JobLock.h"
#include "engine/JobManager.h"
#include "engine/JobTexts.h"
#include "platform/StringConv.h"
#include "resources/resource.h"
#include "engine/JobManagerUi.h"

namespace {

// Without a manager or a session the answer is no, so state texts can be made while either is
// absent.
bool IsSessionPaused()
{
    CJobManager* manager = PeekJobManager();
    lt::session* session = manager ? manager->GetSession() : nullptr;
    return session && session->is_paused();
}

// libtorrent gives UTF-8 paths that may hold forward slashes; the searches for a backslash in
// GetContentPath need them turned.
std::wstring NativePath(const std::string& utf8)
{
    std::wstring path = platform::Utf8ToWide(utf8);
    for (wchar_t& c : path) {
        if (c == L'/')
            c = L'\\';
    }
    return path;
}

} // namespace

TJob::TJob(unsigned id_, const lt::torrent_handle& handle_)
    : id(id_), handle(handle_), infoHash(TorrentHash(handle_.info_hashes()))
{
}

TJob::TJob(unsigned id_, const lt::torrent_handle& handle_, const lt::sha1_hash& hash)
    : id(id_), handle(handle_), infoHash(hash)
{
}

void TJob::Pause()
{
    // Cleared before the pause: libtorrent's queue may start an auto-managed torrent again by
    // itself, which would undo what the user asked for.
    handle.unset_flags(lt::torrent_flags::auto_managed);
    handle.pause();
    // Only a request; the data arrives later as an alert of the session.
    handle.save_resume_data();
}

void TJob::Resume()
{
    // A full disk put the torrent into upload mode (a worse write error into
    // an error state): the user's resume tries the disk again at once.
    handle.unset_flags(lt::torrent_flags::upload_mode);
    handle.clear_error();
    // Hands the torrent back to the queue, so it may still wait for its turn when the limit of
    // active torrents is reached.
    handle.set_flags(lt::torrent_flags::auto_managed);
    handle.resume();
    handle.save_resume_data();
}

void TJob::ConnectPeer(const lt::tcp::endpoint& endpoint)
{
    try {
        handle.connect_peer(endpoint, lt::peer_source_flags_t{});
    } catch (...) {
        // An invalid handle or a closed session: there is no torrent to connect.
    }
}

HRESULT TJob::SaveState()
{
    if (!handle.is_valid())
        return E_HANDLE;
    // The hash kept with the job: a new torrent renumbers every job, and
    // asking each handle would be a round trip to the network thread.
    if (CJobManager* manager = PeekJobManager())
        manager->CancelStateWrite(infoHash); // older than this state
    return SaveTorrentState(infoHash, state);
}

// Without `save` the state changes in memory only. The result of a save is dropped here; a caller
// that needs it calls SaveState itself.
void TJob::SetState(const TorrentState& newState, bool save)
{
    state = newState;
    if (save)
        SaveState();
}

// The flag is written once, however often this is called, while the splash is shown each time. As
// the flag is set by then, ShowSplash passes false to CreateSplash.
void TJob::MarkCompleted()
{
    if (!state.completion) {
        state.completion = true;
        SaveState();
    }
    ShowSplash();
}

void TJob::ShowSplash()
{
    // The old splash goes first, so a job has one at most.
    CloseSplash();
    m_splash = GetJobManagerUi().CreateSplash(infoHash, !state.completion);
    // An object whose window was not created or is gone already is dropped, so that m_splash does
    // not stand for a splash nobody can see.
    if (m_splash && !::IsWindow(m_splash->GetWindow()))
        m_splash.reset();
}

void TJob::CloseSplash()
{
    if (!m_splash)
        return;
    const HWND window = m_splash->GetWindow();
    // The window may have been closed on its own already. DestroyWindow works only on the thread
    // that created the window, so this has to run there.
    if (::IsWindow(window))
        ::DestroyWindow(window);
    m_splash.reset();
}

void TJob::CloseWindows()
{
    CloseSplash();
    CloseReport();
}

HWND TJob::GetSplashWindow() const
{
    const HWND window = m_splash ? m_splash->GetWindow() : nullptr;
    return ::IsWindow(window) ? window : nullptr;
}


// Changes the lines that the readers below copy under the job lock and takes no lock itself, so it
// relies on the caller to hold it.
void TJob::AddReportLine(const std::wstring& line)
{
    m_logLines.push_back(line);
    // Counts every line ever added and is not lowered when old ones are dropped, so a line keeps
    // its number for good.
    ++m_nextLineNumber;
    while (m_logLines.size() > kMaxLogLines)
        m_logLines.pop_front();
    // Posted, not sent: the caller does not wait for the window's thread, which may itself be
    // waiting for the job lock to read the lines.
    if (m_reportWindow)
        ::PostMessageW(m_reportWindow, WM_REPORT_UPDATE, 0, 0);
}

uint64_t TJob::GetReportLinesFrom(uint64_t first, std::vector<std::wstring>& lines) const
{
    std::lock_guard<std::mutex> guard(GetJobLock());
    // With 120 lines added and 100 kept the oldest is number 20. A reader asking from 15 gets 20
    // to 119, misses the five dropped ones, and passes the returned 120 next time; asking from 120
    // then adds nothing.
    const uint64_t oldest = m_nextLineNumber - m_logLines.size();
    for (uint64_t number = std::max(first, oldest); number < m_nextLineNumber; ++number)
        lines.push_back(m_logLines[static_cast<size_t>(number - oldest)]);
    return m_nextLineNumber;
}

void TJob::SetReportWindow(HWND window)
{
    // AddReportLine reads this handle when it posts, so it changes under the same lock as the
    // lines.
    std::lock_guard<std::mutex> guard(GetJobLock());
    m_reportWindow = window;
}

void TJob::ShowReport()
{
    // The window is made before SetReportWindow takes the job lock, so its code may read the
    // report lines without a deadlock.
    SetReportWindow(GetJobManagerUi().ShowReport(id));
}

void TJob::CloseReport()
{
    // Forgotten before it closes, so no further update is posted to a window that is going away.
    SetReportWindow(nullptr);
    GetJobManagerUi().CloseReport(id);
}

void TJob::PostCloseReport() const
{
    // Leaves m_reportWindow as it is, unlike CloseReport.
    GetJobManagerUi().PostCloseReport(id);
}

void TJob::ActivateReport() const
{
    GetJobManagerUi().ActivateReport(id);
}

const std::wstring& TJob::GetLogFilePath(const std::wstring& name)
{
    // Once a name is known the path is kept: a later rename does not move the log.
    if (!m_logFilePathNamed) {
        m_logFilePath = JobLogFilePath(name);
        // While the name is empty the path is worked out again at each call; the first real name
        // fixes it.
        m_logFilePathNamed = !name.empty();
    }
    return m_logFilePath;
}

std::vector<std::wstring> TJob::GetReportLines() const
{
    // Copied under the lock, so the caller can use the lines while new ones are added.
    std::lock_guard<std::mutex> guard(GetJobLock());
    return {m_logLines.begin(), m_logLines.end()};
}

void TJob::GetTrackerReplyTimes(uint64_t& lastReplyMs, uint64_t& lastScrapeMs) const
{
    // Both times are read under one lock, so they belong to the same moment.
    std::lock_guard<std::mutex> guard(GetJobLock());
    lastReplyMs = m_lastTrackerReplyMs;
    lastScrapeMs = m_lastScrapeMs;
}

void TJob::OnStateChanged(int newState)
{
    // A torrent that starts downloading has to hear from its tracker anew; other states leave the
    // mark alone.
    if (newState == lt::torrent_status::downloading)
        SetTrackerReplied(false);
}

void TJob::ApplySeedingPolicy()
{
    // Tested before the status is asked for, which would wait for the network thread for nothing
    // when no policy is set.
    if (state.seeding_option != 1 && state.seeding_option != 2)
        return;
    try {
        ApplySeedingPolicy(handle.status(lt::status_flags_t{}));
    } catch (...) {
        // An invalid handle: no torrent whose policy could end.
    }
}

void TJob::ApplySeedingPolicy(const lt::torrent_status& status)
{
    try {
        // Tested again because callers with a status at hand come here directly.
        if (state.seeding_option != 1 && state.seeding_option != 2)
            return;
        // A paused torrent is left out, so one that the policy has stopped is not stopped again at
        // every check.
        if ((status.flags & lt::torrent_flags::paused) || !status.is_finished)
            return;
        if (!SeedingPolicyEnds(state.seeding_option, GetShareRatio(status), state.ratio,
                               static_cast<int64_t>(status.seeding_duration.count()), state.time))
            return;
        // The removal is posted, because the caller is still working with this job; the files stay
        // on disk.
        if (state.remove_when_done)
            PostRemove(false);
        else
            Pause();
    } catch (...) {
        // Pausing a torrent that went meanwhile: nothing is left to pause.
    }
}

void TJob::PostRemove(bool deleteFiles) const
{
    // Passes the id and no pointer, since the job may be gone by the time the message is handled.
    if (CJobManager* manager = PeekJobManager())
        manager->PostRemoveJob(id, deleteFiles);
}

bool OpenFolderSelecting(const std::wstring& file)
{
    // Our own item list, no command line: Wine refuses SEE_MASK_INVOKEIDLIST
    // without one (error 87), and a path never becomes explorer's arguments.
    PIDLIST_ABSOLUTE item = nullptr;
    // The item list belongs to this function and is freed below whether or not the folder opened.
    // COM must be initialized on the calling thread.
    if (FAILED(::SHParseDisplayName(file.c_str(), nullptr, &item, 0, nullptr)) || !item)
        return false;
    // With a count of 0 the list names the item itself: the shell opens its parent folder and
    // selects it there.
    const bool opened = SUCCEEDED(::SHOpenFolderAndSelectItems(item, 0, nullptr, 0));
    ::CoTaskMemFree(item);
    return opened;
}

void TJob::OpenFolder(HWND owner) const
{
    const std::wstring path = GetContentPath();
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    const auto openWithShell = [](const std::wstring& folder) {
        // ShellExecuteW reports success as a value above 32; smaller ones are error codes.
        return reinterpret_cast<INT_PTR>(::ShellExecuteW(nullptr, L"open", folder.c_str(), nullptr, nullptr,
                                                         SW_SHOW)) > 32;
    };
    bool opened;
    // A file is selected in its folder and a folder is opened itself; when nothing is there yet,
    // as before the first write, the save folder is opened.
    if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        // The shell gives up when its window is slow to appear (Wine on a
        // busy machine); the folder itself is still worth opening.
        opened = OpenFolderSelecting(path) || openWithShell(GetSavePath());
    } else {
        opened = openWithShell(attributes != INVALID_FILE_ATTRIBUTES ? path : GetSavePath());
    }
    if (!opened)
        GetJobManagerUi().ShowMessage(owner, FormatString(IDS_CANNOT_OPEN_FOLDER, {path}), MB_ICONWARNING);
}

lt::torrent_status TJob::GetStatus() const
{
    lt::torrent_status status = handle.status(lt::status_flags_t{});
    // Looks at the torrent's own pause only; a caller that knows the whole session is paused
    // passes true itself.
    ClearRatesWhenPaused(status, false);
    return status;
}

void ClearRatesWhenPaused(lt::torrent_status& status, bool sessionPaused)
{
    if (!sessionPaused && !(status.flags & lt::torrent_flags::paused))
        return;
    status.download_payload_rate = status.upload_payload_rate = 0;
    status.download_rate = status.upload_rate = 0;
}

std::wstring TJob::GetSavePath() const
{
    // libtorrent fills save_path only when this flag asks for it, and asking for nothing else
    // keeps the query cheap.
    return NativePath(handle.status(lt::torrent_handle::query_save_path).save_path);
}

std::wstring TJob::GetContentPath() const
{
    std::wstring path = GetSavePath();
    if (path.empty() || path.back() != L'\\')
        path += L'\\';
    try {
        std::shared_ptr<const lt::torrent_info> info = handle.torrent_file();
        // A torrent added by a magnet link has no file list until its metadata arrives; the save
        // folder is the answer until then.
        if (!info || info->num_files() == 0)
            return path;
        const std::wstring first = NativePath(info->files().file_path(lt::file_index_t{0}));
        // The first file "Album\01.flac" gives "Album", the folder of the torrent; a single file
        // "film.mkv" has no backslash and is taken whole.
        path += first.substr(0, first.find(L'\\'));
    } catch (...) {
        // An invalid handle: the save path is all there is to open.
    }
    return path;
}

std::wstring TJob::GetName() const
{
    return GetTorrentName(handle, 0);
}

std::wstring TJob::GetTitleMarkup() const
{
    return GetTorrentTitleMarkup(handle, 0, GetTrackerReplied());
}

std::wstring TJob::GetUploadRateText() const
{
    // The plain status will do, since UploadRateTextOf shows a paused torrent's rate as 0 by
    // itself.
    return UploadRateTextOf(handle.status(lt::status_flags_t{}), handle.upload_limit());
}

std::wstring TJob::GetDownloadRateText() const
{
    return DownloadRateTextOf(handle.status(lt::status_flags_t{}), handle.download_limit());
}

std::wstring TJob::GetAddedOnText() const
{
    return AddedOnText(state.added_on);
}

std::wstring TJob::GetRemainingTimeText() const
{
    return RemainingTimeTextOf(GetStatus());
}

std::wstring TJob::GetSeedsText() const
{
    try {
        return SeedsTextOf(GetStatus());
    } catch (...) {
        return std::wstring(); // an invalid handle: no text
    }
}

std::wstring TJob::GetPeersText() const
{
    try {
        return PeersTextOf(GetStatus());
    } catch (...) {
        return std::wstring(); // an invalid handle: no text
    }
}

std::wstring TJob::GetProgressText() const
{
    try {
        return ProgressTextOf(GetStatus());
    } catch (...) {
        return std::wstring(); // an invalid handle: no text
    }
}

std::wstring GetTorrentName(const lt::torrent_handle& handle, unsigned maxChars)
{
    try {
        return TorrentNameText(handle.status(lt::torrent_handle::query_name), maxChars);
    } catch (...) {
        return std::wstring(); // an invalid handle has no name
    }
}

std::wstring GetTorrentStateText(const lt::torrent_handle& handle, bool trackerReplied)
{
    try {
        return TorrentStateTextOf(handle.status(lt::status_flags_t{}), IsSessionPaused(), trackerReplied);
    } catch (...) {
        return std::wstring(); // an invalid handle has no state
    }
}

std::wstring TorrentNameText(const lt::torrent_status& status, unsigned maxChars)
{
    // The status must have been asked for with query_name, otherwise its name is empty.
    return TorrentNameFromRaw(status.name, maxChars);
}

std::wstring TorrentNameFromRaw(const std::string& raw, unsigned maxChars)
{
    std::wstring name;
    // A name that is not valid UTF-8 is converted from the ANSI code page instead, so it still
    // shows something.
    if (!platform::MultiByteToWide(CP_UTF8, raw, name) || name.empty())
        name = platform::AnsiToWide(raw);
    return TruncateName(name, maxChars);
}

std::wstring TorrentStateTextOf(const lt::torrent_status& status, bool sessionPaused, bool trackerReplied)
{
    TorrentStateFacts facts;
    facts.sessionPaused = sessionPaused;
    facts.paused = static_cast<bool>(status.flags & lt::torrent_flags::paused);
    facts.autoManaged = static_cast<bool>(status.flags & lt::torrent_flags::auto_managed);
    facts.state = static_cast<int>(status.state);
    facts.trackerReplied = trackerReplied;
    return TorrentStateText(facts);
}

std::wstring SavePathText(const lt::torrent_status& status)
{
    // Needs a status asked for with query_save_path; without it the path is empty.
    return NativePath(status.save_path);
}

// A paused torrent's last rates are not shown (as ClearRatesWhenPaused,
// without a copy of the whole status for each row).
std::wstring UploadRateTextOf(const lt::torrent_status& status, int uploadLimit)
{
    const bool paused = static_cast<bool>(status.flags & lt::torrent_flags::paused);
    // Only the rate becomes 0; the limit is still passed on, as it holds while the torrent is
    // paused.
    return RateText(paused ? 0 : status.upload_payload_rate, uploadLimit);
}

std::wstring DownloadRateTextOf(const lt::torrent_status& status, int downloadLimit)
{
    const bool paused = static_cast<bool>(status.flags & lt::torrent_flags::paused);
    return RateText(paused ? 0 : status.download_payload_rate, downloadLimit);
}

std::wstring RemainingTimeTextOf(const lt::torrent_status& status)
{
    const int rate = (status.flags & lt::torrent_flags::paused) ? 0 : status.download_payload_rate;
    return RemainingTimeText(status.total_wanted, status.progress, rate);
}

std::wstring SeedsTextOf(const lt::torrent_status& status)
{
    // num_complete is the tracker's figure and -1 when it gave none; list_seeds counts the seeds
    // in our own peer list.
    return SeedsText(status.num_seeds, status.num_complete, status.list_seeds);
}

std::wstring PeersTextOf(const lt::torrent_status& status)
{
    return PeersText(status.num_peers, status.num_complete, status.list_seeds, status.num_incomplete,
                     status.list_peers);
}

std::wstring ProgressTextOf(const lt::torrent_status& status)
{
    ProgressFacts facts;
    facts.finished = status.is_finished;
    facts.totalDone = status.total_done;
    facts.totalWanted = status.total_wanted;
    facts.progress = status.progress;
    facts.allTimeUpload = status.all_time_upload;
    facts.shareRatio = GetShareRatio(status);
    // A finished torrent has no remaining time, so the field keeps its default.
    if (!facts.finished)
        facts.remainingTime = RemainingTimeTextOf(status);
    return ProgressText(facts);
}

std::wstring GetTorrentTitleMarkup(const lt::torrent_handle& handle, unsigned maxChars, bool trackerReplied)
{
    // Name and state are two requests with their own catch, so an invalid handle gives two empty
    // texts instead of an exception.
    return TitleMarkup(GetTorrentName(handle, maxChars), GetTorrentStateText(handle, trackerReplied));
}

float GetShareRatio(const lt::torrent_status& status)
{
    // Used by both the seeding policy and the progress text, so the ratio the user sees is the one
    // the policy judges by.
    return ShareRatio(status.all_time_upload, status.all_time_download, status.total_wanted);
}
