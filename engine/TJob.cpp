#include "engine/TJob.h"

#include <libtorrent/session.hpp>
#include <libtorrent/torrent_info.hpp>
#include <mutex>
#include <shellapi.h>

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

bool IsSessionPaused()
{
    CJobManager* manager = PeekJobManager();
    lt::session* session = manager ? manager->GetSession() : nullptr;
    return session && session->is_paused();
}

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

TJob::TJob(unsigned id_, const lt::torrent_handle& handle_) : id(id_), handle(handle_) {}

void TJob::Pause()
{
    handle.unset_flags(lt::torrent_flags::auto_managed);
    handle.pause();
    handle.save_resume_data();
}

void TJob::Resume()
{
    handle.set_flags(lt::torrent_flags::auto_managed);
    handle.resume();
    handle.save_resume_data();
}

void TJob::ConnectPeer(const lt::tcp::endpoint& endpoint)
{
    try {
        handle.connect_peer(endpoint, lt::peer_source_flags_t{});
    } catch (...) {
    }
}

HRESULT TJob::SaveState()
{
    if (!handle.is_valid())
        return E_HANDLE;
    return SaveTorrentState(TorrentHash(handle.info_hashes()), state);
}

void TJob::SetState(const TorrentState& newState, bool save)
{
    state = newState;
    if (save)
        SaveState();
}

void TJob::MarkCompleted()
{
    if (!state.completion) {
        state.completion = true;
        SaveState();
    }
}

void TJob::Log(const std::wstring& line, bool addToReport)
{
    if (addToReport)
        AddReportLine(line);
    AppendLogLine(GetLogFilePath(), line + L"\n");
}

void TJob::AddReportLine(const std::wstring& line)
{
    m_logLines.push_back(line);
    while (m_logLines.size() > kMaxLogLines)
        m_logLines.pop_front();
}

const std::wstring& TJob::GetLogFilePath()
{
    // The name is a round trip to libtorrent's thread: once it is known it is kept.
    if (!m_logFilePathNamed) {
        const std::wstring name = GetName();
        m_logFilePath = JobLogFilePath(name);
        m_logFilePathNamed = !name.empty();
    }
    return m_logFilePath;
}

std::vector<std::wstring> TJob::GetReportLines() const
{
    std::lock_guard<std::mutex> guard(GetJobLock());
    return {m_logLines.begin(), m_logLines.end()};
}

void TJob::GetTrackerReplyTimes(uint64_t& lastReplyMs, uint64_t& lastScrapeMs) const
{
    std::lock_guard<std::mutex> guard(GetJobLock());
    lastReplyMs = m_lastTrackerReplyMs;
    lastScrapeMs = m_lastScrapeMs;
}

void TJob::OnStateChanged()
{
    try {
        if (handle.status(lt::status_flags_t{}).state == lt::torrent_status::downloading)
            SetTrackerReplied(false);
    } catch (...) {
    }
}

bool TJob::GetTrackerReplied() const
{
    std::lock_guard<std::mutex> guard(GetJobLock());
    return m_trackerReplied;
}

void TJob::ApplySeedingPolicy()
{
    try {
        if (state.seeding_option != 1 && state.seeding_option != 2)
            return;
        const lt::torrent_status status = handle.status(lt::status_flags_t{});
        if ((status.flags & lt::torrent_flags::paused) || !status.is_finished)
            return;
        if (!SeedingPolicyEnds(state.seeding_option, GetShareRatio(status), state.ratio,
                               static_cast<int64_t>(status.seeding_duration.count()), state.time))
            return;
        if (state.remove_when_done)
            PostRemove(false);
        else
            Pause();
    } catch (...) {
    }
}

void TJob::PostRemove(bool deleteFiles) const
{
    if (CJobManager* manager = PeekJobManager())
        manager->PostRemoveJob(id, deleteFiles);
}

void TJob::OpenFolder(HWND owner) const
{
    const std::wstring path = GetContentPath();
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    bool opened;
    if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        const std::wstring parameters = L"/n, /select, \"" + path + L"\"";
        SHELLEXECUTEINFOW info = {};
        info.cbSize = sizeof(info);
        info.fMask = SEE_MASK_INVOKEIDLIST | SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
        info.lpVerb = L"open";
        info.lpFile = L"explorer.exe";
        info.lpParameters = parameters.c_str();
        info.nShow = SW_SHOWNORMAL;
        opened = ::ShellExecuteExW(&info) != FALSE;
    } else {
        const std::wstring target = attributes != INVALID_FILE_ATTRIBUTES ? path : GetSavePath();
        opened = reinterpret_cast<INT_PTR>(::ShellExecuteW(nullptr, L"open", target.c_str(), nullptr, nullptr,
                                                           SW_SHOW)) > 32;
    }
    if (!opened)
        GetJobManagerUi().ShowMessage(owner, FormatString(IDS_CANNOT_OPEN_FOLDER, {path}), MB_ICONWARNING);
}

