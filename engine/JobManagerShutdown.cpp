// The job manager: resume data (the ten-second round, at the end of a
// Windows session, at exit) and the shutdown sequence.
#include "engine/JobManager.h"

#include <cstring>
#include <mutex>
#include <unordered_set>
#include <vector>

#include <libtorrent/torrent_info.hpp>
#include <libtorrent/session.hpp>
#include <libtorrent/write_resume_data.hpp>

#include "core/InfoHash.h"
#include "core/RegistrySettings.h"
#include "engine/JobLock.h"
#include "engine/SessionSetup.h"
#include "engine/SessionState.h"
#include "engine/TorrentFiles.h"
#include "platform/ExceptionLog.h"

namespace {

// A seed shared for a number of hours keeps its seeding time across starts
// and kills; the library does not mark a torrent for the time alone.
constexpr int64_t kSeedingTimeSavePeriodSeconds = 60;

} // namespace

bool CJobManager::SeedingTimeUnsaved(unsigned id, int64_t seconds) const
{
    auto it = m_jobs.find(id);
    return it != m_jobs.end() && it->second.state.seeding_option == 2 &&
           m_statusSnapshot.SeedingTimeUnsaved(id, seconds);
}

void CJobManager::SaveAllResumeData()
{
    m_saveRoundNext = 0;
    while (!SaveResumeDataSlice()) {
    }
    m_saveRoundRunning = false;
}

bool CJobManager::SaveResumeDataSlice()
{
    size_t asked = 0;
    auto it = m_jobs.lower_bound(m_saveRoundNext);
    for (; it != m_jobs.end() && asked < kSaveRoundSliceRequests; ++it) {
        const unsigned id = it->first;
        // The library would answer "not modified": a thousand idle torrents
        // cost a thousand requests, alerts and log lines every round.
        const bool timeUnsaved = SeedingTimeUnsaved(id, kSeedingTimeSavePeriodSeconds);
        if (!timeUnsaved && !m_statusSnapshot.NeedsResumeData(id))
            continue;
        ++asked;
        try {
            RequestResumeData(it->second, timeUnsaved ? lt::resume_data_flags_t{} : lt::torrent_handle::only_if_modified);
        } catch (...) {
            platform::LogCurrentException(L"Save resume data");
        }
    }
    if (it == m_jobs.end())
        return true;
    m_saveRoundNext = it->first;
    return false;
}

void CJobManager::ContinueSaveRound()
{
    // Each request is a post to the network thread: ten thousand of them
    // (the first round after a start) would hold this thread for most of a second.
    if (!m_saveRoundRunning)
        return;
    if (m_stopping || SaveResumeDataSlice())
        m_saveRoundRunning = false;
    else
        m_channel.Post(m_hWnd, WM_TIMER, kSaveTimer, kSaveRoundSlice);
}

size_t CJobManager::SaveResumeDataAndWait(DWORD timeoutMs)
{
    if (!m_session || !m_alertPumpThread.IsStarted() || m_alertPumpThread.HasEnded())
        return 0; // nobody would write what arrives
    m_resumeDataWait.Begin(lt::clock_type::now());
    // The torrents the library marked, in one round trip to its network
    // thread (one per torrent takes minutes with ten thousand under Wine).
    std::unordered_set<lt::sha1_hash> marked;
    try {
        for (const lt::torrent_status& status : m_session->get_torrent_status(
                 [](const lt::torrent_status& status) { return status.need_save_resume; }, lt::status_flags_t{}))
            marked.insert(TorrentHash(status.info_hashes));
    } catch (...) {
        platform::LogCurrentException(L"Save resume data: the marked torrents");
    }
    for (auto& [id, job] : m_jobs) {
        try {
            // The library marks a torrent only when a piece passed or a setting
            // changed; bytes moved since the last round (blocks of pieces not yet
            // checked, uploads) would be missing from the stored counters.
            if (!job.handle.is_valid() ||
                !(m_statusSnapshot.PayloadMoved(id) || marked.count(job.infoHash) != 0 || SeedingTimeUnsaved(id, 1)))
                continue;
            m_resumeDataWait.Await(job.infoHash);
            job.handle.save_resume_data(lt::torrent_handle::flush_disk_cache);
        } catch (...) {
            platform::LogCurrentException(L"Save resume data");
        }
    }
    platform::WaitServingSentMessagesUntil([this] { return m_resumeDataWait.Done(); }, timeoutMs);
    const size_t left = m_resumeDataWait.End();
    m_resumeDataWriter.Flush(); // what was answered is on disk
    m_stateWriter.Flush();
    return left;
}

void CJobManager::OnResumeDataAnswered(const lt::sha1_hash& hash, lt::time_point answeredAt)
{
    m_resumeDataWait.Answered(hash, answeredAt);
}

