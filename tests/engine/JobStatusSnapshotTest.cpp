// The status snapshot on its own, and with the job manager on a hermetic
// session: entries follow the jobs, the state updates fill them, the job
// source's texts come from them, resume data after a removal writes nothing,
// and one failing alert handler does not stop the next alert.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>
#include <windows.h>
#include <ole2.h>

#include <libtorrent/alert.hpp>
#include <libtorrent/alert_types.hpp>
#include <libtorrent/stack_allocator.hpp>
#include <libtorrent/session.hpp>

#include "core/AtomicFile.h"
#include "core/InfoHash.h"
#include "engine/AlertDispatcher.h"
#include "engine/JobManager.h"
#include "engine/JobLock.h"
#include "engine/JobManagerJobSource.h"
#include "engine/JobStatusSnapshot.h"
#include "engine/JobTexts.h"
#include "engine/TorrentFiles.h"
#include "platform/StringConv.h"
#include "FakeJobManagerUi.h"
#include "HermeticSession.h"
#include "PumpMessages.h"
#include "TestTorrent.h"
#include "SeedingJob.h"

namespace {

// Fills the whole hash with one character, so a test can name a torrent by a letter and different
// letters give different hashes.
lt::sha1_hash HashOf(char c)
{
    lt::sha1_hash hash;
    for (auto& byte : hash)
        byte = static_cast<std::uint8_t>(c);
    return hash;
}

// Sets just the v1 info hash and the name; the other fields keep the library's defaults. The hash
// matters because Update receives no job id and must find the entry through the status.
lt::torrent_status StatusOf(const lt::sha1_hash& hash, const std::string& name)
{
    lt::torrent_status status;
    status.info_hashes = lt::info_hash_t(hash);
    status.name = name;
    return status;
}

TEST(JobStatusSnapshotTest, EntriesFollowTheJobsAndUpdatesOfOtherTorrentsAreIgnored)
{
    CJobStatusSnapshot snapshot;
    TJobStatusEntry first;
    first.status = StatusOf(HashOf('a'), "first");
    snapshot.Add(1, HashOf('a'), first);
    TJobStatusEntry entry;
    ASSERT_TRUE(snapshot.Get(1, entry));
    EXPECT_EQ(entry.status.name, "first");
    EXPECT_EQ(snapshot.GetName(HashOf('a')), "first");

    // True means that an entry with this hash was found. The status of torrent 'b' below matches
    // no job, so it is refused and adds no entry.
    EXPECT_TRUE(snapshot.Update(StatusOf(HashOf('a'), "renamed")));
    EXPECT_EQ(snapshot.GetName(HashOf('a')), "renamed");
    EXPECT_FALSE(snapshot.Update(StatusOf(HashOf('b'), "no job"))) << "a torrent with no job";
    EXPECT_EQ(snapshot.Size(), 1u);
    EXPECT_FALSE(snapshot.SetTrackers(HashOf('b'), {}));

    // The extras of a new entry are asked for once.
    EXPECT_EQ(snapshot.TakeHandlesNeedingExtras().size(), 1u);
    EXPECT_TRUE(snapshot.TakeHandlesNeedingExtras().empty());
    TJobStatusExtras extras;
    extras.wantedFiles = 3;
    extras.uploadLimit = 500;
    EXPECT_TRUE(snapshot.SetExtras(HashOf('a'), extras));
    // The limits replace the 500 set through the extras, while wantedFiles keeps its 3: SetLimits
    // changes two values and leaves the rest of the extras as they were.
    snapshot.SetLimits(1, 700, 800);
    ASSERT_TRUE(snapshot.Get(1, entry));
    EXPECT_TRUE(entry.extrasKnown);
    EXPECT_EQ(entry.extras.wantedFiles, 3);
    EXPECT_EQ(entry.extras.uploadLimit, 700);
    EXPECT_EQ(entry.extras.downloadLimit, 800);

    // Pausing must also clear auto_managed, as libtorrent's queue may resume an auto-managed
    // torrent by itself and the entry would then show the wrong state.
    snapshot.SetPaused(1, true);
    ASSERT_TRUE(snapshot.Get(1, entry));
    EXPECT_TRUE(entry.status.flags & lt::torrent_flags::paused);
    EXPECT_FALSE(entry.status.flags & lt::torrent_flags::auto_managed);

    // The erase has to drop the hash along with the id. Otherwise a status that was already on its
    // way would still find the entry, or a name would be returned for a job that is gone.
    snapshot.Erase(1);
    EXPECT_FALSE(snapshot.Get(1, entry));
    EXPECT_FALSE(snapshot.Update(StatusOf(HashOf('a'), "late"))) << "an update after the erase";
    EXPECT_EQ(snapshot.GetName(HashOf('a')), "");
    EXPECT_EQ(snapshot.Size(), 0u);
}

// One job of many goes: only its entry and its hash; the others keep
// theirs, and a torrent added again under a newer id outlives a late erase
// of the older one.
TEST(JobStatusSnapshotTest, AnErasedJobTakesOnlyItsOwnEntryAndHash)
{
    struct Case {
        const char* what;
        // May name an id twice; the second erase then finds nothing and must do no harm.
        std::vector<unsigned> erased;
        char readdedHash; // 0: none; else added again as job 100 before the erases
    };
    const Case cases[] = {
        {"the first", {1}, 0},
        {"one in the middle", {4}, 0},
        {"the last", {8}, 0},
        {"two, one of them twice", {3, 6, 3}, 0},
        {"an older id of a torrent added again", {2}, 'b'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CJobStatusSnapshot snapshot;
        for (unsigned id = 1; id <= 8; ++id) {
            TJobStatusEntry first;
            // Job 1 gets hash 'a', job 2 'b' and so on up to job 8 with 'h'. The loop that checks
            // the result derives the hash from the id in the same way.
            first.status = StatusOf(HashOf(static_cast<char>('a' + id - 1)), "job");
            snapshot.Add(id, HashOf(static_cast<char>('a' + id - 1)), first);
        }
        // Job 100 takes over hash 'b' while job 2 still exists, so two ids share one torrent for a
        // moment. Erasing job 2 afterwards must leave the hash pointing to job 100.
        if (c.readdedHash) {
            TJobStatusEntry again;
            again.status = StatusOf(HashOf(c.readdedHash), "again");
            snapshot.Add(100, HashOf(c.readdedHash), again);
        }
        for (unsigned id : c.erased)
            snapshot.Erase(id);
        for (unsigned id = 1; id <= 8; ++id) {
            const char hash = static_cast<char>('a' + id - 1);
            const bool gone = std::count(c.erased.begin(), c.erased.end(), id) != 0;
            // Update and GetName go by hash, Get by id, so they can disagree. For job 2 in the
            // last case the hash still answers through job 100, while the id itself is gone.
            const bool kept = !gone || hash == c.readdedHash;
            EXPECT_EQ(snapshot.Update(StatusOf(HashOf(hash), "updated")), kept) << "job " << id;
            EXPECT_EQ(snapshot.GetName(HashOf(hash)), kept ? "updated" : "") << "job " << id;
            TJobStatusEntry entry;
            EXPECT_EQ(snapshot.Get(id, entry), !gone) << "job " << id;
        }
        // The set counts a repeated id once: erasing 3, 6 and 3 leaves 8 - 2 = 6 entries. In the
        // last case one goes and one was added, so 8 remain.
        const size_t erased = std::set<unsigned>(c.erased.begin(), c.erased.end()).size();
        EXPECT_EQ(snapshot.Size(), 8 - erased + (c.readdedHash ? 1 : 0));
    }
}

// The extras are asked for every second: every entry that lacks them is
// handed out exactly once, whatever was added, replaced, filled or erased before.
TEST(JobStatusSnapshotTest, EveryEntryLackingItsExtrasIsHandedOutOnce)
{
    CJobStatusSnapshot snapshot;
    // Adds or replaces an entry. With extrasKnown false the entry has to turn up in the next
    // TakeHandlesNeedingExtras; with true it must not.
    const auto add = [&](unsigned id, char hash, bool extrasKnown) {
        TJobStatusEntry entry;
        entry.status = StatusOf(HashOf(hash), "job");
        entry.extrasKnown = extrasKnown;
        snapshot.Add(id, HashOf(hash), entry);
    };
    add(1, 'a', false);
    add(2, 'b', false);
    add(3, 'c', true);
    add(4, 'd', false);
    snapshot.Erase(2);
    EXPECT_TRUE(snapshot.SetExtras(HashOf('d'), TJobStatusExtras{})) << "filled before it was asked";
    // Of the four jobs, 2 was erased, 3 came with its extras and 4 had them filled in before
    // anyone asked, which leaves job 1.
    EXPECT_EQ(snapshot.TakeHandlesNeedingExtras().size(), 1u) << "job 1 only";
    EXPECT_TRUE(snapshot.TakeHandlesNeedingExtras().empty());
    add(5, 'e', false);
    add(3, 'c', false); // replaced by an entry without them
    add(1, 'a', true);  // replaced by one with them
    // Job 3 is waiting again because its replacement lacks the extras. Job 1 was handed out
    // before, and its replacement has them, so it does not return.
    EXPECT_EQ(snapshot.TakeHandlesNeedingExtras().size(), 2u) << "jobs 5 and 3";
    EXPECT_TRUE(snapshot.TakeHandlesNeedingExtras().empty());
    add(6, 'f', false);
    // Job 6 is still waiting here. The clear must drop it from the waiting ones as well, or the
    // next call would return two handles instead of one.
    snapshot.Clear();
    add(7, 'g', false);
    EXPECT_EQ(snapshot.TakeHandlesNeedingExtras().size(), 1u) << "job 7, after the clear";
    EXPECT_TRUE(snapshot.TakeHandlesNeedingExtras().empty());
}

TEST(JobStatusSnapshotTest, TheVersionChangesWithWhatARowShowsAndOnlyThen)
{
    // What the main window relies on to skip a row: a change it would show
    // changes the version; the ones it would not show leave it.
    struct Case {
        // One change per case, applied to a copy of the first status, with shown telling whether
        // the version has to move. Every case gets a new snapshot, so no change builds on another.
        const char* change;
        std::function<void(lt::torrent_status&)> apply;
        bool shown;
    } cases[] = {
        {"nothing", [](lt::torrent_status&) {}, false},
        {"seeding time", [](lt::torrent_status& s) { s.seeding_duration = std::chrono::seconds(61); }, false},
        {"next announce", [](lt::torrent_status& s) { s.next_announce = std::chrono::seconds(30); }, false},
        {"upload rate", [](lt::torrent_status& s) { s.upload_payload_rate = 1; }, true},
        {"progress", [](lt::torrent_status& s) { s.progress = 0.5f; }, true},
        {"uploaded", [](lt::torrent_status& s) { s.all_time_upload = 1; }, true},
        {"peers", [](lt::torrent_status& s) { s.num_peers = 1; }, true},
        {"swarm", [](lt::torrent_status& s) { s.num_incomplete = 4; }, true},
        {"state", [](lt::torrent_status& s) { s.state = lt::torrent_status::downloading; }, true},
        {"paused", [](lt::torrent_status& s) { s.flags |= lt::torrent_flags::paused; }, true},
        {"name", [](lt::torrent_status& s) { s.name = "other"; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        CJobStatusSnapshot snapshot;
        TJobStatusEntry entry;
        entry.status = StatusOf(HashOf('a'), "first");
        snapshot.Add(1, HashOf('a'), entry);
        const uint64_t before = snapshot.GetVersion(1);
        // Zero is the answer for an id without an entry, so a real entry must start at another
        // value.
        EXPECT_NE(before, 0u);
        lt::torrent_status changed = StatusOf(HashOf('a'), "first");
        c.apply(changed);
        // Update returns true even in the "nothing" case: the result says that the torrent is
        // known, not that something changed. The version carries that second answer.
        ASSERT_TRUE(snapshot.Update(changed));
        EXPECT_EQ(snapshot.GetVersion(1) != before, c.shown);
    }

    // The changes the user-interface thread makes itself, and a new entry
    // under a reused id, never give back an old version.
    CJobStatusSnapshot snapshot;
    TJobStatusEntry entry;
    entry.status = StatusOf(HashOf('a'), "first");
    snapshot.Add(1, HashOf('a'), entry);
    // Collects a version after each change. The values must rise strictly, since a window that
    // remembers an old number would skip the row if that number came back.
    std::vector<uint64_t> seen{snapshot.GetVersion(1)};
    snapshot.SetPaused(1, true);
    seen.push_back(snapshot.GetVersion(1));
    snapshot.SetLimits(1, 100, 200);
    seen.push_back(snapshot.GetVersion(1));
    snapshot.Erase(1);
    EXPECT_EQ(snapshot.GetVersion(1), 0u);
    // The same id and the same status again, yet the version must be above those from before the
    // erase. Starting the count anew for each entry would break this.
    snapshot.Add(1, HashOf('a'), entry);
    seen.push_back(snapshot.GetVersion(1));
    for (size_t i = 1; i < seen.size(); ++i)
        EXPECT_GT(seen[i], seen[i - 1]) << "change " << i;

    // The DHT count survives the session values of the next state update.
    snapshot.SetDhtNodes(7);
    // Carries a DHT count of its own that was not set here. SetSession has to keep the stored 7
    // and still take over the listen port.
    TSessionSnapshot session;
    session.listenPort = 6881;
    snapshot.SetSession(session);
    EXPECT_EQ(snapshot.GetSession().dhtNodes, 7);
    EXPECT_EQ(snapshot.GetSession().listenPort, 6881);
}

TEST(JobStatusSnapshotTest, RowValuesReadIntoOneStatusRowAfterRowAreEachRowsOwn)
{
    // The main window reads ten thousand rows into one kept status: no value
    // of the row read before may stay behind, and the row's values all come.
    CJobStatusSnapshot snapshot;
    // The long strings and the many values that differ from the defaults are there to show up in
    // the next row if a read fails to overwrite them.
    lt::torrent_status a = StatusOf(HashOf('a'), "first, a longer name than a short string holds");
    a.save_path = "C:/downloads/a rather long folder name/for the first";
    a.flags = lt::torrent_flags::paused | lt::torrent_flags::auto_managed;
    a.state = lt::torrent_status::downloading;
    a.is_finished = false;
    a.progress = 0.25f;
    a.total_done = 1;
    a.total_wanted = 4;
    a.all_time_upload = 5;
    a.all_time_download = 6;
    a.download_payload_rate = 7;
    a.upload_payload_rate = 8;
    a.num_seeds = 9;
    a.num_peers = 10;
    a.num_complete = 11;
    a.num_incomplete = 12;
    a.list_seeds = 13;
    a.list_peers = 14;
    lt::torrent_status b = StatusOf(HashOf('b'), "b");
    b.save_path = "D:/";
    b.state = lt::torrent_status::seeding;
    b.is_finished = true;
    b.progress = 1.0f;
    for (const auto& [id, status] : {std::make_pair(1u, a), std::make_pair(2u, b)}) {
        TJobStatusEntry entry;
        entry.status = status;
        snapshot.Add(id, status.info_hashes.v1, entry);
    }
    // One object for all the reads, as a fresh one per row would hide a value left over from the
    // row before.
    lt::torrent_status kept;
    int upload = 0, download = 0;
    bool sessionPaused = false;
    // Going back and forth covers both directions: the long texts replaced by the short ones of
    // row 2, and the short ones by the long texts of row 1.
    for (const unsigned id : {1u, 2u, 1u, 2u}) {
        SCOPED_TRACE(id);
        ASSERT_TRUE(snapshot.GetRowValues(id, kept, upload, download, sessionPaused));
        // Compares the values a row shows. Name and save path are checked separately below, so a
        // text left behind is reported by itself.
        EXPECT_FALSE(RowValuesDiffer(kept, id == 1 ? a : b));
        EXPECT_EQ(kept.name, id == 1 ? a.name : b.name);
        EXPECT_EQ(kept.save_path, id == 1 ? a.save_path : b.save_path);
    }
    EXPECT_FALSE(snapshot.GetRowValues(3, kept, upload, download, sessionPaused));
}

TEST(JobStatusSnapshotTest, VersionsReadAtOnceAreEachEntrysOwnThroughEveryChange)
{
    // Ids added out of order, changed each way a version changes, erased,
    // added again and cleared: the batched read gives each entry's version.
    CJobStatusSnapshot snapshot;
    // Holds ids with no entry on purpose: 5 is not added at any step and 2 comes late, so the
    // batched read has to put zeros between real versions.
    const std::vector<unsigned> ids{1, 2, 3, 5, 7, 9, 11};
    // Takes the version from a full copy of each entry as the reference, then expects the single
    // read and the batched read to agree with it. An id without an entry counts as 0.
    auto expectEntriesVersions = [&](const char* step) {
        std::vector<uint64_t> expected;
        for (const unsigned id : ids) {
            TJobStatusEntry entry;
            expected.push_back(snapshot.Get(id, entry) ? entry.version : 0);
            EXPECT_EQ(snapshot.GetVersion(id), expected.back()) << step << ", id " << id;
        }
        bool paused = true;
        EXPECT_EQ(snapshot.GetVersions(ids, paused), expected) << step;
        // The result must follow the order of the ids asked for. Asking in falling order would
        // expose a read that relies on sorted ids or returns them in its own order.
        std::vector<unsigned> backwards(ids.rbegin(), ids.rend());
        std::reverse(expected.begin(), expected.end());
        EXPECT_EQ(snapshot.GetVersions(backwards, paused), expected) << step << ", backwards";
    };
    // Adding 7 first and 1 after it means that a new entry also has to find its place before and
    // between existing ones.
    for (const unsigned id : {7u, 1u, 9u, 3u, 11u}) {
        TJobStatusEntry entry;
        entry.status = StatusOf(HashOf(static_cast<char>('a' + id)), "job " + std::to_string(id));
        snapshot.Add(id, HashOf(static_cast<char>('a' + id)), entry);
    }
    expectEntriesVersions("added");
    // A state update's statuses at once: an unknown torrent's is not stored.
    std::vector<lt::torrent_status> update{StatusOf(HashOf('a' + 9), "job 9"), StatusOf(HashOf('z'), "none"),
                                           StatusOf(HashOf('a' + 1), "job 1")};
    update[0].upload_payload_rate = 5;
    // Three statuses go in and two are stored: those of jobs 9 and 1. The unknown torrent between
    // them must not stop the one that follows.
    EXPECT_EQ(snapshot.Update(update), 2u);
    lt::torrent_status stored;
    ASSERT_TRUE(snapshot.GetStatus(9, stored));
    EXPECT_EQ(stored.upload_payload_rate, 5);
    expectEntriesVersions("updated");
    // Each call touches another job (3, 1 and 11), so a version assigned to the wrong entry would
    // not be covered up by another change.
    ASSERT_TRUE(snapshot.SetExtras(HashOf('a' + 3), TJobStatusExtras{}));
    snapshot.SetPaused(1, true);
    snapshot.SetLimits(11, 100, 200);
    expectEntriesVersions("extras, pause and limits");
    snapshot.Erase(9);
    snapshot.Erase(7);
    expectEntriesVersions("erased");
    TJobStatusEntry again;
    again.status = StatusOf(HashOf('a' + 7), "job 7");
    snapshot.Add(7, HashOf('a' + 7), again);
    snapshot.Add(2, HashOf('a' + 2), again);
    expectEntriesVersions("added again");
    snapshot.Clear();
    expectEntriesVersions("cleared");
}

TEST(JobStatusSnapshotTest, AnIdleSeedsSeedingTimeIsCountedOnFromItsLastStatus)
{
    // An idle seed gets no status updates; its seeding time (the sharing
    // policy's and the resume data's) must grow all the same, and only while
    // it seeds unpaused. Each step in order on job 1, 10 s stored at the start.
    enum class Step { Wait, PauseJob, ResumeJob, PauseSession, ResumeSession, Status, Answered };
    const struct {
        const char* name;
        Step step;
        uint64_t ms;      // Wait: the clock moves this far
        int64_t seconds;  // the seeding time after the step
        bool unsaved60;   // a minute of seeding not in the resume data
    } steps[] = {
        {"loaded", Step::Wait, 0, 10, false},
        {"seeding 59.5 s", Step::Wait, 59500, 69, false},
        {"seeding a minute", Step::Wait, 500, 70, true},
        {"saved", Step::Answered, 0, 70, false},
        {"the job paused", Step::PauseJob, 0, 70, false},
        {"an hour paused", Step::Wait, 3600000, 70, false},
        {"resumed, 30 s", Step::ResumeJob, 30000, 100, false},
        {"the session paused", Step::PauseSession, 0, 100, false},
        {"an hour with the session paused", Step::Wait, 3600000, 100, false},
        {"the session resumed, 40 s", Step::ResumeSession, 40000, 140, true},
        {"a status of the library's own count", Step::Status, 0, 150, true},
        {"5 s on", Step::Wait, 5000, 155, true},
    };
    // The snapshot reads its time in milliseconds through the callback below, which refers to this
    // variable. An hour passes by adding to it, without any waiting.
    uint64_t now = 1000000;
    CJobStatusSnapshot snapshot([&now] { return now; });
    TJobStatusEntry entry;
    entry.status = StatusOf(HashOf('a'), "seed");
    entry.status.is_seeding = true;
    entry.status.seeding_duration = std::chrono::seconds(10);
    snapshot.Add(1, HashOf('a'), entry);
    // The count at 59.5 s is 10 + 59.5, cut to 69; half a second more makes 70 and a full unsaved
    // minute. After the answer the unsaved part starts at zero: 30 s once the job resumes is too
    // little, and 40 s more once the session resumes makes 70 s.
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        switch (step.step) {
        case Step::Wait:
            break;
        case Step::PauseJob:
            snapshot.SetPaused(1, true);
            break;
        case Step::ResumeJob:
            snapshot.SetPaused(1, false);
            break;
        case Step::PauseSession:
            snapshot.SetSessionPaused(true);
            break;
        case Step::ResumeSession:
            snapshot.SetSessionPaused(false);
            break;
        case Step::Status: {
            // The library's own number replaces the counted one, 150 instead of 140, and counting
            // goes on from there. The 10 s jump belongs to the unsaved time too, so the answer
            // stays true.
            lt::torrent_status status = entry.status;
            status.seeding_duration = std::chrono::seconds(150);
            snapshot.Update(status);
            break;
        }
        case Step::Answered:
            // An answer marks the seeding time reached so far as saved. The total stays at 70, but
            // the unsaved part falls back to zero.
            snapshot.SetResumeDataCurrent(HashOf('a'));
            break;
        }
        now += step.ms;
        EXPECT_EQ(snapshot.SeedingSeconds(1), step.seconds);
        lt::torrent_status status;
        // The seconds must also be in the copied status, since a caller that reads
        // seeding_duration does not go through SeedingSeconds.
        ASSERT_TRUE(snapshot.GetStatus(1, status));
        EXPECT_EQ(status.seeding_duration.count(), step.seconds) << "what the sharing policy reads";
        EXPECT_EQ(snapshot.SeedingTimeUnsaved(1, 60), step.unsaved60);
    }
    // Even a threshold of zero seconds gives false when the job has no entry.
    EXPECT_FALSE(snapshot.SeedingTimeUnsaved(2, 0)) << "no entry";
}

TEST(JobStatusSnapshotTest, ResumeDataIsAskedForUntilAnsweredAndAgainOnceAStatusNeedsIt)
{
    // Each step in order on one entry of job 1 (hash 'a'); job 2 has none.
    enum class Step { Answered, AnsweredForAnother, Status, StatusNeedingSave };
    const struct {
        const char* name;
        Step step;
        bool needs;
    } steps[] = {
        {"a new entry", Step::Status, true},
        {"the library answered", Step::Answered, false},
        {"a status that needs no save (rates moved)", Step::Status, false},
        {"an answer for another torrent", Step::AnsweredForAnother, false},
        {"a status that needs a save", Step::StatusNeedingSave, true},
        {"answered again", Step::Answered, false},
    };
    CJobStatusSnapshot snapshot;
    TJobStatusEntry entry;
    entry.status = StatusOf(HashOf('a'), "first");
    snapshot.Add(1, HashOf('a'), entry);
    // The first step sends a status without the library's mark, and the entry must still need its
    // data: an ordinary update cannot take the place of an answer. The later ordinary status must
    // likewise not raise the need again.
    for (const auto& step : steps) {
        // Made anew in each step, so that need_save_resume from one step does not reach the next.
        lt::torrent_status status = StatusOf(HashOf('a'), "first");
        switch (step.step) {
        case Step::Answered:
            snapshot.SetResumeDataCurrent(HashOf('a'));
            break;
        case Step::AnsweredForAnother:
            snapshot.SetResumeDataCurrent(HashOf('b'));
            break;
        case Step::Status:
            status.upload_payload_rate += 1;
            snapshot.Update(status);
            break;
        case Step::StatusNeedingSave:
            status.need_save_resume = true;
            snapshot.Update(status);
            break;
        }
        EXPECT_EQ(snapshot.NeedsResumeData(1), step.needs) << step.name;
        // Unlike the seeding time, a missing entry counts as needing a save here: asking once too
        // often costs little, while skipping could lose the data.
        EXPECT_TRUE(snapshot.NeedsResumeData(2)) << step.name << ": a job without an entry is always asked";
    }
    // A job inserted again starts unanswered.
    snapshot.Erase(1);
    // The entry had been answered before it was erased. Nothing of that answer may carry over to
    // the new entry, although id and hash are the same.
    snapshot.Add(1, HashOf('a'), entry);
    EXPECT_TRUE(snapshot.NeedsResumeData(1));
}

class SnapshotJobManagerTest : public SeedingJobManagerTest<CJobManager> {
protected:
    void SetUp() override
    {
        // The manager gets its session from this function, so the tests can give it a hermetic one
        // in place of a session with ordinary settings.
        manager = new CJobManager([] { return MakeHermeticSession(); });
        ASSERT_NE(manager->GetSession(), nullptr);
    }
    // Pumps (the one-second timer runs) until `done`, at most 20 s.
    template <class Done> bool PumpUntil(Done done)
    {
        for (int i = 0; i < 200 && !done(); ++i)
            PumpMessages(100);
        // Asks once more after the loop, so a condition that came true during the last pump still
        // counts.
        return done();
    }
    // Returns a copy, so values read earlier do not move with later updates. A missing entry is
    // recorded as a failure, and the caller gets an empty entry and carries on.
    TJobStatusEntry Entry(unsigned id)
    {
        TJobStatusEntry entry;
        EXPECT_TRUE(manager->GetStatusSnapshot().Get(id, entry));
        return entry;
    }
};

TEST_F(SnapshotJobManagerTest, AJobsEntryAppearsAtOnceFollowsTheUpdatesAndGoesWithTheJob)
{
    CJobManager::TJob& job = AddSeedingJob("snapshot");
    // The id and the handle are copied because they are needed after EraseJob, when the job they
    // came from no longer exists.
    const unsigned id = job.id;
    const lt::torrent_handle handle = job.handle;
    // At once, without waiting for the timer.
    TJobStatusEntry entry = Entry(id);
    EXPECT_EQ(entry.status.name, "payload.bin");
    EXPECT_TRUE(entry.status.is_seeding);

    // Cleared before the pause, or the library's queue could start the torrent again and the
    // paused flag might not stay long enough to be seen.
    handle.unset_flags(lt::torrent_flags::auto_managed);
    handle.pause();
    EXPECT_TRUE(PumpUntil([&] { return static_cast<bool>(Entry(id).status.flags & lt::torrent_flags::paused); }))
        << "the state update after the one-second timer";
    EXPECT_TRUE(PumpUntil([&] { return Entry(id).extrasKnown; }));
    EXPECT_EQ(Entry(id).extras.wantedFiles, 1);
    EXPECT_EQ(Entry(id).extras.trackers.size(), 1u);

    manager->EraseJob(id);
    TJobStatusEntry gone;
    EXPECT_FALSE(manager->GetStatusSnapshot().Get(id, gone));
    handle.resume(); // the torrent lives on in the session and changes
    // Long enough for at least two ticks of the one-second timer, so a status caused by the resume
    // has time to arrive and be ignored.
    PumpMessages(2500);
    EXPECT_FALSE(manager->GetStatusSnapshot().Get(id, gone)) << "an update of a torrent with no job";
    EXPECT_EQ(manager->GetStatusSnapshot().Size(), 0u);
}

TEST_F(SnapshotJobManagerTest, TheJobSourceReadsTheSameTextsFromTheSnapshot)
{
    CJobManager::TJob& job = AddSeedingJob("source");
    ASSERT_TRUE(PumpUntil([&] { return Entry(job.id).extrasKnown; }));
    CJobManagerJobSource source;
    // With false the call sets the upload limit, as the checks of the handle and of
    // GetTorrentLimits show. 25600 bytes per second appear in the row as 25 kB/s, that is 25600 /
    // 1024.
    source.SetTorrentLimit(job.id, false, 25600);
    ASSERT_TRUE(PumpUntil([&] { return job.handle.upload_limit() == 25600; }));
    PumpMessages(1500); // a state update after every change

    // What the job's own getters (round trips) say is what the rows show.
    TTorrentRowFacts facts;
    // The facts come from the snapshot and are compared with getters that ask the library. The
    // state has to be settled by now, or the two could describe different moments.
    ASSERT_TRUE(source.GetRowFacts(job.id, facts));
    EXPECT_EQ(facts.name, job.GetName());
    EXPECT_EQ(TitleMarkup(facts.name, facts.stateText), job.GetTitleMarkup());
    EXPECT_EQ(facts.stateText, L"seeding");
    EXPECT_EQ(facts.progressText, job.GetProgressText());
    EXPECT_EQ(facts.uploadRateText, job.GetUploadRateText());
    EXPECT_EQ(facts.uploadRateText, L"0 B/s (25 kB/s)");
    EXPECT_EQ(facts.downloadRateText, job.GetDownloadRateText());
    EXPECT_EQ(facts.remainingText, job.GetRemainingTimeText());
    EXPECT_EQ(facts.peersText, job.GetPeersText());
    EXPECT_EQ(facts.seedsText, job.GetSeedsText());
    EXPECT_EQ(facts.savePath, job.GetSavePath());
    EXPECT_TRUE(facts.finished);
    EXPECT_EQ(facts.totalWanted, 200000);

    int upload = 0, download = 0;
    ASSERT_TRUE(source.GetTorrentLimits(job.id, upload, download));
    EXPECT_EQ(upload, 25600);
    // The download side was not limited, and -1 stands for no limit.
    EXPECT_EQ(download, -1);

    TSessionStatusFacts session;
    ASSERT_TRUE(source.GetSessionStatus(session));
    EXPECT_TRUE(session.listening);
    EXPECT_EQ(session.listenPort, manager->GetSession()->listen_port());
    EXPECT_FALSE(session.paused);
    EXPECT_EQ(session.downloadLimit, -1);

    std::wstring title, text;
    ASSERT_TRUE(source.GetTechInfo(job.id, title, text));
    EXPECT_EQ(title, L"payload.bin");
    const std::wstring hash = TorrentHashText(TorrentHash(info->info_hashes()));
    EXPECT_NE(text.find(L"Info hash: " + hash + L"\r\n"), std::wstring::npos) << platform::WideToUtf8(text);
    EXPECT_NE(text.find(L"Metadata: Yes\r\n"), std::wstring::npos) << platform::WideToUtf8(text);
    // 200000 bytes in pieces of 16384 make 12 full pieces and a rest, so 13 in all.
    EXPECT_NE(text.find(L"Pieces: 13 x 16 kB\r\nFiles: 1 (1)\r\n"), std::wstring::npos) << platform::WideToUtf8(text);
    EXPECT_NE(text.find(L"Total trackers: 1\r\n"), std::wstring::npos) << platform::WideToUtf8(text);

    // Pausing shows at once, before the next state update.
    source.Pause(job.id);
    // No messages are pumped between the pause and this read, so the new state can only come from
    // the pause call having changed the entry itself.
    ASSERT_TRUE(source.GetRowFacts(job.id, facts));
    EXPECT_TRUE(facts.paused);
    EXPECT_EQ(facts.stateText, L"paused");

    manager->EraseJob(job.id);
    EXPECT_FALSE(source.GetRowFacts(job.id, facts));
    EXPECT_FALSE(source.GetTechInfo(job.id, title, text));
}

TEST_F(SnapshotJobManagerTest, TheRowVersionFollowsTheJobsStateAndTheSessionPause)
{
    CJobManager::TJob& job = AddSeedingJob("version");
    CJobManagerJobSource source;
    const uint64_t first = source.GetRowVersion(job.id);
    EXPECT_NE(first, 0u);
    EXPECT_EQ(source.GetRowVersion(job.id), first) << "nothing changed";
    // SetState takes a whole state, so the current one is copied and one field changed; the other
    // settings of the job stay as they are.
    TorrentState state = job.state;
    state.seeding_option = 1;
    source.SetState(job.id, state);
    const uint64_t second = source.GetRowVersion(job.id);
    EXPECT_NE(second, first) << "the seeding option the row shows";
    // The pause belongs to the session and not to an entry, yet it has to be part of each row's
    // version, since a window that skips unchanged rows would otherwise keep the old titles.
    manager->GetStatusSnapshot().SetSessionPaused(true);
    EXPECT_NE(source.GetRowVersion(job.id), second) << "the session's pause changes every title";
    EXPECT_EQ(source.GetRowVersion(job.id + 1000), 0u) << "no job";
    // Read at once, each as alone.
    CJobManager::TJob& other = AddSeedingJob("version-other");
    // Neither sorted nor complete: the later job comes first and an unknown id stands in the
    // middle, so the answers must line up with the question and hold a 0 for the gap.
    const std::vector<unsigned> ids{other.id, job.id + 1000, job.id};
    const std::vector<uint64_t> alone{source.GetRowVersion(other.id), 0, source.GetRowVersion(job.id)};
    EXPECT_EQ(source.GetRowVersions(ids), alone);
    manager->GetStatusSnapshot().SetSessionPaused(false);
    // The batched read must pick up the pause as the single read does. Comparing with the values
    // from before the change shows that it moved, and the check after it that both reads still
    // agree.
    EXPECT_NE(source.GetRowVersions(ids), alone) << "the session's pause, read with them";
    EXPECT_EQ(source.GetRowVersions(ids),
              (std::vector<uint64_t>{source.GetRowVersion(other.id), 0, source.GetRowVersion(job.id)}));
}

TEST_F(SnapshotJobManagerTest, TheListVersionChangesWithEveryRowAndTheJobs)
{
    CJobManager::TJob& job = AddSeedingJob("list");
    const unsigned id = job.id;
    std::string otherFolder;
    std::shared_ptr<lt::torrent_info> otherInfo;
    // A second job makes it possible to change the order alone, and it keeps the list from being
    // empty once the first job is erased.
    InsertSeedingJob(*manager, "list-other", "other.bin", otherFolder, otherInfo);
    CJobManagerJobSource source;
    uint64_t last = source.GetListVersion();
    EXPECT_NE(last, 0u);
    EXPECT_EQ(source.GetListVersion(), last) << "nothing changed";
    CJobStatusSnapshot& snapshot = manager->GetStatusSnapshot();
    const struct {
        const char* name;
        std::function<void()> change;
        // False for a change that concerns the list but no single row. Moving rows must reach the
        // list version, while the row's own version need not change.
        bool rowChanges = true;
    } cases[] = {
        {"a status with a new rate",
         [&] {
             TJobStatusEntry entry;
             // Starts from the stored status, so the hash is right and the rate is the one
             // difference. The assertions inside these functions leave just the function, and the
             // loop then still checks the versions.
             ASSERT_TRUE(snapshot.Get(id, entry));
             entry.status.upload_payload_rate += 1000;
             ASSERT_TRUE(snapshot.Update(entry.status));
         }},
        {"the seeding option",
         [&] {
             TorrentState state = job.state;
             state.seeding_option = 2;
             source.SetState(id, state);
         }},
        {"the session's pause", [&] { snapshot.SetSessionPaused(true); }},
        {"a tracker reply awaited", [&] { job.SetTrackerReplied(false); }},
        {"the order alone",
         [&] {
             JobOrder& order = manager->GetJobOrder();
             ASSERT_EQ(order.size(), 2u);
             std::swap(order[0], order[1]);
         },
         false},
        {"the job erased", [&] { manager->EraseJob(id); }},
    };
    for (const auto& c : cases) {
        // Read right before the change, because earlier cases have already moved the row's
        // version.
        const uint64_t row = source.GetRowVersion(id);
        c.change();
        const uint64_t now = source.GetListVersion();
        EXPECT_NE(now, last) << c.name;
        EXPECT_NE(now, 0u) << c.name;
        // The last case erases the job, and a row that is gone has no version to compare.
        if (source.HasJob(id) && c.rowChanges) {
            EXPECT_NE(source.GetRowVersion(id), row) << c.name << ": the row's own version changed too";
        }
        // Each case is measured against the one before it, so a list version that moved once and
        // then stood still would be noticed.
        last = now;
    }
    EXPECT_EQ(source.GetListVersion(), last) << "nothing changed since";
}

TEST_F(SnapshotJobManagerTest, TheMainWindowsReadsOfItsRowsNeverWaitForTheJobLock)
{
    // The alert-pump thread takes the job lock for every alert (thousands at
    // a start); the window reads every row's version each refresh.
    CJobManager::TJob& job = AddSeedingJob("unlocked");
    const unsigned id = job.id;
    CJobManagerJobSource source;
    const uint64_t listVersion = source.GetListVersion();
    const uint64_t rowVersion = source.GetRowVersion(id);
    // The first promise tells that the lock is taken, the second that it may be given back.
    // Without the first, the reads could run before the other thread holds the lock and would
    // prove nothing.
    std::promise<void> held, release;
    std::thread holder([&] {
        std::lock_guard<std::mutex> guard(GetJobLock());
        held.set_value();
        // The time limit lets the thread end by itself if the release does not come.
        release.get_future().wait_for(std::chrono::seconds(30));
    });
    held.get_future().wait();
    // Runs on a thread of its own, so that a read which does wait for the lock shows up as a
    // timeout here and does not block the test.
    auto reads = std::async(std::launch::async, [&] {
        TTorrentRowFacts facts;
        return source.GetListVersion() == listVersion && source.GetRowVersion(id) == rowVersion &&
               source.GetRowVersions({id}) == std::vector<uint64_t>{rowVersion} && source.GetRowFacts(id, facts) &&
               facts.stateText == L"seeding";
    });
    // Ten seconds is well below the thirty for which the holder keeps the lock, so a blocked read
    // is still blocked when this wait ends.
    const bool done = reads.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    // Release and join come before the assertion. A failed ASSERT returns at once, and destroying
    // a thread that was not joined would end the program; the future also waits for its reads,
    // which need the lock free to finish.
    release.set_value();
    holder.join();
    ASSERT_TRUE(done) << "the reads waited for the job lock";
    EXPECT_TRUE(reads.get()) << "the same values as read without the lock held";
}

TEST(SnapshotDhtTest, TheStatusBarCountsTheNodesOfTheSessionsDht)
{
    // Two hermetic sessions with DHT on, each the other's only node.
    lt::settings_pack dht = HermeticSettings();
    dht.set_bool(lt::settings_pack::enable_dht, true);
    // Both sessions sit on the same loopback address, and these two restrictions limit how nodes
    // with equal or similar addresses are used.
    dht.set_bool(lt::settings_pack::dht_restrict_routing_ips, false);
    dht.set_bool(lt::settings_pack::dht_restrict_search_ips, false);
    std::unique_ptr<lt::session> other = MakeHermeticSession(dht);
    // Declared before the manager is made, so it is still there while the manager shuts down and
    // is deleted at the end.
    FakeJobManagerUi ui;
    auto* manager = new CJobManager([&dht] { return MakeHermeticSession(dht); });
    ASSERT_NE(manager->GetSession(), nullptr);
    CJobManagerJobSource source;
    TSessionStatusFacts facts;
    // Up to 300 rounds of 100 ms, about 30 s. GetSessionStatus stands first in the condition
    // because it fills the facts whose node count is read right after.
    for (int i = 0; i < 300 && (!source.GetSessionStatus(facts) || facts.dhtNodes == 0); ++i) {
        // Introduces the nodes to each other again about every two seconds, as a single packet may
        // be lost or come before the other side is ready.
        if (i % 20 == 0) {
            manager->GetSession()->add_dht_node({"127.0.0.1", other->listen_port()});
            other->add_dht_node({"127.0.0.1", manager->GetSession()->listen_port()});
        }
        PumpMessages(100);
    }
    EXPECT_GT(facts.dhtNodes, 0) << "the session's own count, after its statistics";
    manager->Shutdown();
    DeleteJobManager();
}

BOOL CALLBACK CollectWindow(HWND window, LPARAM found)
{
    // The window list travels through the LPARAM of EnumWindows as a pointer. Returning TRUE keeps
    // the enumeration going; FALSE would end it at this window.
    reinterpret_cast<std::vector<HWND>*>(found)->push_back(window);
    return TRUE;
}

std::vector<HWND> TopLevelWindows()
{
    std::vector<HWND> windows;
    ::EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&windows));
    return windows;
}

TEST_F(SnapshotJobManagerTest, OpenFolderOfASingleFileTorrentOpensItsFolder)
{
    // Under Wine too, where the shell refuses SEE_MASK_INVOKEIDLIST without
    // an item list ("Unable to open folder").
    ::OleInitialize(nullptr);
    CJobManager::TJob& job = AddSeedingJob("open-folder");
    // Taken before the folder is opened, so the clean-up below can tell the new window from folder
    // windows that were already there.
    const std::vector<HWND> before = TopLevelWindows();
    job.OpenFolder(nullptr);
    // An empty list means that no error was reported to the user. The condition in the output
    // keeps messages[0] from being read when there is none.
    EXPECT_TRUE(ui.messages.empty()) << (ui.messages.empty() ? "" : platform::WideToUtf8(ui.messages[0].text));
    // The shell's folder window belongs to another process: closed again.
    for (int i = 0; i < 100; ++i) {
        // Looks for up to about 10 s, since the shell opens its window at its own pace. The test
        // does not fail if none appears: what it checks is the missing error message.
        bool closed = false;
        for (HWND window : TopLevelWindows()) {
            DWORD process = 0;
            ::GetWindowThreadProcessId(window, &process);
            // A window is closed when it belongs to another process, is visible and was not there
            // before the call.
            if (process != ::GetCurrentProcessId() && ::IsWindowVisible(window) &&
                std::find(before.begin(), before.end(), window) == before.end()) {
                ::PostMessageW(window, WM_CLOSE, 0, 0);
                // Set after posting the request, without waiting for the window to go; the loop
                // ends after the first pass that found one.
                closed = true;
            }
        }
        if (closed)
            break;
        PumpMessages(100);
    }
    ::OleUninitialize();
}

TEST_F(SnapshotJobManagerTest, ResumeDataArrivingAfterTheRemovalWritesNothing)
{
    CJobManager::TJob& job = AddSeedingJob("late-resume");
    const lt::sha1_hash hash = TorrentHash(info->info_hashes());
    // The file name follows from the hash. Whatever is stored there is deleted first, so that a
    // file found later must have been written by this test.
    const std::wstring path = TorrentFilePath(hash, kFastResumeExtension);
    ::DeleteFileW(path.c_str());
    lt::add_torrent_params params;
    params.info_hashes = info->info_hashes();
    params.save_path = folder;

    manager->WriteFastResume(hash, params);
    // The write is finished in the background, so the file can be looked for only after the flush.
    // The second half needs it too: without it, a file still on its way would look like one that
    // was not written.
    manager->FlushResumeDataWrites();
    EXPECT_NE(::GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES) << "written while the job exists";
    ::DeleteFileW(path.c_str());

    manager->EraseJob(job.id);
    // The same call with the same data as before. The one difference is that the job is gone, so
    // the missing file must be due to the removal.
    manager->WriteFastResume(hash, params);
    manager->FlushResumeDataWrites();
    EXPECT_EQ(::GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES) << "the job is gone";
}

TEST_F(SnapshotJobManagerTest, TheSaveRoundSkipsAnsweredTorrentsAndSavesOneThatChangedSince)
{
    CJobManager::TJob& job = AddSeedingJob("save-round");
    const unsigned id = job.id;
    const lt::sha1_hash hash = TorrentHash(info->info_hashes());
    const std::wstring path = TorrentFilePath(hash, kFastResumeExtension);
    CJobStatusSnapshot& snapshot = manager->GetStatusSnapshot();
    // A new entry has had no answer from the library yet, so the first round has to include it.
    ASSERT_TRUE(snapshot.NeedsResumeData(id)) << "never asked";
    manager->SaveAllResumeData();
    // The answer arrives as an alert, which is why messages are pumped until the entry is marked
    // as current.
    ASSERT_TRUE(PumpUntil([&] { return !snapshot.NeedsResumeData(id); })) << "the library's answer";

    // A setting the resume data keeps: the library marks the torrent, the
    // next state update says so, and the next round writes the file.
    ::DeleteFileW(path.c_str());
    // The limit is set on the handle directly and not through the manager. The need to save can
    // therefore come only from the library's mark in a later state update.
    job.handle.set_upload_limit(25600);
    ASSERT_TRUE(PumpUntil([&] { return snapshot.NeedsResumeData(id); })) << "a status that needs saving";
    manager->SaveAllResumeData();
    // Waits for the file itself. It was deleted after the first round, so its return shows that
    // the second round did not skip the torrent.
    EXPECT_TRUE(PumpUntil([&] { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }))
        << "the changed torrent's resume data written";
    EXPECT_TRUE(PumpUntil([&] { return !snapshot.NeedsResumeData(id); }));
}

// An alert of our own, so that a handler fails on purpose.
class TestAlert final : public lt::alert {
public:
    explicit TestAlert(std::string text, bool fail) : m_text(std::move(text)), m_fail(fail) {}
    int type() const noexcept override { return 9999; }
    const char* what() const noexcept override { return "test_alert"; }
    std::string message() const override
    {
        // The exception comes out of message(), so it is raised while the alert is being handled.
        // what() still works and gives the log a name for the alert.
        if (m_fail)
            throw std::runtime_error("no message");
        return m_text;
    }
    lt::alert_category_t category() const noexcept override { return lt::alert_category::status; }

private:
    std::string m_text;
    bool m_fail;
};

TEST_F(SnapshotJobManagerTest, AnExceptionInOneAlertHandlerIsLoggedAndTheNextAlertIsHandled)
{
    std::wstring recent;
    manager->GetLog().SetStoreToFile(recent, false);
    CAlertDispatcher dispatcher(*manager);
    // The failing alert comes first, so the second one shows whether the dispatcher is still
    // working after the exception.
    const TestAlert failing("first", true), next("the next one", false);
    dispatcher.DispatchAlert(&failing);
    dispatcher.DispatchAlert(&next);
    // The log text comes back through the string passed by reference, so it is fetched again after
    // both alerts have been dispatched.
    manager->GetLog().SetStoreToFile(recent, false);
    // Expects the alert's name from what() and the text of the exception in one line, so a reader
    // of the log can tell which alert failed and why.
    const size_t failure = recent.find(L"Alert handler failed (test_alert): no message");
    const size_t handled = recent.find(L"Alert: the next one");
    EXPECT_NE(failure, std::wstring::npos) << platform::WideToUtf8(recent);
    EXPECT_NE(handled, std::wstring::npos) << platform::WideToUtf8(recent);
    // Both positions were found, so this compares the order of the lines: the failure is logged
    // when it happens and not after the next alert.
    EXPECT_LT(failure, handled);
}

// Every alert of a job's torrent writes its line in the text log; the
// tracker's answer to a scrape too, not only the job's counters.
TEST_F(SnapshotJobManagerTest, AScrapeReplyWritesItsAlertLine)
{
    CJobManager::TJob& job = AddSeedingJob("scrape-line");
    // The alert keeps its texts in this allocator, so it is declared first and outlives the alert.
    lt::aux::stack_allocator alloc;
    // Built by hand with made-up counts, so no tracker has to answer. The handle is that of a real
    // job, because the line is expected for an alert that belongs to a job's torrent.
    const lt::scrape_reply_alert scrape(alloc, job.handle, lt::tcp::endpoint(), 3, 5, "http://127.0.0.1:1/announce",
                                        lt::protocol_version::V1);
    std::wstring recent;
    manager->GetLog().SetStoreToFile(recent, false);
    CAlertDispatcher dispatcher(*manager);
    dispatcher.DispatchAlert(&scrape);
    manager->GetLog().SetStoreToFile(recent, false);
    // Built from the alert's own message, so the test does not depend on how the library words it.
    const std::wstring line = L"Alert: " + platform::Utf8ToWide(scrape.message());
    EXPECT_NE(recent.find(line), std::wstring::npos) << platform::WideToUtf8(recent);
}

} // namespace
