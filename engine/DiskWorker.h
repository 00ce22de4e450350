#pragma once
// The session's disk back end: libtorrent's portable one (patched to keep
// files open and hash pieces as they are written) run on a thread of its own,
// so that writing, reading and hashing do not hold up the network thread.
//
// Every call of libtorrent's network thread becomes a job in one queue, run
// in the order it came by the worker thread, which alone touches the portable
// back end; handlers are posted back to the network thread by that back end.
// new_torrent waits for its job. Blocks handed to async_write are copied into
// the queue; past `max_queued_disk_bytes` queued, async_write answers that the
// queue is full and the observer is told (on the network thread) once half of
// it is written. abort and the destructor run every queued job, then stop the
// thread. Owned by the session, which calls it from its network thread.
//
// The queue's lock and wake-up are an SRW lock and a condition variable: under
// Wine they wait in the process (futexes), where the C++ runtime's mutex and
// condition variable are kernel objects, a round trip to the Wine server each
// time. The worker is woken only when it waits for an empty queue and takes
// all queued jobs at once.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <thread>
#include <vector>
#include <windows.h>

#include <libtorrent/disk_interface.hpp>
#include <libtorrent/io_context.hpp>

class CDiskWorker final : public lt::disk_interface {
public:
    CDiskWorker(lt::io_context& ios, lt::settings_interface const& settings, lt::counters& counters);
    ~CDiskWorker() override;

    lt::storage_holder new_torrent(lt::storage_params const& p, std::shared_ptr<void> const& torrent) override;
    void remove_torrent(lt::storage_index_t storage) override;
    void async_read(lt::storage_index_t storage, lt::peer_request const& r,
                    std::function<void(lt::disk_buffer_holder, lt::storage_error const&)> handler,
                    lt::disk_job_flags_t flags) override;
    bool async_write(lt::storage_index_t storage, lt::peer_request const& r, char const* buf,
                     std::shared_ptr<lt::disk_observer> o, std::function<void(lt::storage_error const&)> handler,
                     lt::disk_job_flags_t flags) override;
    void async_hash(lt::storage_index_t storage, lt::piece_index_t piece, lt::span<lt::sha256_hash> v2,
                    lt::disk_job_flags_t flags,
                    std::function<void(lt::piece_index_t, lt::sha1_hash const&, lt::storage_error const&)> handler)
        override;
    void async_hash2(lt::storage_index_t storage, lt::piece_index_t piece, int offset, lt::disk_job_flags_t flags,
                     std::function<void(lt::piece_index_t, lt::sha256_hash const&, lt::storage_error const&)> handler)
        override;
    void async_move_storage(lt::storage_index_t storage, std::string p, lt::move_flags_t flags,
                            std::function<void(lt::status_t, std::string const&, lt::storage_error const&)> handler)
        override;
    void async_release_files(lt::storage_index_t storage, std::function<void()> handler) override;
    void async_check_files(lt::storage_index_t storage, lt::add_torrent_params const* resume_data,
                           lt::aux::vector<std::string, lt::file_index_t> links,
                           std::function<void(lt::status_t, lt::storage_error const&)> handler) override;
    void async_stop_torrent(lt::storage_index_t storage, std::function<void()> handler) override;
    void async_rename_file(lt::storage_index_t storage, lt::file_index_t index, std::string name,
                           std::function<void(std::string const&, lt::file_index_t, lt::storage_error const&)> handler)
        override;
    void async_delete_files(lt::storage_index_t storage, lt::remove_flags_t options,
                            std::function<void(lt::storage_error const&)> handler) override;
    void async_set_file_priority(
        lt::storage_index_t storage, lt::aux::vector<lt::download_priority_t, lt::file_index_t> prio,
        std::function<void(lt::storage_error const&, lt::aux::vector<lt::download_priority_t, lt::file_index_t>)>
            handler) override;
    void async_clear_piece(lt::storage_index_t storage, lt::piece_index_t index,
                           std::function<void(lt::piece_index_t)> handler) override;
    void update_stats_counters(lt::counters& c) const override;
    std::vector<lt::open_file_state> get_status(lt::storage_index_t storage) const override;
    void abort(bool wait) override;
    void submit_jobs() override;
    void settings_updated() override;

private:
    void Post(std::function<void()> job);
    void Run();
    // Runs every queued job, then ends the worker thread; once.
    void Stop();
    // A block written: its bytes leave the queue's count.
    void OnWritten(int bytes);

    lt::io_context& m_ios;
    lt::settings_interface const& m_settings;
    std::unique_ptr<lt::disk_interface> m_backEnd; // worker thread only, after construction
    std::map<lt::storage_index_t, lt::storage_holder> m_storages; // worker thread only

    SRWLOCK m_lock = SRWLOCK_INIT; // guards the members below
    CONDITION_VARIABLE m_wake = CONDITION_VARIABLE_INIT;
    std::deque<std::function<void()>> m_jobs;
    bool m_idle = false; // the worker waits for a job
    bool m_stopping = false;
    std::int64_t m_queuedBytes = 0;
    std::vector<std::weak_ptr<lt::disk_observer>> m_waiting; // told when the queue drains
    std::thread m_thread;
};

// For session_params::disk_io_constructor.
std::unique_ptr<lt::disk_interface> DiskWorkerConstructor(lt::io_context& ios, lt::settings_interface const& settings,
                                                          lt::counters& counters);
