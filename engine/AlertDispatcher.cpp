/*
 * Turns libtorrent's alerts into log lines, job updates and status snapshot entries.
 * DispatchPendingAlerts drives it: it pops a batch, hands over the answers to pending adds, opens
 * a log batch and sends each alert through DispatchAlert. Work that would be repeated for many
 * alerts, such as tracker reads and the tray tooltip, is only marked during the loop and done once
 * after it. While m_batching is set, job lines gather in m_jobLines and are written when the batch
 * closes. A TJob is touched only under the job lock, while session queries and messages to the
 * user-interface thread are made without it.
 */
#include "engine/AlertDispatcher.h"

#include <ctime>
#include <mutex>
#include <vector>

#include <libtorrent/session_stats.hpp>
#include <libtorrent/alert_types.hpp>
#include <libtorrent/session.hpp>
#include <libtorrent/torrent_info.hpp>

#include "core/DecimalText.h"
#include "core/Log.h"
#include "core/InfoHash.h"
#include "engine/JobLock.h"
#include "engine/JobManager.h"
#include "engine/JobStatusSnapshot.h"
#include "engine/Statistic.h"
#include "platform/StringConv.h"
#include "platform/SystemClock.h"

namespace {

std::wstring Number(int value)
{
    return std::to_wstring(value);
}

// A null pointer counts as empty text, so the result of what() can be passed in directly.
std::wstring Widen(const char* text)
{
    return platform::Utf8ToWide(text ? text : "");
}

} // namespace

const wchar_t* AnnounceEventWord(int event)
{
    static const wchar_t* const kWords[] = {L"none", L"completed", L"started", L"stopped", L"paused"};
    // The index is libtorrent's announce event cast to int, so the table must keep that enum's
    // order. 2 gives "started"; -1 and 5 give an empty string instead of reading outside the
    // table.
    return event >= 0 && event < 5 ? kWords[event] : L"";
}

const wchar_t* StateChangeWord(int state)
{
    static const wchar_t* const kWords[] = {L"Checking (q)", L"Checking",  L"Download metadata", L"Downloading",
                                            L"Finished",     L"Seeding",   L"Allocating",        L"Checking (r)"};
    // The table follows the order of torrent_status::state_t: 3 gives "Downloading", 7 gives
    // "Checking (r)", and 8 or a negative value gives an empty string.
    return state >= 0 && state < 8 ? kWords[state] : L"";
}

size_t CAlertDispatcher::DispatchPendingAlerts(lt::session& session)
{
    CLog& log = m_manager.GetLog();
    // Kept for OnStateUpdate, which asks the session for facts its alert does not carry.
    m_session = &session;
    size_t count = 0;
    try {
        // A wait that times out leaves before a batch is open, so there is nothing to flush or
        // close. Tracker lists still waiting stay queued until a later call that does bring
        // alerts.
        if (!session.wait_for_alert(lt::seconds(1)))
            return 0;
        std::vector<lt::alert*> alerts;
        session.pop_alerts(&alerts); // the session owns them until the next pop
        count = alerts.size();
        HandOverAddedTorrents(alerts);
        log.BeginBatch();
        // Set only after BeginBatch has succeeded, so the clean-up below ends a batch exactly when
        // one was begun.
        m_batching = true;
        for (const lt::alert* alert : alerts)
            DispatchAlert(alert);
        ReadStaleTrackers();
        // However many state changes the batch held, the tooltip is rebuilt once. The flag is
        // cleared first, so a failing update is not repeated until another state change sets it.
        if (m_tooltipStale) {
            m_tooltipStale = false;
            m_manager.UpdateTrayTooltip();
        }
    } catch (const std::exception& e) {
        log.Write((L"Alerts: waiting or popping failed: " + Widen(e.what())).c_str());
    } catch (...) {
        log.Write(L"Alerts: waiting or popping failed");
    }
    // Reached after an exception too, so a batch is closed on every path. The job lines are
    // flushed before EndBatch, which puts a message about a failed flush into the same batch of
    // the text log.
    if (m_batching) {
        m_batching = false;
        FlushJobLines();
        log.EndBatch();
    }
    return count;
}

