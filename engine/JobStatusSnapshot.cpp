/*
 * Holds the last known libtorrent status of each job under one mutex, so readers get their answers
 * without asking the session. Statuses arrive by info-hash, which m_ids turns into a job id;
 * m_hashes is the way back, needed when a job goes or changes its hash. A change to what a row
 * shows gives the job a new number from one growing counter, and readers compare these numbers to
 * find the rows to refresh. Seeding time is counted on between statuses from the moment the last
 * one was taken. Methods ending in Locked expect the caller to hold m_lock, which is not
 * recursive.
 */
#include "engine/JobStatusSnapshot.h"

#include <algorithm>

#include "core/InfoHash.h"
#include "engine/MapLookup.h"

namespace {

// Calls f(a's field, b's field) for every value a row of the main window shows.
template <class A, class B, class F>
void ForEachRowValue(A& a, B& b, F&& f)
{
    // One list serves both comparing and copying. A field left out here neither gives a row a new
    // version nor reaches the caller of GetRowValues.
    f(a.name, b.name);
    f(a.save_path, b.save_path);
    f(a.flags, b.flags);
    f(a.state, b.state);
    f(a.is_finished, b.is_finished);
    f(a.progress, b.progress);
    f(a.total_done, b.total_done);
    f(a.total_wanted, b.total_wanted);
    f(a.all_time_upload, b.all_time_upload);
    f(a.all_time_download, b.all_time_download);
    f(a.download_payload_rate, b.download_payload_rate);
    f(a.upload_payload_rate, b.upload_payload_rate);
    f(a.num_seeds, b.num_seeds);
    f(a.num_peers, b.num_peers);
    f(a.num_complete, b.num_complete);
    f(a.num_incomplete, b.num_incomplete);
    f(a.list_seeds, b.list_seeds);
    f(a.list_peers, b.list_peers);
}

} // namespace

bool RowValuesDiffer(const lt::torrent_status& a, const lt::torrent_status& b)
{
    bool differ = false;
    ForEachRowValue(a, b, [&differ](const auto& x, const auto& y) { differ = differ || x != y; });
    return differ;
}

void CopyRowValues(const lt::torrent_status& from, lt::torrent_status& to)
{
    // Fields outside the list keep what `to` held before.
    ForEachRowValue(from, to, [](const auto& x, auto& y) { y = x; });
}

namespace {

// Its extras are still to be handed out for reading.
bool WantsExtras(const TJobStatusEntry& entry)
{
    return !entry.extrasKnown && !entry.extrasAsked;
}

} // namespace

// Adds a job or replaces the entry under the same id, keeping both hash maps and the count of
// entries that want extras in step.
void CJobStatusSnapshot::Add(unsigned id, const lt::sha1_hash& hash, const TJobStatusEntry& entry)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // The replaced entry leaves the count before it is overwritten; otherwise it would be counted
    // twice.
    auto replaced = m_entries.find(id);
    if (replaced != m_entries.end() && WantsExtras(replaced->second))
        --m_wantingExtras;
    TJobStatusEntry& stored = m_entries[id];
    stored = entry;
    if (WantsExtras(stored))
        ++m_wantingExtras;
    // Only after the copy above, which overwrote the version with the caller's.
    NewVersionLocked(id, stored);
    stored.statusTakenMs = m_now();
    // The seeding time the entry comes with counts as already saved.
    stored.savedSeedingSeconds = static_cast<int64_t>(entry.status.seeding_duration.count());
    auto earlier = m_hashes.find(id);
    // The id had another hash before: the old hash must no longer lead here, unless another job
    // has taken it over meanwhile.
    if (earlier != m_hashes.end() && earlier->second != hash) {
        auto byHash = m_ids.find(earlier->second);
        if (byHash != m_ids.end() && byHash->second == id)
            m_ids.erase(byHash);
    }
    m_ids[hash] = id;
    m_hashes[id] = hash;
}

void CJobStatusSnapshot::Erase(unsigned id)
{
    std::lock_guard<std::mutex> guard(m_lock);
    auto entry = m_entries.find(id);
    if (entry != m_entries.end()) {
        if (WantsExtras(entry->second))
            --m_wantingExtras;
        m_entries.erase(entry);
    }
    // The pair with version 0 sorts before any other pair of the same id, so the search stops
    // exactly at the id's place if it has one.
    const auto version = std::lower_bound(m_versions.begin(), m_versions.end(), std::make_pair(id, uint64_t{0}));
    if (version != m_versions.end() && version->first == id)
        m_versions.erase(version);
    auto hash = m_hashes.find(id);
    if (hash == m_hashes.end())
        return;
    // The hash may belong to a newer job by now: only this one's goes.
    auto byHash = m_ids.find(hash->second);
    if (byHash != m_ids.end() && byHash->second == id)
        m_ids.erase(byHash);
    m_hashes.erase(hash);
}

