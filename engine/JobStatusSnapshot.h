#pragma once
// The last status of every job and of the session, so that the windows read
// them without a round trip to libtorrent's network thread. The alert-pump
// thread writes what the one state_update_alert a second and the tracker
// alerts bring; the user-interface thread adds an entry when it inserts a job
// and drops it when it erases one. Any thread reads copies. Its own small
// lock, never the job lock; nothing here calls into libtorrent.
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <windows.h>

#include <libtorrent/announce_entry.hpp>
#include <libtorrent/sha1_hash.hpp>
#include <libtorrent/torrent_status.hpp>

// The fields the snapshot's statuses carry besides the plain ones.
constexpr lt::status_flags_t kSnapshotStatusFlags =
    lt::torrent_handle::query_name | lt::torrent_handle::query_save_path | lt::torrent_handle::query_torrent_file;

// What a torrent_status does not hold, read on the alert-pump thread once per
// new job; the trackers again whenever tracker alerts arrive.
struct TJobStatusExtras {
    std::vector<lt::announce_entry> trackers;
    // Files with a priority above "don't download".
    int wantedFiles = 0;
    // The torrent's own limits as the library reports them (0 or -1: none);
    // we set every one ourselves, so they are kept when set.
    int uploadLimit = -1;
    int downloadLimit = -1;
};

struct TJobStatusEntry {
    lt::torrent_status status;
    TJobStatusExtras extras;
    bool extrasKnown = false;
    bool extrasAsked = false;
    // Changes (never back to an earlier value, never 0) whenever a value a
    // row shows may have changed: the main window skips the others.
    uint64_t version = 0;
    // The library answered a resume-data request (saved, or nothing to save)
    // and no status since says it needs saving: the ten-second round skips
    // it. A status that sets need_save_resume comes with the next state
    // update, since the library marks the torrent updated when it sets it.
    bool resumeDataCurrent = false;
    // When `status` was taken (the snapshot's clock), and the seeding time
    // the last answered resume-data request held: an idle seed gets no
    // status updates, so its seeding time is counted on from the last one.
    uint64_t statusTakenMs = 0;
    int64_t savedSeedingSeconds = 0;
};

struct TSessionSnapshot {
    bool known = false;
    bool listening = false;
    int listenPort = 0;
    bool paused = false;
    int downloadLimit = 0; // the library's values: 0 unlimited
    int uploadLimit = 0;
    int dhtNodes = 0; // from the session statistics
};

class CJobStatusSnapshot {
public:
    // `now`: milliseconds of a steady clock (tests pass their own).
    explicit CJobStatusSnapshot(std::function<uint64_t()> now = [] { return ::GetTickCount64(); })
        : m_now(std::move(now))
    {
    }

    // User-interface thread, when a job is inserted: its first status.
    void Add(unsigned id, const lt::sha1_hash& hash, const TJobStatusEntry& entry);
    // User-interface thread, when a job is erased.
    void Erase(unsigned id);
    void Clear();

    // Alert-pump thread: a status of the state update. False (and nothing
    // stored) for a torrent with no job.
    bool Update(const lt::torrent_status& status);
    // The statuses of one state update under one taking of the lock: the
    // user-interface thread waits once for thousands, not behind each of
    // them (a contended lock hands itself back to the thread that keeps
    // taking it). The number stored.
    size_t Update(const std::vector<lt::torrent_status>& statuses);
    // The handles of the entries whose extras were never asked for; each is
    // handed out once.
    std::vector<lt::torrent_handle> TakeHandlesNeedingExtras();
    bool SetExtras(const lt::sha1_hash& hash, const TJobStatusExtras& extras);
    bool SetTrackers(const lt::sha1_hash& hash, std::vector<lt::announce_entry> trackers);
    // Keeps the DHT node count, which arrives with the statistics.
    void SetSession(const TSessionSnapshot& session);
    void SetDhtNodes(int nodes);
    // What the user-interface thread changed itself, seen before the next update.
    void SetLimits(unsigned id, int upload, int download);
    void SetPaused(unsigned id, bool paused);
    void SetSessionPaused(bool paused);
    void SetSessionLimit(bool download, int limit);
    // Alert-pump thread: the library answered a resume-data request of the
    // torrent (its data was written, or it had nothing new).
    void SetResumeDataCurrent(const lt::sha1_hash& hash);

