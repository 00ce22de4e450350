// The ".fastresume" writer's thread: per torrent the newest data is the
// one left on disk, a removed torrent gets no file, and what is queued when
// the writer ends is written before Finish returns.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/AtomicFile.h"
#include "engine/ResumeDataWriter.h"
#include "platform/StringConv.h"
#include "TestTorrent.h"

namespace {

// Steps of a case. `busy`: the write is queued and held at the gate, under
// way, until `release`.
enum class Op { busy, queue, remove, cancel, release, flush, finishWhileHeld, finish };

struct Step {
    Op op;
    char torrent;
    // Left empty for the steps that write nothing; those without a torrent pass 0 as its letter.
    const char* content = "";
};

struct Case {
    const char* name;
    std::vector<Step> steps;
    std::map<char, std::string> files; // what is on disk at the end; absent torrents have no file
    std::vector<std::string> writes;   // "<torrent>:<content>" in the order they reached the disk
};

class ResumeDataWriterTest : public ::testing::Test {
protected:
    // The backslash belongs to `folder`: Path appends the file name straight to it, and Write
    // finds the torrent's letter at index folder.size().
    void SetUp() override { folder = platform::Utf8ToWide(MakeTestFolder("resume-writer")) + L"\\"; }

    static lt::sha1_hash Hash(char torrent)
    {
        lt::sha1_hash hash;
        hash[0] = static_cast<char>(torrent);
        return hash;
    }
    std::wstring Path(char torrent) const { return folder + std::wstring(1, torrent) + L".fastresume"; }

    // The write the writer's thread makes, held at the gate when asked.
    HRESULT Write(const std::wstring& path, const std::string& content)
    {
        {
            // The lock lives in a block of its own, and the wait gives it up while it sleeps;
            // otherwise Release could never get the mutex to open the gate.
            std::unique_lock<std::mutex> lock(mutex);
            if (holdNext) {
                // Used up by the first write that comes, so the writes behind it pass the gate
                // unheld.
                holdNext = false;
                atGate = true;
                changed.notify_all();
                // The bound keeps a failed test from hanging here for good. Its result is not
                // looked at: after 30 seconds the write simply goes on.
                changed.wait_for(lock, std::chrono::seconds(30), [this] { return released; });
                atGate = false;
            }
        }
        // Written with the mutex free, so the test's steps and the other callbacks can go on
        // meanwhile. The entry in `writes` follows the write, also when that failed, and so shows
        // attempts in the order they ended.
        const HRESULT hr = WriteFileAtomically(path, content);
        std::lock_guard<std::mutex> guard(mutex);
        writes.push_back(platform::WideToUtf8(path.substr(folder.size(), 1)) + ":" + content);
        return hr;
    }

