/*
 * Moves libtorrent's disk work off the calling thread: each operation becomes a closure in a
 * queue, and one worker thread runs the closures in order against a posix_disk_io back end. Post
 * and async_write add to the queue under m_lock, and Run takes the whole queue at once and works
 * through it unlocked. async_write also counts the bytes waiting, so that writers can be told to
 * pause and OnWritten can tell them to go on. Stop lets the worker empty the queue, joins it and
 * then aborts the back end; calls made after that run on the caller's thread.
 */
#include "engine/DiskWorker.h"

#include <exception>
#include <future>
#include <utility>

#include <boost/asio/post.hpp>
#include <libtorrent/disk_buffer_holder.hpp>
#include <libtorrent/disk_observer.hpp>
#include <libtorrent/peer_request.hpp>
#include <libtorrent/posix_disk_io.hpp>
#include <libtorrent/settings_pack.hpp>

namespace {

// Holds an SRWLOCK exclusively for the length of a scope. Such a lock is not recursive, so a
// thread that already has it must not build a second guard on it.
class CExclusive {
public:
    explicit CExclusive(SRWLOCK& lock) : m_lock(lock) { ::AcquireSRWLockExclusive(&m_lock); }
    ~CExclusive() { ::ReleaseSRWLockExclusive(&m_lock); }
    // A copy would release the same lock a second time.
    CExclusive(const CExclusive&) = delete;
    CExclusive& operator=(const CExclusive&) = delete;

private:
    SRWLOCK& m_lock;
};

} // namespace

CDiskWorker::CDiskWorker(lt::io_context& ios, lt::settings_interface const& settings, lt::counters& counters)
    : m_ios(ios), m_settings(settings), m_backEnd(lt::posix_disk_io_constructor(ios, settings, counters))
{
    // Started in the body, when the back end and the other members initialised before it exist,
    // because Run may use them immediately.
    m_thread = std::thread([this] { Run(); });
}

CDiskWorker::~CDiskWorker()
{
    // Does nothing if abort has already stopped the worker.
    Stop();
    // The storages go before the back end (member order): late calls of
    // libtorrent after abort still find theirs.
}

void CDiskWorker::Post(std::function<void()> job)
{
    // `job` is moved from only when it is queued, so it is still intact for the direct call at the
    // end.
    bool queued = false;
    bool wake = false;
    {
        CExclusive guard(m_lock);
        if (!m_stopping) {
            m_jobs.push_back(std::move(job));
            queued = true;
            // m_idle is read and cleared in the same hold, so only the first post after the worker
            // went to sleep signals it. Further posts before it wakes skip the needless call.
            wake = m_idle;
            m_idle = false;
        }
    }
    // Signalled after the lock is released, so the worker does not wake only to wait for it.
    if (wake)
        ::WakeConditionVariable(&m_wake);
    if (!queued)
        job(); // called after abort: the worker is gone, the caller is the only user
}

void CDiskWorker::Run()
{
    std::deque<std::function<void()>> batch;
    for (;;) {
        {
            CExclusive guard(m_lock);
            // A loop, because condition variables can wake without a signal; the queue and the
            // stop flag decide.
            while (m_jobs.empty() && !m_stopping) {
                m_idle = true;
                ::SleepConditionVariableSRW(&m_wake, &m_lock, INFINITE, 0);
            }
            m_idle = false;
            // Empty here can only mean stopping. Jobs still queued when Stop is called are
            // therefore run before the thread ends.
            if (m_jobs.empty())
                break;
            // Takes every waiting job in one short hold. The jobs then run without the lock, so
            // posting is not held up by disk access and a job can take m_lock itself, as OnWritten
            // does.
            batch.swap(m_jobs);
        }
        for (std::function<void()>& job : batch) {
            try {
                job();
            } catch (const std::exception&) {
                // Only allocation can throw here; the job's handler is lost
                // with it, as it would be on the network thread, and the next
                // job runs.
            }
        }
        // Must come before the next swap, which would otherwise put the finished jobs back into
        // m_jobs to run again. It also frees what the closures captured.
        batch.clear();
    }
}

void CDiskWorker::Stop()
{
    {
        CExclusive guard(m_lock);
        // A second call returns at once, so the thread is joined only once.
        if (m_stopping)
            return;
        m_stopping = true;
    }
    ::WakeConditionVariable(&m_wake);
    // Waits until the queue is drained, so the back end is aborted only after its last queued job.
    // It must not be reached from a job, as the worker cannot join itself.
    m_thread.join();
    m_backEnd->abort(true);
}