    // Any thread: copies. False when the job has no entry.
    bool Get(unsigned id, TJobStatusEntry& entry) const;
    bool GetStatus(unsigned id, lt::torrent_status& status) const;
    // What a row shows, under one taking of the lock: the stored status's
    // row values (CopyRowValues: the rest of `status` is left as it was), the
    // torrent's own limits and the session's pause.
    bool GetRowValues(unsigned id, lt::torrent_status& status, int& uploadLimit, int& downloadLimit,
                      bool& sessionPaused) const;
    // Payload was downloaded or uploaded in this session (the status's totals).
    bool PayloadMoved(unsigned id) const;
    // The raw (UTF-8) name of the job of `hash`; empty when none.
    std::string GetName(const lt::sha1_hash& hash) const;
    std::vector<lt::torrent_status> GetAllStatuses() const;
    // Calls visit for every job's status under the snapshot's lock: visit
    // only reads (it must not call the snapshot, the job manager or libtorrent).
    void ForEachStatus(const std::function<void(const lt::torrent_status&)>& visit) const;
    // The entry's version (TJobStatusEntry::version); 0 when the job has none.
    uint64_t GetVersion(unsigned id) const;
    // The versions of `ids` in their order and the session's pause, under one
    // taking of the lock (the main window reads thousands each second while
    // the alert-pump thread stores statuses).
    std::vector<uint64_t> GetVersions(const std::vector<unsigned>& ids, bool& sessionPaused) const;
    // The newest version any entry was given (every change of an entry's
    // version changes it too).
    uint64_t GetLastVersion() const;
    // Whether the ten-second round asks the job for resume data: true unless
    // its entry's resume data is current.
    bool NeedsResumeData(unsigned id) const;
    // The job's seeding time now: its status's, plus the time since that
    // status while it seeds unpaused in a running session.
    int64_t SeedingSeconds(unsigned id) const;
    // The seeding time grew by at least `seconds` since the last answered
    // resume-data request (which the library does not ask for by itself).
    bool SeedingTimeUnsaved(unsigned id, int64_t seconds) const;
    // The payload rates summed over every job, read in place; paused torrents
    // (or all, with the session paused) count 0.
    void SumPayloadRates(bool sessionPaused, int64_t& download, int64_t& upload) const;
    TSessionSnapshot GetSession() const;
    size_t Size() const;

private:
    mutable std::mutex m_lock;
    std::map<unsigned, TJobStatusEntry> m_entries;
    std::map<lt::sha1_hash, unsigned> m_ids;
    std::map<unsigned, lt::sha1_hash> m_hashes; // the hash each entry was added with
    // Every entry's version by id, sorted: ten thousand read each second in
    // one pass over a small array, not over the entries' large nodes.
    std::vector<std::pair<unsigned, uint64_t>> m_versions;
    size_t m_wantingExtras = 0;                 // entries whose extras were never handed out
    TSessionSnapshot m_session;
    std::function<uint64_t()> m_now;

    bool UpdateLocked(const lt::torrent_status& status);
    // The entry gets the next version, also in m_versions.
    void NewVersionLocked(unsigned id, TJobStatusEntry& entry);
    int64_t SeedingSecondsLocked(const TJobStatusEntry& entry) const;
    // Before a pause changes: the seeding time so far goes into the status.
    void CountSeedingTimeLocked(TJobStatusEntry& entry) const;
    uint64_t m_lastVersion = 0;
};

// Whether two statuses differ in a value that a row of the main window shows.
bool RowValuesDiffer(const lt::torrent_status& a, const lt::torrent_status& b);
// Those values alone, into a status kept for the next row: its strings keep
// their buffers, and nothing else of the status (pieces, trackers, errors) is
// copied ten thousand times when every row changes.
void CopyRowValues(const lt::torrent_status& from, lt::torrent_status& to);
