/*
 * Turns the job manager's data into ready-made texts and numbers for display, and passes commands
 * on jobs back to the manager. Reads join two sources: the job map for what a job itself holds,
 * and the status snapshot for the last status the alert-pump thread stored, so a row can be filled
 * without a round trip to the session. The manager is looked up without ever being created; when
 * it or the job is gone, reads give false, zero or empty results and commands do nothing. Version
 * numbers tell a caller whether a row or the whole list may look different, before it fetches the
 * texts again. The job map is read here without the job lock, so these calls belong on the
 * user-interface thread.
 */
#include "engine/JobManagerJobSource.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include <libtorrent/announce_entry.hpp>
#include <libtorrent/session.hpp>
#include <libtorrent/torrent_info.hpp>

#include "core/Format.h"
#include "core/PlaceToIncomingFolder.h"
#include "core/LanguageManager.h"
#include "core/PlaceholderFormat.h"
#include "core/InfoHash.h"
#include "engine/JobManager.h"
#include "engine/JobStatusSnapshot.h"
#include "engine/JobTexts.h"
#include "engine/MapLookup.h"
#include "platform/StringConv.h"
#include "resources/resource.h"

namespace {

std::wstring YesNo(bool value)
{
    return TranslateString(value ? IDS_YES : IDS_NO);
}

std::wstring Duration(int64_t seconds)
{
    // A negative time would wrap in the unsigned cast below: -1 would be shown as 4294967295
    // seconds.
    if (seconds < 0)
        seconds = 0;
    return FormatDuration(static_cast<uint32_t>(seconds), TranslateString(IDS_DAYS), TranslateString(IDS_HOURS));
}

std::wstring Ansi(const std::string& text)
{
    std::wstring out;
    platform::MultiByteToWide(CP_ACP, text, out);
    return out;
}

// The job and its last status; null when either is gone.
TJob* FindJobWithStatus(unsigned id, TJobStatusEntry& entry)
{
    CJobManager* manager = PeekJobManager();
    TJob* job = manager ? FindJob(id) : nullptr;
    return job && manager->GetStatusSnapshot().Get(id, entry) ? job : nullptr;
}

} // namespace

// The order is returned by value, so the caller's list stays whole while jobs come and go. An id
// in it may name a job that has since been removed.
std::vector<unsigned> CJobManagerJobSource::GetJobOrder()
{
    CJobManager* manager = PeekJobManager();
    return manager ? manager->GetJobOrder() : std::vector<unsigned>();
}

bool CJobManagerJobSource::HasJob(unsigned id)
{
    return PeekJobManager() && FindJob(id) != nullptr;
}

// Nothing is written to facts until both the job and its snapshot entry were found, so a false
// result leaves the caller's values as they were.
bool CJobManagerJobSource::GetRowFacts(unsigned id, TTorrentRowFacts& facts)
{
    CJobManager* manager = PeekJobManager();
    TJob* job = manager ? FindJob(id) : nullptr;
    // Kept from row to row (this thread only): a read copies the row's
    // values into the buffers of the last one's.
    static lt::torrent_status status;
    int uploadLimit = -1, downloadLimit = -1;
    bool sessionPaused = false;
    if (!job || !manager->GetStatusSnapshot().GetRowValues(id, status, uploadLimit, downloadLimit, sessionPaused))
        return false;
    facts.name = TorrentNameText(status, 0);
    // The text depends on more than the torrent's status: the session's pause and the job's
    // tracker reply count too. RowVersionOf mixes in both for that reason; a new outside value
    // used in a row has to be added there as well.
    facts.stateText = TorrentStateTextOf(status, sessionPaused, job->GetTrackerReplied());
    facts.paused = static_cast<bool>(status.flags & lt::torrent_flags::paused);
    facts.finished = status.is_finished;
    facts.progress = status.progress;
    facts.progressText = job->rowTexts.Progress(status);
    facts.downloadRateText = DownloadRateTextOf(status, downloadLimit);
    facts.uploadRateText = UploadRateTextOf(status, uploadLimit);
    facts.totalDone = status.total_done;
    facts.totalWanted = status.total_wanted;
    facts.allTimeUpload = status.all_time_upload;
    facts.remainingText = RemainingTimeTextOf(status);
    facts.peersText = job->rowTexts.Peers(status);
    facts.seedsText = job->rowTexts.Seeds(status);
    facts.shareRatio = GetShareRatio(status);
    facts.savePath = SavePathText(status);
    // Two different states: this one is the job's own stored settings, while libraryState below is
    // the number of libtorrent's state enumeration.
    facts.state = job->state;
    facts.libraryState = static_cast<int>(status.state);
    return true;
}