void CAlertDispatcher::HandOverAddedTorrents(const std::vector<lt::alert*>& alerts)
{
    std::vector<CJobManager::TAddedTorrent> added;
    // Becomes true when libtorrent reports that at least one add answer was thrown away. The
    // manager is told even if `added` is empty, since some pending add will then get no answer of
    // its own.
    bool lost = false;
    for (const lt::alert* alert : alerts) {
        if (alert->type() == lt::add_torrent_alert::alert_type) {
            const auto* answer = static_cast<const lt::add_torrent_alert*>(alert);
            // The torrent's own hashes: a refused add reports the ones it was given.
            const lt::info_hash_t& hashes =
                answer->params.ti ? answer->params.ti->info_hashes() : answer->params.info_hashes;
            // Hash, handle and error are copied out because the alert itself dies at the next pop,
            // while the message goes to another thread.
            added.push_back({TorrentHash(hashes), answer->handle, answer->error});
        } else if (alert->type() == lt::alerts_dropped_alert::alert_type) {
            // dropped_alerts is a bit set indexed by alert type, so this tests for lost add
            // answers and ignores other dropped kinds.
            lost = lost || static_cast<const lt::alerts_dropped_alert*>(alert)->dropped_alerts.test(
                               lt::add_torrent_alert::alert_type);
        }
    }
    // Before the batch is dispatched: its other alerts then find the new jobs.
    if ((!added.empty() || lost) && m_manager.HasPendingAdds())
        m_manager.SendTorrentsAdded(added, lost);
}

void CAlertDispatcher::FlushJobLines()
{
    // Has its own guard because DispatchPendingAlerts calls it outside its try block: an exception
    // escaping here would skip EndBatch and leave the text log's batch open.
    try {
        m_jobLines.Flush();
    } catch (const std::exception& e) {
        m_manager.GetLog().Write((L"Alerts: the job log lines were not written: " + Widen(e.what())).c_str());
    } catch (...) {
        m_manager.GetLog().Write(L"Alerts: the job log lines were not written");
    }
}

void CAlertDispatcher::FlushLines()
{
    // Writes out what the batch holds so far and opens a new one at once. m_batching stays true
    // throughout, so later job lines are still gathered and the closing EndBatch has its partner.
    FlushJobLines();
    CLog& log = m_manager.GetLog();
    log.EndBatch();
    log.BeginBatch();
}

// The view points into m_blockLine and holds only until the next call. Reusing that string keeps
// its capacity, so later lines rarely allocate. For "requested block", piece 12 and block 3 the
// text is "requested block ( piece: 12 block: 3 )".
std::wstring_view CAlertDispatcher::BlockLine(const wchar_t* what, lt::piece_index_t piece, int block)
{
    m_blockLine.assign(what);
    m_blockLine += L" ( piece: ";
    AppendDecimal(m_blockLine, static_cast<int>(piece));
    m_blockLine += L" block: ";
    AppendDecimal(m_blockLine, block);
    m_blockLine += L" )";
    return m_blockLine;
}

const std::wstring& CAlertDispatcher::TimeOfDay()
{
    // Thousands of lines a second share one text per second; the clock is
    // read without the runtime's time(), which is slow under Wine.
    const std::time_t now = static_cast<std::time_t>(platform::UnixSecondsNow());
    // m_clockSecond starts at -1, so the first call formats a text. After that the reference
    // returned keeps its value until a call in a later second rewrites m_clockText.
    if (static_cast<long long>(now) != m_clockSecond) {
        std::tm local = {};
        localtime_s(&local, &now);
        // The text takes eight characters and a terminator, so 16 is enough.
        wchar_t text[16];
        std::wcsftime(text, 16, L"%H:%M:%S", &local);
        m_clockText = text;
        m_clockSecond = static_cast<long long>(now);
    }
    return m_clockText;
}

void CAlertDispatcher::WriteGlobalLine(const wchar_t* prefix, const lt::alert* alert)
{
    m_manager.GetLog().Write((prefix + platform::Utf8ToWide(alert->message())).c_str());
}