    // Plays the steps on the test's thread, then compares the disk, the log of writes and the
    // torrents reported done. It returns void because ASSERT_TRUE may leave it early.
    void Run(const Case& c)
    {
        // The writer gets three callbacks: whether a torrent still has a job, the report that its
        // data is dealt with, and the write itself. Each locks the fixture's mutex, which is not
        // recursive, so the steps call the writer with that mutex free.
        CResumeDataWriter writer(
            [this](const lt::sha1_hash& hash) {
                std::lock_guard<std::mutex> guard(mutex);
                return jobs.count(hash) != 0;
            },
            [this](const lt::sha1_hash& hash) {
                std::lock_guard<std::mutex> guard(mutex);
                done.insert(hash);
            },
            [this](const std::wstring& path, const std::string& content) { return Write(path, content); });
        std::set<char> queued;
        for (const Step& step : c.steps) {
            switch (step.op) {
            case Op::busy: {
                {
                    // The gate is set before the data is queued: the writer's thread may take the
                    // write at once and would otherwise run past it.
                    std::lock_guard<std::mutex> guard(mutex);
                    holdNext = true;
                    released = false;
                }
                queued.insert(step.torrent);
                // The job must exist before Queue, since the writer asks `jobs` and would take a
                // torrent without one for removed.
                AddJob(step.torrent);
                writer.Queue(Hash(step.torrent), Path(step.torrent), step.content);
                std::unique_lock<std::mutex> lock(mutex);
                // Going on only when the write stands at the gate makes the next steps certain:
                // what they queue has to wait, and a removal meets a write under way.
                ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(30), [this] { return atGate; }))
                    << "the write never started";
                break;
            }
            case Op::queue:
                queued.insert(step.torrent);
                AddJob(step.torrent);
                writer.Queue(Hash(step.torrent), Path(step.torrent), step.content);
                break;
            // Only the job goes; the writer is not told. A case that wants its waiting write
            // dropped explicitly adds a cancel step.
            case Op::remove: {
                std::lock_guard<std::mutex> guard(mutex);
                jobs.erase(Hash(step.torrent));
                break;
            }
            case Op::cancel:
                writer.Cancel(Hash(step.torrent));
                break;
            case Op::release:
                Release();
                break;
            case Op::flush:
                writer.Flush();
                break;
            case Op::finishWhileHeld: {
                // The gate opens only once the end has begun: the writes
                // behind it are still waiting then.
                bool calling = false;
                // Finish waits for the held write, so it needs a thread of its own: called here it
                // would block the one thread that opens the gate.
                std::thread ending([&] {
                    {
                        std::lock_guard<std::mutex> guard(mutex);
                        calling = true;
                        changed.notify_all();
                    }
                    writer.Finish();
                });
                {
                    std::unique_lock<std::mutex> lock(mutex);
                    changed.wait(lock, [&] { return calling; });
                }
                Release();
                // The thread refers to `calling` and `writer`, both locals, so it has to be over
                // before this block is left.
                ending.join();
                break;
            }
            case Op::finish:
                writer.Finish();
                break;
            }
        }
        // Every case ends with a flush, the end, or a write made at once.
        for (char torrent : std::string("ABC")) {
            std::string content;
            const auto expected = c.files.find(torrent);
            if (expected == c.files.end()) {
                EXPECT_EQ(::GetFileAttributesW(Path(torrent).c_str()), INVALID_FILE_ATTRIBUTES)
                    << torrent << ": no file";
            } else {
                EXPECT_EQ(ReadWholeFile(Path(torrent), content), S_OK) << torrent;
                EXPECT_EQ(content, expected->second) << torrent;
            }
        }
        // Ends the writer's thread before the log is compared, so nothing is added to it any more.
        // A case that has already finished calls this a second time. The mutex is taken only
        // afterwards, as waiting writes need it.
        writer.Finish();
        std::lock_guard<std::mutex> guard(mutex);
        EXPECT_EQ(writes, c.writes);
        // Torrents cancelled or removed count too: in the cancelled case A is never written, yet
        // it must be reported done.
        for (char torrent : queued)
            EXPECT_EQ(done.count(Hash(torrent)), 1u) << torrent << ": a waiter would never hear of it";
    }

    void AddJob(char torrent)
    {
        std::lock_guard<std::mutex> guard(mutex);
        jobs.insert(Hash(torrent));
    }
    void Release()
    {
        std::lock_guard<std::mutex> guard(mutex);
        // Stays true until the next busy step resets it, so a release that comes before the wait
        // is not lost.
        released = true;
        changed.notify_all();
    }

    std::wstring folder;
    std::mutex mutex;
    std::condition_variable changed;
    bool holdNext = false;
    bool atGate = false;
    bool released = false;
    std::set<lt::sha1_hash> jobs;
    std::set<lt::sha1_hash> done;
    std::vector<std::string> writes;
};

TEST_F(ResumeDataWriterTest, NewestDataLastNothingForARemovedTorrentAndEverythingBeforeTheEnd)
{
    // In the first case B stands at the gate, so "new" replaces "old" before the thread reaches A,
    // and the log is B:b, A:new. In the case of the end with writes waiting, A keeps its place
    // ahead of C although its data was renewed last: B:b, A:a2, C:c.
    const Case cases[] = {
        {"two saves in a row while another torrent is written: the newer replaces the waiting one",
         {{Op::busy, 'B', "b"}, {Op::queue, 'A', "old"}, {Op::queue, 'A', "new"}, {Op::release, 0}, {Op::flush, 0}},
         {{'A', "new"}, {'B', "b"}},
         {"B:b", "A:new"}},
        {"two saves in a row, the first under way: the second follows it",
         {{Op::busy, 'A', "old"}, {Op::queue, 'A', "new"}, {Op::release, 0}, {Op::flush, 0}},
         {{'A', "new"}},
         {"A:old", "A:new"}},
        {"removed and cancelled while its write waits",
         {{Op::busy, 'B', "b"}, {Op::queue, 'A', "a"}, {Op::remove, 'A'}, {Op::cancel, 'A'}, {Op::release, 0},
          {Op::flush, 0}},
         {{'B', "b"}},
         {"B:b"}},
        {"removed while its write waits (no cancel)",
         {{Op::busy, 'B', "b"}, {Op::queue, 'A', "a"}, {Op::remove, 'A'}, {Op::release, 0}, {Op::flush, 0}},
         {{'B', "b"}},
         {"B:b"}},
        {"removed while its write is under way: the file goes again",
         {{Op::busy, 'A', "a"}, {Op::remove, 'A'}, {Op::release, 0}, {Op::flush, 0}},
         {},
         {"A:a"}},
        {"the end with writes waiting: all of them are on disk when it returns",
         {{Op::busy, 'B', "b"}, {Op::queue, 'A', "a"}, {Op::queue, 'C', "c"}, {Op::queue, 'A', "a2"},
          {Op::finishWhileHeld, 0}},
         {{'A', "a2"}, {'B', "b"}, {'C', "c"}},
         {"B:b", "A:a2", "C:c"}},
        {"after the end a write is made at once",
         {{Op::finish, 0}, {Op::queue, 'A', "a"}},
         {{'A', "a"}},
         {"A:a"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one fixture object, so the folder is asked for again and the three
        // records are emptied each time. The gate's flags need no reset, as a busy step sets them
        // itself.
        SetUp();
        jobs.clear();
        done.clear();
        writes.clear();
        Run(c);
    }
}

} // namespace