// The caller gets a copy; changes made to it reach the job only through SetState.
bool CJobManagerJobSource::GetJobState(unsigned id, TorrentState& state)
{
    TJob* job = PeekJobManager() ? FindJob(id) : nullptr;
    if (!job)
        return false;
    state = job->state;
    return true;
}

std::wstring CJobManagerJobSource::GetJobName(unsigned id)
{
    TJobStatusEntry entry;
    // A status can exist with its name still empty, so an empty name falls through to the job's
    // own, as a missing snapshot entry does.
    if (FindJobWithStatus(id, entry) && !entry.status.name.empty())
        return TorrentNameText(entry.status, 0);
    TJob* job = PeekJobManager() ? FindJob(id) : nullptr;
    return job ? job->GetName() : std::wstring();
}

namespace {

// FNV-1a over whole 64-bit values, not their bytes: the list's version
// mixes five values of each of ten thousand jobs every second.
class CVersionMix {
public:
    // The result depends on the order of the calls as well as on the values, so each user has to
    // mix the same things in the same order every time.
    void Mix(uint64_t value)
    {
        m_mixed ^= value;
        m_mixed *= 1099511628211ull;
    }
    // What the row shows from outside the snapshot.
    void MixJob(const CJobManager::TJob& job)
    {
        const TorrentState& state = job.state;
        Mix(job.GetTrackerReplied() ? 1 : 0);
        Mix(static_cast<uint64_t>(state.seeding_option));
        Mix(state.remove_when_done ? 1 : 0);
        Mix(static_cast<uint64_t>(state.time));
        // The ratio goes in by its bits, because a conversion to an integer would give 1.2 and 1.7
        // the same value and hide the change.
        uint32_t ratioBits = 0;
        static_assert(sizeof(state.ratio) == sizeof(ratioBits));
        std::memcpy(&ratioBits, &state.ratio, sizeof(ratioBits));
        Mix(ratioBits);
    }
    // Zero is kept for "no such row" or "no manager", so a mix that happens to end at 0 is
    // returned as 1.
    uint64_t Value() const { return m_mixed != 0 ? m_mixed : 1; }

private:
    // The 64-bit starting value of FNV-1a; the multiplier in Mix is its prime. Starting at 0
    // instead, any number of leading zeros mixed in would leave no trace.
    uint64_t m_mixed = 14695981039346656037ull;
};

// Used for the single row and for the batch alike, so both give the same number for the same row
// and a caller may compare one with the other. The session's pause is included because it changes
// the state text of rows whose own entry did not change.
uint64_t RowVersionOf(uint64_t entryVersion, bool sessionPaused, const CJobManager::TJob& job)
{
    CVersionMix mix;
    mix.Mix(entryVersion);
    mix.Mix(sessionPaused ? 1 : 0);
    mix.MixJob(job);
    return mix.Value();
}

} // namespace

uint64_t CJobManagerJobSource::GetRowVersion(unsigned id)
{
    CJobManager* manager = PeekJobManager();
    TJob* job = manager ? FindJob(id) : nullptr;
    if (!job)
        return 0;
    const uint64_t version = manager->GetStatusSnapshot().GetVersion(id);
    // The snapshot's 0 has to be passed on before mixing, which would turn it into an ordinary
    // non-zero version.
    if (version == 0)
        return 0;
    return RowVersionOf(version, manager->GetStatusSnapshot().GetSession().paused, *job);
}

// The batch form of GetRowVersion: one snapshot call gives all entry versions and the session's
// pause, so every row is mixed with the same pause flag. The result has one number per id, in the
// order of ids, even when there is no manager.
std::vector<uint64_t> CJobManagerJobSource::GetRowVersions(const std::vector<unsigned>& ids)
{
    CJobManager* manager = PeekJobManager();
    if (!manager)
        return std::vector<uint64_t>(ids.size(), 0);
    bool sessionPaused = false;
    const std::vector<uint64_t> entries = manager->GetStatusSnapshot().GetVersions(ids, sessionPaused);
    std::vector<uint64_t> versions(ids.size(), 0); // 0 too for a job that is gone
    // The index i is the id's place in ids, which ties the job found to its entry version and to
    // its slot in the result.
    LookUpInMap(manager->GetJobs(), ids, [&](size_t i, const TJob& job) {
        if (entries[i] != 0)
            versions[i] = RowVersionOf(entries[i], sessionPaused, job);
    });
    return versions;
}