const std::wstring& CAlertDispatcher::NameOf(const lt::torrent_alert* alert)
{
    // The alert's own copy of the name: nothing asked of the session. Every
    // block of a download brings the same one: converted once.
    const char* raw = alert->torrent_name() ? alert->torrent_name() : "";
    // m_nameKnown is needed besides the comparison: m_rawName starts empty, so a first torrent
    // with an empty name would otherwise match and get the unconverted m_name. One name is cached,
    // so alternating torrents convert each time.
    if (!m_nameKnown || m_rawName != raw) {
        m_rawName = raw;
        m_name = TorrentNameFromRaw(m_rawName, 0);
        m_nameKnown = true;
    }
    return m_name;
}

// Finds the job, adds the line to its report if asked, runs `then`, and either stores the line for
// the batch or writes it at once. `then` runs with the job lock held, and that lock is a plain
// std::mutex: calling OnJob, HashOf or WriteJobLine from inside it would lock the mutex twice on
// one thread.
void CAlertDispatcher::WriteJobLine(const lt::torrent_alert* alert, std::wstring_view text, bool addToReport,
                                    const std::function<void(TJob&)>& then)
{
    // Clock and name are made ready before the lock is taken, which keeps the hold short. Both are
    // references to members of this object, so they stay good after the lock is released.
    const std::wstring& clock = TimeOfDay();
    const std::wstring& name = NameOf(alert);
    std::wstring path;
    {
        std::lock_guard<std::mutex> guard(GetJobLock());
        TJob* job = JobOf(alert->handle);
        // Without a job there is no log file to write to, and `then` does not run either.
        if (!job)
            return;
        // Block alerts pass false: with two lines for every block, the report would be swamped.
        // Piece, tracker and state lines pass true.
        if (addToReport)
            job->AddReportLine(L"[" + clock + L"] " + std::wstring(text));
        const std::wstring& jobPath = job->GetLogFilePath(name);
        if (then)
            then(*job);
        if (m_batching) {
            // Held for the batch's one write: encoded in place, nothing copied.
            std::string& bytes = m_jobLines.Bytes(jobPath);
            // The stored bytes read like "[12:05:09] Paused" followed by a carriage return and
            // line feed.
            bytes += '[';
            EncodeLogText(clock, bytes);
            bytes += "] ";
            EncodeLogText(text, bytes);
            bytes += "\r\n";
            return;
        }
        // Copied while the lock is held, because jobPath may refer to a string inside the job,
        // which another thread could change or remove afterwards.
        path = jobPath;
    }
    // The file is written without the job lock.
    AppendLogLine(path, L"[" + clock + L"] " + std::wstring(text) + L"\n");
}

// The pointer leads into the manager's job container, so it must not be used after the caller's
// hold of the job lock ends.
TJob* CAlertDispatcher::JobOf(const lt::torrent_handle& handle)
{
    auto it = m_manager.FindJobByHandle(handle);
    return it != m_manager.GetJobs().end() ? &it->second : nullptr;
}

void CAlertDispatcher::OnJob(const lt::sha1_hash& hash, const std::function<void(TJob&)>& then)
{
    // Held while `then` runs, so the callback should be brief and must not take the job lock
    // again.
    std::lock_guard<std::mutex> guard(GetJobLock());
    auto it = m_manager.FindJobByInfoHash(hash);
    if (it != m_manager.GetJobs().end())
        then(it->second);
}

void CAlertDispatcher::OnJob(const lt::torrent_handle& handle, const std::function<void(TJob&)>& then)
{
    std::lock_guard<std::mutex> guard(GetJobLock());
    if (TJob* job = JobOf(handle))
        then(*job);
}

lt::sha1_hash CAlertDispatcher::HashOf(const lt::torrent_alert* alert)
{
    lt::sha1_hash hash;
    bool found = false;
    // The hash is copied out under the lock, and the lock is released before the session may be
    // asked below. A network round trip therefore never happens while other threads wait for the
    // jobs.
    OnJob(alert->handle, [&](TJob& job) {
        hash = job.infoHash;
        found = true;
    });
    // A torrent without a job: asked of the session (a round trip).
    return found ? hash : TorrentHash(alert->handle.info_hashes());
}