// The version counter is left alone, so a job added afterwards never gets a number a reader has
// already seen. The session values stay too.
void CJobStatusSnapshot::Clear()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_entries.clear();
    m_ids.clear();
    m_hashes.clear();
    m_versions.clear();
    m_wantingExtras = 0;
}

bool CJobStatusSnapshot::Update(const lt::torrent_status& status)
{
    std::lock_guard<std::mutex> guard(m_lock);
    return UpdateLocked(status);
}

// The whole batch is stored under one lock, so no reader sees half of it. Returns how many
// statuses belonged to a known job.
size_t CJobStatusSnapshot::Update(const std::vector<lt::torrent_status>& statuses)
{
    size_t stored = 0;
    std::lock_guard<std::mutex> guard(m_lock);
    for (const lt::torrent_status& status : statuses)
        stored += UpdateLocked(status) ? 1 : 0;
    return stored;
}

bool CJobStatusSnapshot::UpdateLocked(const lt::torrent_status& status)
{
    // A status whose hash has no job is dropped: it may come from a torrent already erased, and
    // must not create an entry.
    const lt::sha1_hash hash = TorrentHash(status.info_hashes);
    auto id = m_ids.find(hash);
    if (id == m_ids.end())
        return false;
    TJobStatusEntry& entry = m_entries[id->second];
    // Must come before the new status is stored, while the old values are still there to compare.
    // An unchanged row keeps its version.
    if (RowValuesDiffer(entry.status, status))
        NewVersionLocked(id->second, entry);
    // Only ever cleared here: a status without the flag does not prove that the data was saved.
    // SetResumeDataCurrent sets it again.
    if (status.need_save_resume)
        entry.resumeDataCurrent = false;
    // The first status of a loaded torrent carries its stored seeding time.
    if (entry.status.seeding_duration.count() == 0 && entry.savedSeedingSeconds == 0)
        entry.savedSeedingSeconds = static_cast<int64_t>(status.seeding_duration.count());
    entry.status = status;
    // The counted seeding time starts from this moment again, since the new status brings its own
    // duration.
    entry.statusTakenMs = m_now();
    return true;
}

// Gives the entry the next number and records it in m_versions, a vector of id and version pairs
// sorted by id.
void CJobStatusSnapshot::NewVersionLocked(unsigned id, TJobStatusEntry& entry)
{
    entry.version = ++m_lastVersion;
    // Jobs are added in the order of their ids: mostly the last place.
    auto it = m_versions.end();
    // With ids 1, 2, 5 stored, 7 goes straight to the end; 5 is found by search and updated, 3 is
    // inserted before 5.
    if (m_versions.empty() || m_versions.back().first >= id)
        it = std::lower_bound(m_versions.begin(), m_versions.end(), std::make_pair(id, uint64_t{0}));
    if (it != m_versions.end() && it->first == id)
        it->second = entry.version;
    else
        m_versions.insert(it, {id, entry.version});
}

void CJobStatusSnapshot::SetResumeDataCurrent(const lt::sha1_hash& hash)
{
    std::lock_guard<std::mutex> guard(m_lock);
    auto id = m_ids.find(hash);
    if (id != m_ids.end()) {
        TJobStatusEntry& entry = m_entries[id->second];
        entry.resumeDataCurrent = true;
        // The time counted up to now becomes the mark from which SeedingTimeUnsaved measures.
        entry.savedSeedingSeconds = SeedingSecondsLocked(entry);
    }
}

// The duration of the last status plus the whole seconds since, if the torrent is seeding and
// neither it nor the session is paused. With 100 s taken at 10000 ms, a call at 13500 ms gives
// 103.
int64_t CJobStatusSnapshot::SeedingSecondsLocked(const TJobStatusEntry& entry) const
{
    int64_t seconds = static_cast<int64_t>(entry.status.seeding_duration.count());
    const bool seeding = entry.status.is_seeding && !(entry.status.flags & lt::torrent_flags::paused) &&
                         !m_session.paused;
    const uint64_t now = m_now();
    // The times are unsigned: without this test a clock reading before statusTakenMs would wrap to
    // a huge difference.
    if (seeding && now > entry.statusTakenMs)
        seconds += static_cast<int64_t>((now - entry.statusTakenMs) / 1000);
    return seconds;
}

// Moves the seconds counted so far into the stored duration and restarts the count. Call it before
// changing a pause flag, as the count depends on the flags in force during that time.
void CJobStatusSnapshot::CountSeedingTimeLocked(TJobStatusEntry& entry) const
{
    entry.status.seeding_duration = std::chrono::seconds(SeedingSecondsLocked(entry));
    entry.statusTakenMs = m_now();
}