// Every step writes its line, so that a hang at exit shows where it stopped.
void CJobManager::Shutdown()
{
    m_quitRequested = true; // whatever ended the loop: pings answer "ending" from here on
    m_log.Write((L"Shutdown: saving resume data (" + std::to_wstring(m_jobs.size()) + L" torrents)").c_str());
    try {
        const size_t left = SaveResumeDataAndWait(kResumeDataWaitMs);
        m_log.Write((L"Shutdown: resume data written (" + std::to_wstring(left) + L" left)").c_str());
    } catch (...) {
        platform::LogCurrentException(L"Shutdown: resume data");
    }
    try {
        bool dht = false;
        if (m_session && SUCCEEDED(GetSettings()->GetBool(L"Options", L"EnableDHT", &dht)) && dht) {
            SaveDhtState(*m_session);
            m_log.Write(L"Shutdown: DHT state saved");
        }
    } catch (...) {
        platform::LogCurrentException(L"Shutdown: DHT state");
    }
    try {
        for (auto& [id, job] : m_jobs)
            job.CloseWindows();
        GetJobManagerUi().CloseMainWindow();
        m_log.Write(L"Shutdown: main window closed");
    } catch (...) {
        platform::LogCurrentException(L"Shutdown: main window");
    }
    try {
        if (IsWindow())
            DestroyWindow(); // stops and joins the workers
        m_log.Write(L"Shutdown: threads joined");
    } catch (...) {
        platform::LogCurrentException(L"Shutdown: threads");
    }
    try {
        m_order.clear();
        m_statusSnapshot.Clear();
        std::lock_guard<std::mutex> guard(GetJobLock());
        ClearJobsLocked();
        m_log.Write(L"Shutdown: jobs released");
    } catch (...) {
        platform::LogCurrentException(L"Shutdown: jobs");
    }
    if (m_alertPumpThread.IsStarted() && !m_alertPumpThread.HasEnded()) {
        // The pump still uses the session: leave it to the end of the process.
        m_log.Write(L"Shutdown: the alert pump still runs, the session is left to the process' end");
        m_session.release();
        return;
    }
    try {
        if (m_session) {
            m_log.Write(L"Shutdown: aborting the session");
            // The proxy keeps the session's threads until they have stopped.
            lt::session_proxy proxy = m_session->abort();
            lt::settings_pack pack;
            pack.set_bool(lt::settings_pack::enable_lsd, false);
            pack.set_bool(lt::settings_pack::enable_natpmp, false);
            pack.set_bool(lt::settings_pack::enable_upnp, false);
            m_session->apply_settings(std::move(pack));
            for (const lt::torrent_handle& handle : m_session->get_torrents())
                m_session->remove_torrent(handle);
            size_t left = 0;
            for (int check = 1; check <= 100; ++check) {
                left = m_session->get_torrents().size();
                if (left == 0)
                    break;
                if (check < 100)
                    ::Sleep(100);
            }
            m_log.Write((L"Shutdown: torrents removed (" + std::to_wstring(left) + L" left)").c_str());
            m_session.reset();
            m_log.Write(L"Shutdown: session aborted");
        }
    } catch (...) {
        platform::LogCurrentException(L"Shutdown: session");
    }
    m_session.reset();
    m_log.Write(L"Shutdown: done");
}

// Each timer is killed while it works and armed again after: a slow round
// delays the next one instead of queueing timer messages.
void CJobManager::OnSaveTimer()
{
    KillTimer(kSaveTimer);
    // While stored torrents are still being added (a start-up with many),
    // their fresh jobs would each ask for resume data, and the alert-pump
    // thread bencode it, ahead of the answers the others wait for: the next
    // round saves.
    if (m_pendingAdds.empty() && !m_saveRoundRunning) {
        m_saveRoundNext = 0;
        m_saveRoundRunning = true;
        ContinueSaveRound();
    }
    // From the snapshot, which our own changes update at once: asking the
    // session would wait for its network thread, busy for many seconds while
    // it adds a torrent of 100,000 files. Before the first state update the
    // file still holds what the start read.
    const TSessionSnapshot session = m_statusSnapshot.GetSession();
    if (m_session && session.known)
        SaveSessionState(SessionStateValues{session.downloadLimit > 0 ? session.downloadLimit : -1,
                                            session.uploadLimit > 0 ? session.uploadLimit : -1, session.paused});
    SetTimer(kSaveTimer, kSaveTimerPeriodMs);
}

LRESULT CJobManager::OnEndSession(UINT, WPARAM ending, LPARAM, BOOL&)
{
    if (!ending)
        return 0;
    // Windows may end the process once this returns: keep what was downloaded
    // first, then leave the loop for the orderly shutdown. Ending from here
    // on: a ping served during the wait answers so.
    m_quitRequested = true;
    try {
        SaveResumeDataAndWait(kResumeDataWaitMs);
        if (m_session)
            SaveSessionState(*m_session);
    } catch (...) {
        platform::LogCurrentException(L"End of session: saving");
    }
    RequestQuit();
    return 0;
}

bool CJobManager::HasJobWithInfoHash(const lt::sha1_hash& hash)
{
    std::lock_guard<std::mutex> guard(GetJobLock());
    return FindJobByInfoHash(hash) != m_jobs.end();
}

void CJobManager::WriteFastResume(const lt::sha1_hash& hash, const lt::add_torrent_params& params)
{
    // Written only while the job exists: a removed torrent leaves no file behind.
    if (!HasJobWithInfoHash(hash))
        return;
    const std::vector<char> buffer = lt::write_resume_data_buf(params);
    m_resumeDataWriter.Queue(hash, TorrentFilePath(hash, kFastResumeExtension),
                             std::string(buffer.begin(), buffer.end()));
}