void CAlertDispatcher::DispatchAlert(const lt::alert* alert)
{
    try {
        // type() identifies the concrete alert class, which is what makes the static_cast in each
        // case valid.
        switch (alert->type()) {
        case lt::dht_reply_alert::alert_type:
            WriteGlobalLine(L"DHT: ", alert);
            break;
        case lt::save_resume_data_alert::alert_type:
            WriteGlobalLine(L"S&R: ", alert);
            OnSaveResumeData(static_cast<const lt::save_resume_data_alert*>(alert));
            break;
        case lt::save_resume_data_failed_alert::alert_type: {
            WriteGlobalLine(L"Alert: ", alert);
            auto* failed = static_cast<const lt::save_resume_data_failed_alert*>(alert);
            // This error means nothing has changed since the last save, so the resume data already
            // stored counts as current.
            if (failed->error == lt::errors::resume_data_not_modified)
                m_manager.GetStatusSnapshot().SetResumeDataCurrent(HashOf(failed));
            // A failure is an answer as well: OnResumeDataAnswered is called for both outcomes, so
            // a count of outstanding requests can reach its end.
            m_manager.OnResumeDataAnswered(HashOf(failed), failed->timestamp());
            break;
        }
        case lt::torrent_paused_alert::alert_type: {
            WriteGlobalLine(L"Paused: ", alert);
            auto* paused = static_cast<const lt::torrent_paused_alert*>(alert);
            // Only a request. The data comes back later as a save_resume_data_alert or its failed
            // counterpart, handled in the cases above.
            paused->handle.save_resume_data();
            WriteJobLine(paused, L"Paused", true);
            break;
        }
        // Two of these for every block: their texts are made without
        // allocating (see CPeerAlertText and BlockLine).
        case lt::block_downloading_alert::alert_type: {
            auto* block = static_cast<const lt::block_downloading_alert*>(alert);
            m_manager.GetLog().Write(m_peerTexts.Requested(*block));
            WriteJobLine(block, BlockLine(L"requested block", block->piece_index, block->block_index), false);
            break;
        }
        case lt::block_finished_alert::alert_type: {
            auto* block = static_cast<const lt::block_finished_alert*>(alert);
            m_manager.GetLog().Write(m_peerTexts.Finished(*block));
            WriteJobLine(block, BlockLine(L"block finished downloading", block->piece_index, block->block_index),
                         false);
            break;
        }
        case lt::piece_finished_alert::alert_type: {
            WriteGlobalLine(L"", alert);
            auto* piece = static_cast<const lt::piece_finished_alert*>(alert);
            WriteJobLine(piece, L"piece " + Number(static_cast<int>(piece->piece_index)) + L" finished downloading",
                         true);
            break;
        }
        case lt::torrent_checked_alert::alert_type:
            WriteGlobalLine(L"Checked: ", alert);
            break;
        case lt::tracker_reply_alert::alert_type:
            WriteGlobalLine(L"Tracker reply: ", alert);
            OnTrackerReply(static_cast<const lt::tracker_reply_alert*>(alert));
            // This only queues the torrent; the tracker list is fetched in ReadStaleTrackers once
            // the loop is done.
            ReadTrackers(static_cast<const lt::torrent_alert*>(alert));
            break;
        case lt::tracker_error_alert::alert_type:
            WriteGlobalLine(L"Tracker error: ", alert);
            WriteJobLine(static_cast<const lt::torrent_alert*>(alert),
                         L"Failed to receive the response from the tracker", true);
            ReadTrackers(static_cast<const lt::torrent_alert*>(alert));
            break;
        case lt::scrape_reply_alert::alert_type: {
            WriteGlobalLine(L"Alert: ", alert);
            auto* scrape = static_cast<const lt::scrape_reply_alert*>(alert);
            OnJob(scrape->handle, [](TJob& job) { job.OnScrapeReply(::GetTickCount64()); });
            ReadTrackers(scrape);
            break;
        }
        case lt::tracker_announce_alert::alert_type: {
            WriteGlobalLine(L"Announce: ", alert);
            auto* announce = static_cast<const lt::tracker_announce_alert*>(alert);
            WriteJobLine(announce,
                         std::wstring(L"Sending announce ") + AnnounceEventWord(static_cast<int>(announce->event)),
                         true);
            ReadTrackers(announce);
            break;
        }
        case lt::state_update_alert::alert_type:
            // Asked for every second: no line, only the snapshot.
            OnStateUpdate(static_cast<const lt::state_update_alert*>(alert));
            break;
        // Only the line is written here. Lost add answers were already dealt with in
        // HandOverAddedTorrents, before the loop began.
        case lt::alerts_dropped_alert::alert_type:
            WriteGlobalLine(L"Alerts dropped (the queue was full): ", alert);
            break;
        case lt::torrent_resumed_alert::alert_type:
            WriteGlobalLine(L"Resumed: ", alert);
            WriteJobLine(static_cast<const lt::torrent_alert*>(alert), L"Resumed", true);
            break;
        case lt::state_changed_alert::alert_type:
            WriteGlobalLine(L"Changed: ", alert);
            OnStateChanged(static_cast<const lt::state_changed_alert*>(alert));
            break;
        case lt::torrent_finished_alert::alert_type:
            WriteGlobalLine(L"Finished: ", alert);
            OnTorrentFinished(static_cast<const lt::torrent_finished_alert*>(alert));
            break;
        case lt::session_stats_alert::alert_type: {
            // Asked for every second: no line, only the totals.
            const auto counters = static_cast<const lt::session_stats_alert*>(alert)->counters();
            // The counters are a view into the alert, so they are read here and not kept.
            const auto totals = SessionTotalsFromCounters(counters);
            m_manager.OnSessionStats(totals.first, totals.second);
            // The status bar's DHT count, with the rest of the session's snapshot.
            static const int dhtNodes = lt::find_metric_idx("dht.dht_nodes");
            // The metric's index is looked up by name once and then reused. It is -1 if the
            // library has no metric of that name, so both ends of the range are checked before
            // indexing.
            if (dhtNodes >= 0 && dhtNodes < static_cast<int>(counters.size()))
                m_manager.GetStatusSnapshot().SetDhtNodes(static_cast<int>(counters[dhtNodes]));
            break;
        }
        // add_torrent_alert ends up here too: its answer has already been handed over, and only
        // its message is left to log.
        default:
            WriteGlobalLine(L"Alert: ", alert);
            break;
        }
    } catch (const std::exception& e) {
        // One failing handler never stops the next alert.
        m_manager.GetLog().Write((L"Alert handler failed (" + Widen(alert->what()) + L"): " + Widen(e.what())).c_str());
    } catch (...) {
        m_manager.GetLog().Write((L"Alert handler failed (" + Widen(alert->what()) + L")").c_str());
    }
}