// Covers everything the row versions cover, plus which jobs there are and their order. An
// unchanged number therefore spares the caller the check of each row. It is 0 only when there is
// no manager.
uint64_t CJobManagerJobSource::GetListVersion()
{
    CJobManager* manager = PeekJobManager();
    if (!manager)
        return 0;
    // Every entry's version comes from the snapshot's one counter: its last
    // value stands for all of them. The jobs' own values are read in place.
    CVersionMix mix;
    mix.Mix(manager->GetStatusSnapshot().GetLastVersion());
    mix.Mix(manager->GetStatusSnapshot().GetSession().paused ? 1 : 0);
    const CJobManager::JobMap& jobs = manager->GetJobs();
    mix.Mix(jobs.size());
    // Moving a job changes no row's own version, yet the list has to be drawn anew: the order 1,
    // 2, 3 mixes to another value than 3, 1, 2.
    for (const unsigned id : manager->GetJobOrder())
        mix.Mix(id);
    // Each job once in the map's own order: ten thousand look-ups in a tree
    // of large nodes, each second, cost milliseconds of cache misses.
    for (const auto& [id, job] : jobs) {
        mix.Mix(id);
        mix.MixJob(job);
    }
    return mix.Value();
}

bool CJobManagerJobSource::GetSessionStatus(TSessionStatusFacts& facts)
{
    CJobManager* manager = PeekJobManager();
    // The manager outlives its session: after Shutdown it can still be found, but GetSession gives
    // null.
    if (!manager || !manager->GetSession())
        return false;
    // The snapshot's, as the alert-pump thread stored them.
    CJobStatusSnapshot& snapshot = manager->GetStatusSnapshot();
    TSessionSnapshot session = snapshot.GetSession();
    if (!session.known) {
        // Before the first state update only: asked once, then kept.
        try {
            // Each of these calls waits for the library's own thread, which is why the answers are
            // put into the snapshot instead of being asked for at every refresh.
            lt::session& ses = *manager->GetSession();
            session.listening = ses.is_listening();
            session.listenPort = ses.listen_port();
            session.paused = ses.is_paused();
            const lt::settings_pack settings = ses.get_settings();
            session.downloadLimit = settings.get_int(lt::settings_pack::download_rate_limit);
            session.uploadLimit = settings.get_int(lt::settings_pack::upload_rate_limit);
            snapshot.SetSession(session);
        } catch (const std::exception& e) {
            manager->GetLog().Write((L"Session status: " + platform::Utf8ToWide(e.what())).c_str());
            return false;
        }
    }
    facts.listening = session.listening;
    facts.listenPort = session.listenPort;
    facts.paused = session.paused;
    // Takes the pause flag assigned just above, so facts.paused has to be set first.
    snapshot.SumPayloadRates(facts.paused, facts.downloadRate, facts.uploadRate);
    facts.downloadLimit = session.downloadLimit == 0 ? -1 : session.downloadLimit; // the library's 0 is our unlimited
    facts.uploadLimit = session.uploadLimit == 0 ? -1 : session.uploadLimit;
    facts.dhtNodes = session.dhtNodes;
    return true;
}