void CDiskWorker::OnWritten(int bytes)
{
    const std::int64_t limit = m_settings.get_int(lt::settings_pack::max_queued_disk_bytes);
    std::vector<std::weak_ptr<lt::disk_observer>> tell;
    {
        CExclusive guard(m_lock);
        m_queuedBytes -= bytes;
        // Writers are released at half the limit, not just below it, so they do not stop and start
        // with each block. With a limit of 1000 bytes they pause above 1000 and continue at 500 or
        // less.
        if (m_queuedBytes <= limit / 2)
            tell.swap(m_waiting);
    }
    // on_disk is posted to the io_context and so runs on the network thread, not on this worker.
    // The weak pointer is locked only then, and an observer that has gone by that time is skipped.
    for (auto& observer : tell)
        boost::asio::post(m_ios, [observer] {
            if (auto o = observer.lock())
                o->on_disk();
        });
}

lt::storage_holder CDiskWorker::new_torrent(lt::storage_params const& p, std::shared_ptr<void> const& torrent)
{
    // The job captures the promise and the parameters by reference, which holds because this
    // function blocks on the future until the job has finished with them.
    std::promise<lt::storage_index_t> added;
    Post([&] {
        // The exception must travel through the promise: Run would swallow it, and the caller
        // would wait forever for a value.
        try {
            lt::storage_holder holder = m_backEnd->new_torrent(p, torrent);
            const lt::storage_index_t index = holder;
            // The back end's holder stays here and keeps the storage alive. The caller gets a
            // second holder for the same index tied to this object, whose release calls
            // remove_torrent below.
            m_storages[index] = std::move(holder);
            added.set_value(index);
        } catch (...) {
            added.set_exception(std::current_exception());
        }
    });
    return lt::storage_holder(added.get_future().get(), *this);
}

void CDiskWorker::remove_torrent(lt::storage_index_t storage)
{
    // Queued behind the jobs already posted for this storage, so they still find it.
    Post([this, storage] { m_storages.erase(storage); });
}

void CDiskWorker::async_read(lt::storage_index_t storage, lt::peer_request const& r,
                             std::function<void(lt::disk_buffer_holder, lt::storage_error const&)> handler,
                             lt::disk_job_flags_t flags)
{
    // The closure owns copies of its arguments because it runs after this call has returned. It is
    // mutable so that the handler can be moved on to the back end, as in the wrappers below.
    Post([this, storage, r, h = std::move(handler), flags]() mutable {
        m_backEnd->async_read(storage, r, std::move(h), flags);
    });
}

bool CDiskWorker::async_write(lt::storage_index_t storage, lt::peer_request const& r, char const* buf,
                              std::shared_ptr<lt::disk_observer> o,
                              std::function<void(lt::storage_error const&)> handler, lt::disk_job_flags_t flags)
{
    // The caller reuses `buf` once this returns.
    auto block = std::make_shared<std::vector<char>>(buf, buf + r.length);
    const std::int64_t limit = m_settings.get_int(lt::settings_pack::max_queued_disk_bytes);
    bool full = false;
    // The block is held by a shared_ptr, so copying the std::function would not copy its bytes.
    std::function<void()> job = [this, storage, r, block, h = std::move(handler), flags]() mutable {
        // The back end gets no observer, since the pausing of writers is handled here.
        // posix_disk_io writes within the call, so the block can be freed right after it.
        m_backEnd->async_write(storage, r, block->data(), nullptr, std::move(h), flags);
        block.reset();
        OnWritten(r.length);
    };
    bool queued = false;
    bool wake = false;
    {
        // Not done through Post: the byte count, the queue and the waiting list have to change in
        // one hold. Otherwise the worker could finish the writes before the observer is listed,
        // and nobody would call it.
        CExclusive guard(m_lock);
        // Counted even when stopping, because the job subtracts the same length in OnWritten
        // whichever thread runs it.
        m_queuedBytes += r.length;
        if (!m_stopping) {
            m_jobs.push_back(std::move(job));
            queued = true;
            wake = m_idle;
            m_idle = false;
            // Exactly at the limit is not yet full. With a limit of 1048576 and blocks of 16384,
            // 64 queued blocks return false and the 65th returns true. That block is still
            // accepted; the result only asks the caller to wait for on_disk.
            full = m_queuedBytes > limit;
            if (full && o)
                m_waiting.push_back(o);
        }
    }
    if (wake)
        ::WakeConditionVariable(&m_wake);
    if (!queued)
        job(); // after abort, as Post does
    return full;
}

void CDiskWorker::async_hash(
    lt::storage_index_t storage, lt::piece_index_t piece, lt::span<lt::sha256_hash> v2, lt::disk_job_flags_t flags,
    std::function<void(lt::piece_index_t, lt::sha1_hash const&, lt::storage_error const&)> handler)
{
    // `v2` stays valid until the handler runs (the torrent's block hashes).
    Post([this, storage, piece, v2, flags, h = std::move(handler)]() mutable {
        // Runs after the writes posted before it, so the hash covers those blocks.
        m_backEnd->async_hash(storage, piece, v2, flags, std::move(h));
    });
}

