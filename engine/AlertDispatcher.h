#pragma once
// Pops libtorrent's alerts on the alert-pump thread and hands each to its
// handler: a line in the text log, a line in the job's own log, and what
// else the alert asks for (resume data to disk, the tracker flag, the
// finished message, the status snapshot). Each alert is handled inside one
// guard: a failing handler is a line in the text log and the next alert is
// handled. Alert-pump thread only; no alert pointer is kept past the pop.
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <libtorrent/fwd.hpp>
#include <libtorrent/sha1_hash.hpp>
#include <libtorrent/torrent_handle.hpp>
#include <windows.h>

#include "core/LogFileBatch.h"
#include "engine/PeerAlertText.h"

class CJobManager;
class TJob;

class CAlertDispatcher {
public:
    explicit CAlertDispatcher(CJobManager& manager) : m_manager(manager) {}

    // Waits up to one second for alerts, then dispatches all that are queued;
    // their log-file lines are appended once the batch is done. Gives the
    // number of alerts.
    size_t DispatchPendingAlerts(lt::session& session);
    void DispatchAlert(const lt::alert* alert);

private:
    // The alert's message in the text log, after `prefix`.
    void WriteGlobalLine(const wchar_t* prefix, const lt::alert* alert);
    // "[hh:mm:ss] <text>" for the job of the alert's torrent, when there is
    // one; `then` runs on that job under the same hold of the job lock.
    // Runs `then` on the job of `hash` under the job lock; nothing when none has it.
    void OnJob(const lt::sha1_hash& hash, const std::function<void(TJob&)>& then);
    void OnJob(const lt::torrent_handle& handle, const std::function<void(TJob&)>& then);
    // The hash of the alert's torrent: its job's, else asked of the session.
    lt::sha1_hash HashOf(const lt::torrent_alert* alert);
    void WriteJobLine(const lt::torrent_alert* alert, std::wstring_view text, bool addToReport,
                      const std::function<void(TJob&)>& then = nullptr);
    // The job of a handle, or none; under the job lock.
    TJob* JobOf(const lt::torrent_handle& handle);
    // The alert's torrent name as the job's log file name takes it.
    const std::wstring& NameOf(const lt::torrent_alert* alert);
    // "<what> ( piece: P block: B )", the job line of a block alert.
    std::wstring_view BlockLine(const wchar_t* what, lt::piece_index_t piece, int block);

    // The session's answers to the adds made without waiting, to the
    // user-interface thread, which creates their jobs.
    void HandOverAddedTorrents(const std::vector<lt::alert*>& alerts);
    // Appends the log-file lines held so far.
    void FlushLines();
    void FlushJobLines();
    const std::wstring& TimeOfDay();

    void OnSaveResumeData(const lt::save_resume_data_alert* alert);
    void OnTrackerReply(const lt::tracker_reply_alert* alert);
    void OnStateChanged(const lt::state_changed_alert* alert);
    void OnTorrentFinished(const lt::torrent_finished_alert* alert);
    // The statuses of the torrents that changed into the snapshot, the
    // extras of new jobs, the session's facts.
    void OnStateUpdate(const lt::state_update_alert* alert);
    // The alert's torrent's tracker list into the snapshot, after the batch.
    void ReadTrackers(const lt::torrent_alert* alert);
    // The tracker lists asked for: once a second at most, for at most
    // kTrackerReadBudgetMs; the rest a second later.
    void ReadStaleTrackers();
    static constexpr ULONGLONG kTrackerReadBudgetMs = 50;
    ULONGLONG m_lastTrackerReadMs = 0;

    CJobManager& m_manager;
    lt::session* m_session = nullptr; // the last one DispatchPendingAlerts served
    bool m_batching = false;
    CLogFileBatch m_jobLines;
    std::map<lt::sha1_hash, lt::torrent_handle> m_staleTrackers;
    bool m_tooltipStale = false;
    long long m_clockSecond = -1;
    std::wstring m_clockText;
    CPeerAlertText m_peerTexts;
    std::wstring m_blockLine;
    bool m_nameKnown = false;
    std::string m_rawName;
    std::wstring m_name;
};

// "none", "completed", "started", "stopped", "paused"; empty for others.
const wchar_t* AnnounceEventWord(int event);
// The job log's state words: "Checking (q)" ... "Checking (r)".
const wchar_t* StateChangeWord(int state);