void CAlertDispatcher::ReadTrackers(const lt::torrent_alert* alert)
{
    // Read after the batch, once per torrent however many alerts it had.
    m_staleTrackers.emplace(HashOf(alert), alert->handle);
}

void CAlertDispatcher::ReadStaleTrackers()
{
    // Each read is a round trip to the network thread, made here and not by
    // the windows; a thousand torrents announcing at once are read over
    // several batches, so the alerts after them are not held up.
    const ULONGLONG now = ::GetTickCount64();
    // m_lastTrackerReadMs starts at 0, so the first read has no delay once the system has been up
    // for a second. Later rounds start at least 1000 ms apart.
    if (m_staleTrackers.empty() || now - m_lastTrackerReadMs < 1000)
        return;
    m_lastTrackerReadMs = now;
    const ULONGLONG end = now + kTrackerReadBudgetMs;
    // The time is checked before each read, not during it. With now at 5000 the last read may
    // start at 5050 and finish later, so the budget limits new reads and not the total time.
    while (!m_staleTrackers.empty() && ::GetTickCount64() <= end) {
        const auto it = m_staleTrackers.begin();
        const lt::sha1_hash hash = it->first;
        const lt::torrent_handle handle = it->second;
        // Hash and handle are copied first because erasing destroys the entry. Erasing before the
        // read means a torrent whose read throws is dropped and not tried again in every round.
        m_staleTrackers.erase(it);
        try {
            m_manager.GetStatusSnapshot().SetTrackers(hash, handle.trackers());
        } catch (const std::exception& e) {
            m_manager.GetLog().Write((L"Trackers of a removed torrent: " + Widen(e.what())).c_str());
        }
    }
}