bool TJob::HasInfoHash(const lt::sha1_hash& hash) const
{
    return TorrentHash(handle.info_hashes()) == hash;
}

lt::torrent_status TJob::GetStatus() const
{
    lt::torrent_status status = handle.status(lt::status_flags_t{});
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
    return NativePath(handle.status(lt::torrent_handle::query_save_path).save_path);
}

std::wstring TJob::GetContentPath() const
{
    std::wstring path = GetSavePath();
    if (path.empty() || path.back() != L'\\')
        path += L'\\';
    try {
        std::shared_ptr<const lt::torrent_info> info = handle.torrent_file();
        if (!info || info->num_files() == 0)
            return path;
        const std::wstring first = NativePath(info->files().file_path(lt::file_index_t{0}));
        path += first.substr(0, first.find(L'\\'));
    } catch (...) {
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
    return RateText(GetStatus().upload_payload_rate, handle.upload_limit());
}

std::wstring TJob::GetDownloadRateText() const
{
    return RateText(GetStatus().download_payload_rate, handle.download_limit());
}

std::wstring TJob::GetAddedOnText() const
{
    return AddedOnText(state.added_on);
}

std::wstring TJob::GetRemainingTimeText() const
{
    const lt::torrent_status status = GetStatus();
    return RemainingTimeText(status.total_wanted, status.progress, status.download_payload_rate);
}

std::wstring TJob::GetSeedsText() const
{
    try {
        const lt::torrent_status status = GetStatus();
        return SeedsText(status.num_seeds, status.num_complete, status.list_seeds);
    } catch (...) {
        return std::wstring();
    }
}

std::wstring TJob::GetPeersText() const
{
    try {
        const lt::torrent_status status = GetStatus();
        return PeersText(status.num_peers, status.num_complete, status.list_seeds, status.num_incomplete,
                         status.list_peers);
    } catch (...) {
        return std::wstring();
    }
}

std::wstring TJob::GetProgressText() const
{
    try {
        const lt::torrent_status status = GetStatus();
        ProgressFacts facts;
        facts.finished = status.is_finished;
        facts.totalDone = status.total_done;
        facts.totalWanted = status.total_wanted;
        facts.progress = status.progress;
        facts.allTimeUpload = status.all_time_upload;
        facts.shareRatio = GetShareRatio(status);
        if (!facts.finished)
            facts.remainingTime = RemainingTimeText(status.total_wanted, status.progress, status.download_payload_rate);
        return ProgressText(facts);
    } catch (...) {
        return std::wstring();
    }
}

std::wstring GetTorrentName(const lt::torrent_handle& handle, unsigned maxChars)
{
    std::wstring name;
    try {
        const std::string raw = handle.status(lt::torrent_handle::query_name).name;
        if (!platform::MultiByteToWide(CP_UTF8, raw, name) || name.empty())
            name = platform::AnsiToWide(raw);
    } catch (...) {
    }
    return TruncateName(name, maxChars);
}

std::wstring GetTorrentStateText(const lt::torrent_handle& handle, bool trackerReplied)
{
    try {
        const lt::torrent_status status = handle.status(lt::status_flags_t{});
        TorrentStateFacts facts;
        facts.sessionPaused = IsSessionPaused();
        facts.paused = static_cast<bool>(status.flags & lt::torrent_flags::paused);
        facts.autoManaged = static_cast<bool>(status.flags & lt::torrent_flags::auto_managed);
        facts.state = static_cast<int>(status.state);
        facts.trackerReplied = trackerReplied;
        return TorrentStateText(facts);
    } catch (...) {
        return std::wstring();
    }
}

std::wstring GetTorrentTitleMarkup(const lt::torrent_handle& handle, unsigned maxChars, bool trackerReplied)
{
    return TitleMarkup(GetTorrentName(handle, maxChars), GetTorrentStateText(handle, trackerReplied));
}

float GetShareRatio(const lt::torrent_status& status)
{
    return ShareRatio(status.all_time_upload, status.all_time_download, status.total_wanted);
}
