/*
 * A mutex-guarded set of hashes: Begin empties it, Await adds, Answered removes, and Done tells
 * whether none is left.
 */
#include "engine/ResumeDataWait.h"

void CResumeDataWait::Begin(lt::time_point askedAt)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_askedAt = askedAt;
    m_awaited.clear();
}

void CResumeDataWait::Await(const lt::sha1_hash& hash)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_awaited.insert(hash);
}

void CResumeDataWait::Answered(const lt::sha1_hash& hash, lt::time_point answeredAt)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    // An answer stamped at the very moment of asking counts; a hash not in the set changes
    // nothing.
    if (answeredAt >= m_askedAt)
        m_awaited.erase(hash);
}

bool CResumeDataWait::Done() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_awaited.empty();
}

size_t CResumeDataWait::End()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    const size_t left = m_awaited.size();
    m_awaited.clear();
    return left;
}
