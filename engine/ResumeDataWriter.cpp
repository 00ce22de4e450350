/*
 * Hands resume writes to one worker thread through a list and an index into it by hash, both under
 * m_mutex. Queue adds or replaces an entry, Run takes the front one and calls Write with the lock
 * released, and m_changed wakes the worker as well as callers blocked in Cancel and Flush. Once
 * m_ended is set, Queue calls Write itself.
 */
#include "engine/ResumeDataWriter.h"

#include <system_error>
#include <utility>

#include "core/AtomicFile.h"
#include "platform/ExceptionLog.h"
#include "platform/WorkerThread.h"

CResumeDataWriter::CResumeDataWriter(KeepFunction keep, DoneFunction done, WriteFunction write)
    : m_keep(std::move(keep)), m_done(std::move(done)), m_write(std::move(write))
{
    if (!m_write)
        m_write = [](const std::wstring& path, const std::string& content) {
            return WriteFileAtomically(path, content);
        };
}

CResumeDataWriter::~CResumeDataWriter()
{
    Finish();
}

void CResumeDataWriter::Queue(const lt::sha1_hash& hash, const std::wstring& path, std::string content)
{
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        // Checked under the lock, so two callers cannot both start a thread.
        if (!m_ended && !m_thread.joinable()) {
            try {
                m_thread = std::thread([this] { Run(); });
            } catch (const std::system_error&) {
                m_ended = true;
            }
        }
        if (!m_ended) {
            // A write of this torrent still waiting is replaced in its place;
            // one under way is followed by this one.
            auto waiting = m_waiting.find(hash);
            // Queue A, B, then A again: the newer A is written first, in the old one's place. List
            // iterators survive changes to other entries, so the index may hold them.
            if (waiting != m_waiting.end()) {
                waiting->second->path = path;
                waiting->second->content = std::move(content);
            } else {
                m_waiting.emplace(hash, m_queue.insert(m_queue.end(), TWrite{hash, path, std::move(content)}));
            }
            m_changed.notify_all();
            return;
        }
    }
    // Outside the lock, as Write runs the callbacks. `content` is still whole here: each path that
    // moved it has returned.
    Write(TWrite{hash, path, std::move(content)});
}

void CResumeDataWriter::Cancel(const lt::sha1_hash& hash)
{
    bool dropped = false;
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        auto waiting = m_waiting.find(hash);
        if (waiting != m_waiting.end()) {
            m_queue.erase(waiting->second);
            m_waiting.erase(waiting);
            dropped = true;
        }
        // A write under way has already left m_waiting, so only m_writingHash shows it; writes of
        // other torrents are not waited for.
        m_changed.wait(lock, [this, &hash] { return !m_writing || m_writingHash != hash; });
    }
    try {
        if (dropped && m_done)
            m_done(hash); // someone may wait for it
    } catch (...) {
        platform::LogCurrentException(L"Resume data dropped");
    }
}

void CResumeDataWriter::Flush()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [this] { return m_ended || (m_queue.empty() && !m_writing); });
}

void CResumeDataWriter::Finish()
{
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_finishing = true;
        if (!m_thread.joinable())
            m_ended = true;
    }
    m_changed.notify_all();
    // Joined without the lock, which Run needs to drain the queue. A second call finds nothing to
    // join, so the destructor may follow an explicit Finish.
    if (m_thread.joinable())
        m_thread.join();
}

void CResumeDataWriter::Run()
{
    platform::SetThreadName(::GetCurrentThread(), L"crv-resume");
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return !m_queue.empty() || m_finishing; });
        // The queue is looked at before m_finishing counts, so entries left at Finish are still
        // written.
        if (m_queue.empty()) {
            m_ended = true; // from here on the callers write themselves
            m_changed.notify_all();
            return;
        }
        TWrite write = std::move(m_queue.front());
        m_waiting.erase(write.hash);
        m_queue.pop_front();
        // Set before the lock is released, so Cancel finds the write either waiting or under way,
        // never in between.
        m_writing = true;
        m_writingHash = write.hash;
        lock.unlock();
        Write(write);
        lock.lock();
        m_writing = false;
        m_changed.notify_all();
    }
}

void CResumeDataWriter::Write(const TWrite& write)
{
    try {
        if (!m_keep || m_keep(write.hash)) {
            m_write(write.path, write.content);
            // Removed while the file was written: its removal may have missed it.
            if (m_keep && !m_keep(write.hash))
                ::DeleteFileW(write.path.c_str());
        }
    } catch (...) {
        platform::LogCurrentException(L"Resume data write");
    }
    // A separate try: m_done is called even when the write was dropped or threw.
    try {
        if (m_done)
            m_done(write.hash);
    } catch (...) {
        platform::LogCurrentException(L"Resume data written");
    }
}