int64_t CJobStatusSnapshot::SeedingSeconds(unsigned id) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_entries.find(id);
    return it == m_entries.end() ? 0 : SeedingSecondsLocked(it->second);
}

bool CJobStatusSnapshot::SeedingTimeUnsaved(unsigned id, int64_t seconds) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_entries.find(id);
    // With 100 s saved and 160 s counted, a threshold of 60 is reached. An unknown job has nothing
    // unsaved.
    return it != m_entries.end() && SeedingSecondsLocked(it->second) - it->second.savedSeedingSeconds >= seconds;
}

uint64_t CJobStatusSnapshot::GetLastVersion() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_lastVersion;
}

bool CJobStatusSnapshot::PayloadMoved(unsigned id) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_entries.find(id);
    return it != m_entries.end() &&
           (it->second.status.total_payload_download > 0 || it->second.status.total_payload_upload > 0);
}

bool CJobStatusSnapshot::NeedsResumeData(unsigned id) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_entries.find(id);
    // An unknown job counts as needing it, so nothing is skipped for want of an entry.
    return it == m_entries.end() || !it->second.resumeDataCurrent;
}

// Hands out each torrent whose extras are neither known nor asked for, and marks it as asked, so
// the next call does not return it again.
std::vector<lt::torrent_handle> CJobStatusSnapshot::TakeHandlesNeedingExtras()
{
    std::lock_guard<std::mutex> guard(m_lock);
    std::vector<lt::torrent_handle> handles;
    if (m_wantingExtras == 0)
        return handles; // asked every second: no walk over every entry
    // Zero is right already here, as the walk below marks every entry that was counted.
    m_wantingExtras = 0;
    for (auto& [id, entry] : m_entries) {
        if (entry.extrasKnown || entry.extrasAsked)
            continue;
        entry.extrasAsked = true;
        handles.push_back(entry.status.handle);
    }
    return handles;
}

bool CJobStatusSnapshot::SetExtras(const lt::sha1_hash& hash, const TJobStatusExtras& extras)
{
    std::lock_guard<std::mutex> guard(m_lock);
    auto id = m_ids.find(hash);
    if (id == m_ids.end())
        return false;
    TJobStatusEntry& entry = m_entries[id->second];
    // Extras can arrive for an entry that was never asked, which is then still counted. This must
    // be tested before extrasKnown is set.
    if (WantsExtras(entry))
        --m_wantingExtras;
    entry.extras = extras;
    entry.extrasKnown = true;
    NewVersionLocked(id->second, entry);
    return true;
}

bool CJobStatusSnapshot::SetTrackers(const lt::sha1_hash& hash, std::vector<lt::announce_entry> trackers)
{
    std::lock_guard<std::mutex> guard(m_lock);
    auto id = m_ids.find(hash);
    if (id == m_ids.end())
        return false;
    // Trackers are not among the row values, so the version stays. extrasKnown stays too: the
    // other extras may still be missing.
    m_entries[id->second].extras.trackers = std::move(trackers);
    return true;
}

void CJobStatusSnapshot::SetSession(const TSessionSnapshot& session)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // The node count has its own setter, SetDhtNodes, so it is carried over and not overwritten by
    // the caller's value.
    const int dhtNodes = m_session.dhtNodes;
    m_session = session;
    m_session.known = true;
    m_session.dhtNodes = dhtNodes;
}

void CJobStatusSnapshot::SetDhtNodes(int nodes)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_session.dhtNodes = nodes;
}

void CJobStatusSnapshot::SetLimits(unsigned id, int upload, int download)
{
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_entries.find(id);
    if (it == m_entries.end())
        return;
    it->second.extras.uploadLimit = upload;
    it->second.extras.downloadLimit = download;
    // Limits lie outside the status that UpdateLocked compares, so the new version has to be given
    // here.
    NewVersionLocked(id, it->second);
}

// Shows a pause or resume at once, without waiting for the next status from the session.
void CJobStatusSnapshot::SetPaused(unsigned id, bool paused)
{
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_entries.find(id);
    if (it == m_entries.end())
        return;
    // Before the flags change: seconds seeded until now would be lost on a pause, and paused
    // seconds would be added on a resume.
    CountSeedingTimeLocked(it->second);
    lt::torrent_status& status = it->second.status;
    // auto_managed goes when pausing, because libtorrent may resume an auto-managed torrent by
    // itself; resuming hands the torrent back to its queue.
    if (paused)
        status.flags = (status.flags | lt::torrent_flags::paused) & ~lt::torrent_flags::auto_managed;
    else
        status.flags = (status.flags | lt::torrent_flags::auto_managed) & ~lt::torrent_flags::paused;
    NewVersionLocked(id, it->second);
}