void CDiskWorker::async_hash2(
    lt::storage_index_t storage, lt::piece_index_t piece, int offset, lt::disk_job_flags_t flags,
    std::function<void(lt::piece_index_t, lt::sha256_hash const&, lt::storage_error const&)> handler)
{
    Post([this, storage, piece, offset, flags, h = std::move(handler)]() mutable {
        m_backEnd->async_hash2(storage, piece, offset, flags, std::move(h));
    });
}

void CDiskWorker::async_move_storage(
    lt::storage_index_t storage, std::string p, lt::move_flags_t flags,
    std::function<void(lt::status_t, std::string const&, lt::storage_error const&)> handler)
{
    Post([this, storage, p = std::move(p), flags, h = std::move(handler)]() mutable {
        m_backEnd->async_move_storage(storage, std::move(p), flags, std::move(h));
    });
}

void CDiskWorker::async_release_files(lt::storage_index_t storage, std::function<void()> handler)
{
    Post([this, storage, h = std::move(handler)]() mutable { m_backEnd->async_release_files(storage, std::move(h)); });
}

void CDiskWorker::async_check_files(lt::storage_index_t storage, lt::add_torrent_params const* resume_data,
                                    lt::aux::vector<std::string, lt::file_index_t> links,
                                    std::function<void(lt::status_t, lt::storage_error const&)> handler)
{
    // The torrent keeps `resume_data` until the check's handler has run.
    Post([this, storage, resume_data, links = std::move(links), h = std::move(handler)]() mutable {
        m_backEnd->async_check_files(storage, resume_data, std::move(links), std::move(h));
    });
}

void CDiskWorker::async_stop_torrent(lt::storage_index_t storage, std::function<void()> handler)
{
    Post([this, storage, h = std::move(handler)]() mutable { m_backEnd->async_stop_torrent(storage, std::move(h)); });
}

void CDiskWorker::async_rename_file(
    lt::storage_index_t storage, lt::file_index_t index, std::string name,
    std::function<void(std::string const&, lt::file_index_t, lt::storage_error const&)> handler)
{
    Post([this, storage, index, name = std::move(name), h = std::move(handler)]() mutable {
        m_backEnd->async_rename_file(storage, index, std::move(name), std::move(h));
    });
}

void CDiskWorker::async_delete_files(lt::storage_index_t storage, lt::remove_flags_t options,
                                     std::function<void(lt::storage_error const&)> handler)
{
    Post([this, storage, options, h = std::move(handler)]() mutable {
        m_backEnd->async_delete_files(storage, options, std::move(h));
    });
}

void CDiskWorker::async_set_file_priority(
    lt::storage_index_t storage, lt::aux::vector<lt::download_priority_t, lt::file_index_t> prio,
    std::function<void(lt::storage_error const&, lt::aux::vector<lt::download_priority_t, lt::file_index_t>)> handler)
{
    Post([this, storage, prio = std::move(prio), h = std::move(handler)]() mutable {
        m_backEnd->async_set_file_priority(storage, std::move(prio), std::move(h));
    });
}

void CDiskWorker::async_clear_piece(lt::storage_index_t storage, lt::piece_index_t index,
                                    std::function<void(lt::piece_index_t)> handler)
{
    Post([this, storage, index, h = std::move(handler)]() mutable {
        m_backEnd->async_clear_piece(storage, index, std::move(h));
    });
}

// The portable back end keeps no counters and no file states of its own.
void CDiskWorker::update_stats_counters(lt::counters&) const {}

std::vector<lt::open_file_state> CDiskWorker::get_status(lt::storage_index_t) const
{
    return {};
}

void CDiskWorker::abort(bool)
{
    // The flag is ignored: the call always waits for the worker to finish.
    Stop();
}

// Nothing to do, because each post wakes the worker when it is idle.
void CDiskWorker::submit_jobs() {}

void CDiskWorker::settings_updated()
{
    // Queued like the rest, so the back end takes up new settings between two jobs and not in the
    // middle of one.
    Post([this] { m_backEnd->settings_updated(); });
}

// Has the shape libtorrent expects of a disk I/O constructor, so it can be set in the session's
// parameters.
std::unique_ptr<lt::disk_interface> DiskWorkerConstructor(lt::io_context& ios, lt::settings_interface const& settings,
                                                          lt::counters& counters)
{
    return std::make_unique<CDiskWorker>(ios, settings, counters);
}