void CAlertDispatcher::OnStateUpdate(const lt::state_update_alert* alert)
{
    CJobStatusSnapshot& snapshot = m_manager.GetStatusSnapshot();
    snapshot.Update(alert->status);
    // What a torrent_status does not hold, read once per new job.
    for (const lt::torrent_handle& handle : snapshot.TakeHandlesNeedingExtras()) {
        // The guard is inside the loop, so a torrent removed in the meantime costs only its own
        // extras and the other new jobs still get theirs.
        try {
            TJobStatusExtras extras;
            extras.trackers = handle.trackers();
            // Counts the files whose priority is above dont_download: priorities 4, 0 and 7 give
            // wantedFiles 2.
            for (lt::download_priority_t priority : handle.get_file_priorities())
                extras.wantedFiles += priority > lt::dont_download ? 1 : 0;
            extras.uploadLimit = handle.upload_limit();
            extras.downloadLimit = handle.download_limit();
            snapshot.SetExtras(TorrentHash(handle.info_hashes()), extras);
        } catch (const std::exception& e) {
            m_manager.GetLog().Write((L"State update: a removed torrent's trackers: " + Widen(e.what())).c_str());
        }
    }
    // Null until DispatchPendingAlerts has run once, as when DispatchAlert is called directly. The
    // torrent statuses are stored by then, and only the session part is left out.
    if (!m_session)
        return;
    TSessionSnapshot session;
    session.listening = m_session->is_listening();
    session.listenPort = m_session->listen_port();
    session.paused = m_session->is_paused();
    // Fetched once as a copy, so both limits come from the same set of settings.
    const lt::settings_pack settings = m_session->get_settings();
    session.downloadLimit = settings.get_int(lt::settings_pack::download_rate_limit);
    session.uploadLimit = settings.get_int(lt::settings_pack::upload_rate_limit);
    snapshot.SetSession(session);
}

void CAlertDispatcher::OnSaveResumeData(const lt::save_resume_data_alert* alert)
{
    // Looked up once for all three calls, since HashOf takes the job lock and may ask the session.
    const lt::sha1_hash hash = HashOf(alert);
    m_manager.GetStatusSnapshot().SetResumeDataCurrent(hash);
    m_manager.WriteFastResume(hash, alert->params);
    m_manager.OnResumeDataAnswered(hash, alert->timestamp()); // after the hand-over: the exit flushes it
}

void CAlertDispatcher::OnTrackerReply(const lt::tracker_reply_alert* alert)
{
    WriteJobLine(alert, L"Received response from the tracker successfully", true,
                 [](TJob& job) {
                     job.SetTrackerReplied(true);
                     job.OnTrackerReply(::GetTickCount64());
                 });
}

void CAlertDispatcher::OnStateChanged(const lt::state_changed_alert* alert)
{
    m_tooltipStale = true; // once after the batch
    const int state = static_cast<int>(alert->state);
    // The number is passed on even when StateChangeWord has no word for it; the log line is then
    // just the time.
    WriteJobLine(alert, StateChangeWord(state), true, [state](TJob& job) { job.OnStateChanged(state); });
}

void CAlertDispatcher::OnTorrentFinished(const lt::torrent_finished_alert* alert)
{
    // Zero means there is nothing to send: either the torrent has no job, or its job was already
    // complete when added.
    unsigned id = 0;
    // A start with a thousand complete torrents brings a thousand of these:
    // the user-interface thread would ignore each of them.
    OnJob(alert->handle, [&id](TJob& job) { id = job.completedWhenAdded ? 0 : job.id; });
    if (id) {
        // Outside a batch, WriteJobLine has already appended its lines to the file, so there is
        // nothing to flush.
        if (m_batching)
            FlushLines(); // the finished handling finds every earlier line in the files
        m_manager.SendTorrentFinished(id); // the lock is released: the user-interface thread may take it
    }
}