// Builds the technical details from one copy of the snapshot entry and from the job's own tracker
// reply times. Title and text are assigned only at the end, so they stay unchanged when the job or
// its status is missing.
bool CJobManagerJobSource::GetTechInfo(unsigned id, std::wstring& title, std::wstring& text)
{
    TJobStatusEntry entry;
    TJob* job = FindJobWithStatus(id, entry);
    if (!job)
        return false;
    const lt::torrent_status& status = entry.status;
    // The status holds only a weak reference. The lock gives null when the torrent's metadata is
    // not there, and the piece count, piece size and file count below then show as 0.
    const std::shared_ptr<const lt::torrent_info> info = status.torrent_file.lock();
    const int wanted = entry.extras.wantedFiles;
    const std::vector<lt::announce_entry>& trackers = entry.extras.trackers;
    // Every listen endpoint announces on its own; the interval is that of
    // the ones answered (no failure since), not of one retrying.
    bool counts = false;
    // Stays -1 when no endpoint qualifies, which 0 could not express: an announce due in under a
    // second also rounds down to 0.
    int64_t answeredNext = -1;
    const lt::time_point now = lt::clock_type::now();
    for (const lt::announce_entry& tracker : trackers)
        for (const lt::announce_endpoint& endpoint : tracker.endpoints)
            for (const lt::announce_infohash& hashes : endpoint.info_hashes) {
                // The library holds -1 for a count the tracker has not sent. One known count from
                // any tracker or endpoint is enough.
                counts = counts || hashes.scrape_complete >= 0 || hashes.scrape_incomplete >= 0;
                // Only the tracker in use counts, and the latest of its endpoints wins: with
                // announces due in 1200 and 1500 seconds the result is 1500, while an endpoint
                // retrying in 60 seconds after a failure is passed over.
                if (tracker.url == status.current_tracker && hashes.fails == 0 && hashes.next_announce > now)
                    answeredNext = std::max<int64_t>(
                        answeredNext,
                        std::chrono::duration_cast<std::chrono::seconds>(hashes.next_announce - now).count());
            }
    uint64_t lastReply = 0, lastScrape = 0;
    job->GetTrackerReplyTimes(lastReply, lastScrape);
    const int64_t nextAnnounce = std::chrono::duration_cast<std::chrono::seconds>(status.next_announce).count();
    // The reply times are measured against the system's tick count. When no endpoint has answered,
    // the status's own time to the next announce takes the place of answeredNext.
    const TrackerTimes times = TrackerTimesAt(::GetTickCount64(), lastReply, counts, lastScrape,
                                              answeredNext >= 0 ? answeredNext : nextAnnounce);
    UINT storage = IDS_ALLOCATION_SPARSE;
    if (status.storage_mode == lt::storage_mode_allocate)
        storage = IDS_ALLOCATION_FULL;
    // The values are handed over by position, so adding or moving one has to be matched in the
    // text of IDS_TECH_INFO and its translations. The error text is left empty without an error,
    // since a cleared error code still has a message; a scrape that never came is left empty too,
    // not shown as zero seconds.
    text = FormatString(
        IDS_TECH_INFO,
        {TorrentHashText(job->infoHash),
         YesNo(static_cast<bool>(status.flags & lt::torrent_flags::auto_managed)), YesNo(status.has_metadata),
         info ? info->num_pieces() : 0, FormatSize(static_cast<int64_t>(info ? info->piece_length() : 0)), wanted,
         info ? info->num_files() : 0, TranslateString(storage), YesNo(info && info->priv()), job->GetAddedOnText(),
         static_cast<int>(trackers.size()), Ansi(status.current_tracker), status.errc ? Ansi(status.errc.message()) : std::wstring(),
         Duration(nextAnnounce), Duration(times.announceIntervalSeconds),
         times.secondsSinceScrape < 0 ? std::wstring() : Duration(times.secondsSinceScrape)});
    title = TorrentNameText(status, 0);
    return true;
}

void CJobManagerJobSource::Pause(unsigned id)
{
    if (TJob* job = FindJob(id)) {
        job->Pause();
        PeekJobManager()->GetStatusSnapshot().SetPaused(id, true); // seen before the next state update
    }
}

void CJobManagerJobSource::Resume(unsigned id)
{
    if (TJob* job = FindJob(id)) {
        job->Resume();
        // Without this the row would go on showing the torrent as paused until the next state
        // update, which is asked for once a second.
        PeekJobManager()->GetStatusSnapshot().SetPaused(id, false);
    }
}

void CJobManagerJobSource::OpenFolder(unsigned id, HWND owner)
{
    if (TJob* job = FindJob(id))
        job->OpenFolder(owner);
}

// The job still exists when this returns, even if the user agreed: the manager posts the removal
// by id and carries it out with a later message.
void CJobManagerJobSource::RemoveWithConfirmation(unsigned id, bool deleteFiles, HWND owner)
{
    if (CJobManager* manager = PeekJobManager())
        manager->RemoveJobWithConfirmation(id, deleteFiles, owner);
}

void CJobManagerJobSource::SetState(unsigned id, const TorrentState& state)
{
    if (TJob* job = FindJob(id))
        job->SetState(state, true);
}

bool CJobManagerJobSource::ShowTrayBalloon(const std::wstring& text)
{
    CJobManager* manager = PeekJobManager();
    // An icon id of 0 means there is no tray icon to attach a balloon to. The false result tells
    // the caller that nothing was shown.
    return manager && manager->GetTrayIconId() && manager->ShowTrayBalloon(text);
}

bool CJobManagerJobSource::IsExiting()
{
    CJobManager* manager = PeekJobManager();
    return manager && manager->IsQuitRequested();
}