void CJobStatusSnapshot::SetSessionPaused(bool paused)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // Every entry is counted up before the session flag flips, for the same reason as in
    // SetPaused. No versions change: GetVersions and GetRowValues report the session's pause
    // separately.
    for (auto& [id, entry] : m_entries)
        CountSeedingTimeLocked(entry);
    m_session.paused = paused;
}

void CJobStatusSnapshot::SetSessionLimit(bool download, int limit)
{
    std::lock_guard<std::mutex> guard(m_lock);
    (download ? m_session.downloadLimit : m_session.uploadLimit) = limit;
}

bool CJobStatusSnapshot::Get(unsigned id, TJobStatusEntry& entry) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_entries.find(id);
    if (it == m_entries.end())
        return false;
    // A full copy as stored, with the seeding time of the last status; GetStatus counts it up to
    // now.
    entry = it->second;
    return true;
}

bool CJobStatusSnapshot::GetRowValues(unsigned id, lt::torrent_status& status, int& uploadLimit, int& downloadLimit,
                                       bool& sessionPaused) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_entries.find(id);
    if (it == m_entries.end())
        return false;
    // Only the row's fields are copied, which spares the rest of a large status; a reused `status`
    // keeps its other fields.
    CopyRowValues(it->second.status, status);
    uploadLimit = it->second.extras.uploadLimit;
    downloadLimit = it->second.extras.downloadLimit;
    sessionPaused = m_session.paused;
    return true;
}

bool CJobStatusSnapshot::GetStatus(unsigned id, lt::torrent_status& status) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_entries.find(id);
    if (it == m_entries.end())
        return false;
    status = it->second.status;
    status.seeding_duration = std::chrono::seconds(SeedingSecondsLocked(it->second));
    return true;
}

// Empty both for an unknown hash and for a torrent that has no name yet.
std::string CJobStatusSnapshot::GetName(const lt::sha1_hash& hash) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    auto id = m_ids.find(hash);
    if (id == m_ids.end())
        return std::string();
    auto it = m_entries.find(id->second);
    return it == m_entries.end() ? std::string() : it->second.status.name;
}

std::vector<lt::torrent_status> CJobStatusSnapshot::GetAllStatuses() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    std::vector<lt::torrent_status> statuses;
    statuses.reserve(m_entries.size());
    for (const auto& [id, entry] : m_entries)
        statuses.push_back(entry.status);
    return statuses;
}

// Visits each status in place under the lock. `visit` must not call back into the snapshot, which
// would lock the mutex twice, and should be quick, as every other caller waits.
void CJobStatusSnapshot::ForEachStatus(const std::function<void(const lt::torrent_status&)>& visit) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    for (const auto& [id, entry] : m_entries)
        visit(entry.status);
}

uint64_t CJobStatusSnapshot::GetVersion(unsigned id) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    const auto it = std::lower_bound(m_versions.begin(), m_versions.end(), std::make_pair(id, uint64_t{0}));
    // 0 stands for an id without an entry.
    return it != m_versions.end() && it->first == id ? it->second : 0;
}

std::vector<uint64_t> CJobStatusSnapshot::GetVersions(const std::vector<unsigned>& ids, bool& sessionPaused) const
{
    // Ids that are not found keep 0. The vector is allocated before the lock is taken, to hold it
    // for less time.
    std::vector<uint64_t> versions(ids.size(), 0);
    std::lock_guard<std::mutex> guard(m_lock);
    LookUpInMap(m_versions, ids, [&versions](size_t i, uint64_t version) { versions[i] = version; });
    // Read under the same lock, so the flag and the versions belong to the same moment.
    sessionPaused = m_session.paused;
    return versions;
}

// Adds up the rates of the torrents that are not paused. The session's pause comes from the
// caller, not from m_session, and makes both sums 0 without taking the lock.
void CJobStatusSnapshot::SumPayloadRates(bool sessionPaused, int64_t& download, int64_t& upload) const
{
    download = upload = 0;
    if (sessionPaused)
        return;
    std::lock_guard<std::mutex> guard(m_lock);
    for (const auto& [id, entry] : m_entries) {
        if (entry.status.flags & lt::torrent_flags::paused)
            continue;
        download += entry.status.download_payload_rate;
        upload += entry.status.upload_payload_rate;
    }
}

TSessionSnapshot CJobStatusSnapshot::GetSession() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_session;
}

size_t CJobStatusSnapshot::Size() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_entries.size();
}
