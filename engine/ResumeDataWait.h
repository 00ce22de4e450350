#pragma once
// What the exit's save waits for: one answer to each of its own resume-data
// requests. The library answers a torrent's requests in order and stamps
// each answer when it makes it, so an answer stamped before the exit asked
// belongs to an earlier request (a timer round's, a pause's) and leaves the
// torrent awaited: its data may be older than the exit's.
// Any thread; the answers come from the alert pump's.
#include <cstddef>
#include <mutex>
#include <set>

#include <libtorrent/sha1_hash.hpp>
#include <libtorrent/time.hpp>

class CResumeDataWait {
public:
    // Forgets an earlier wait; `askedAt` is taken before the first request.
    void Begin(lt::time_point askedAt);
    // Before the torrent's request is made.
    void Await(const lt::sha1_hash& hash);
    // Resume data or a refusal, stamped `answeredAt`.
    void Answered(const lt::sha1_hash& hash, lt::time_point answeredAt);
    bool Done() const;
    // How many are still awaited; answers after it count for nothing.
    size_t End();

private:
    mutable std::mutex m_mutex;
    lt::time_point m_askedAt{};
    std::set<lt::sha1_hash> m_awaited;
};
