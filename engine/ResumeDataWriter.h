#pragma once
// Writes the torrents' ".fastresume" files on a thread of its own, so that
// the alert-pump thread never waits for the disk. Each file is written whole
// (WriteFileAtomically). Per torrent the writes keep their order: data queued
// while an older write of the same torrent still waits replaces it, so an
// older resume never lands after a newer one.
// Queue, Cancel and Flush from any thread but the writer's own; Finish from
// the owner's thread. The callbacks run on the writer's thread, without the
// writer's lock; they must not wait for the thread that calls Cancel or Finish.
#include <condition_variable>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <windows.h>

#include <libtorrent/sha1_hash.hpp>

class CResumeDataWriter {
public:
    // Asked before a write (false: it is dropped) and after it (false: the
    // file is deleted again, its torrent went meanwhile).
    using KeepFunction = std::function<bool(const lt::sha1_hash& hash)>;
    // After each write: done, dropped or cancelled.
    using DoneFunction = std::function<void(const lt::sha1_hash& hash)>;
    using WriteFunction = std::function<HRESULT(const std::wstring& path, const std::string& content)>;

    CResumeDataWriter(KeepFunction keep, DoneFunction done, WriteFunction write = nullptr);
    ~CResumeDataWriter(); // Finish
    CResumeDataWriter(const CResumeDataWriter&) = delete;
    CResumeDataWriter& operator=(const CResumeDataWriter&) = delete;

    // The thread starts with the first write. After Finish (or when no thread
    // can be started) the write is made on the calling thread.
    void Queue(const lt::sha1_hash& hash, const std::wstring& path, std::string content);
    // The torrent's waiting write is dropped; one under way is waited for.
    void Cancel(const lt::sha1_hash& hash);
    // Returns once nothing is queued or being written.
    void Flush();
    // Writes what is queued, then ends the thread.
    void Finish();

private:
    struct TWrite {
        lt::sha1_hash hash;
        std::wstring path;
        std::string content;
    };
    void Run();
    void Write(const TWrite& write);

    KeepFunction m_keep;
    DoneFunction m_done;
    WriteFunction m_write;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::list<TWrite> m_queue;         // under m_mutex, at most one per torrent
    std::unordered_map<lt::sha1_hash, std::list<TWrite>::iterator> m_waiting; // under m_mutex: m_queue by torrent
    bool m_writing = false;            // under m_mutex
    lt::sha1_hash m_writingHash;       // under m_mutex, while m_writing
    bool m_finishing = false;          // under m_mutex
    bool m_ended = false;              // under m_mutex: no thread takes writes any more
    std::thread m_thread;
};