void CJobManagerJobSource::SetStoreLog(bool store)
{
    // The window's lines are not shown here: not copied either.
    if (CJobManager* manager = PeekJobManager())
        manager->GetLog().SetStoreToFile(store);
}

// Only places the file; the job comes later, when the folder watcher finds it. The return
// therefore says nothing about whether the torrent was added.
void CJobManagerJobSource::PlaceTorrentFile(const std::wstring& path, HWND owner)
{
    CRV::PlaceToIncomingFolder(path, std::wstring(), owner);
}

void CJobManagerJobSource::AddUrl(const std::wstring& address)
{
    // An empty address becomes null, which makes the dialog take the clipboard's address instead
    // of opening with an empty text.
    if (CJobManager* manager = PeekJobManager())
        manager->SendAddUrl(address.empty() ? nullptr : address.c_str());
}

// The command is queued and runs after this call has returned, so its effect cannot be read back
// at once.
void CJobManagerJobSource::PostManagerCommand(UINT commandId)
{
    if (CJobManager* manager = PeekJobManager())
        manager->PostCommand(commandId);
}

std::wstring CJobManagerJobSource::GetStatisticsText()
{
    CJobManager* manager = PeekJobManager();
    return manager ? manager->GetStatisticsText() : std::wstring();
}

// The limits come from the snapshot, in bytes per second, with -1 for none; both outputs stay
// unchanged when the job or its status is gone.
bool CJobManagerJobSource::GetTorrentLimits(unsigned id, int& upload, int& download)
{
    TJobStatusEntry entry;
    if (!FindJobWithStatus(id, entry))
        return false;
    // Kept when we set them; the library reports no limit as 0 or -1.
    upload = entry.extras.uploadLimit > 0 ? entry.extras.uploadLimit : -1;
    download = entry.extras.downloadLimit > 0 ? entry.extras.downloadLimit : -1;
    return true;
}

// Sets one direction and leaves the other alone. A job that was found implies a manager, so the
// pointer is used below without a check.
void CJobManagerJobSource::SetTorrentLimit(unsigned id, bool download, int bytesPerSecond)
{
    CJobManager* manager = PeekJobManager();
    TJobStatusEntry entry;
    TJob* job = FindJobWithStatus(id, entry);
    if (!job)
        return;
    // The library throws when the handle's torrent is already gone. The snapshot is then not
    // reached and goes on showing the old limit.
    try {
        if (download)
            job->handle.set_download_limit(bytesPerSecond);
        else
            job->handle.set_upload_limit(bytesPerSecond);
        // SetLimits takes both directions at once, so the one not being changed is repeated from
        // the entry read above: a new download limit of 51200 beside an upload limit of 20480 is
        // stored as 20480 and 51200.
        manager->GetStatusSnapshot().SetLimits(id, download ? entry.extras.uploadLimit : bytesPerSecond,
                                               download ? bytesPerSecond : entry.extras.downloadLimit);
    } catch (const std::exception& e) {
        manager->GetLog().Write((L"Torrent limit not set: " + platform::Utf8ToWide(e.what())).c_str());
    } catch (...) {
        manager->GetLog().Write(L"Torrent limit not set");
    }
}

void CJobManagerJobSource::ShowReport(unsigned id)
{
    if (TJob* job = FindJob(id))
        job->ShowReport();
}

// For an unknown job the result is 0 and lines is left as the caller passed it.
uint64_t CJobManagerJobSource::GetReportLines(unsigned id, uint64_t first, std::vector<std::wstring>& lines)
{
    TJob* job = FindJob(id);
    return job ? job->GetReportLinesFrom(first, lines) : 0;
}

void CJobManagerJobSource::ConnectPeer(unsigned id, uint32_t address, uint16_t port)
{
    // The number is read in host byte order, with the first octet in the top byte: an address that
    // begins with 10 has 0x0A there. Only IPv4 peers can be given this way.
    if (TJob* job = FindJob(id))
        job->ConnectPeer(lt::tcp::endpoint(boost::asio::ip::address_v4(address), port));
}

void CJobManagerJobSource::PostShowJob(unsigned id)
{
    if (CJobManager* manager = PeekJobManager())
        manager->PostShowJob(id);
}

std::wstring CJobManagerJobSource::GetLogFilePath()
{
    CJobManager* manager = PeekJobManager();
    return manager ? manager->GetLog().GetLogFilePath() : std::wstring();
}
