#include "engine/JobStatusSnapshot.h"

#include "core/InfoHash.h"

void CJobStatusSnapshot::Add(unsigned id, const lt::sha1_hash& hash, const TJobStatusEntry& entry)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_entries[id] = entry;
    m_ids[hash] = id;
}

void CJobStatusSnapshot::Erase(unsigned id)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_entries.erase(id);
    for (auto it = m_ids.begin(); it != m_ids.end();) {
        if (it->second == id)
            it = m_ids.erase(it);
        else
            ++it;
    }
}

void CJobStatusSnapshot::Clear()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_entries.clear();
    m_ids.clear();
}

bool CJobStatusSnapshot::Update(const lt::torrent_status& status)
{
    const lt::sha1_hash hash = TorrentHash(status.info_hashes);
    std::lock_guard<std::mutex> guard(m_lock);
    auto id = m_ids.find(hash);
    if (id == m_ids.end())
        return false;
    m_entries[id->second].status = status;
    return true;
}

std::vector<lt::torrent_handle> CJobStatusSnapshot::TakeHandlesNeedingExtras()
{
    std::lock_guard<std::mutex> guard(m_lock);
    std::vector<lt::torrent_handle> handles;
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
    entry.extras = extras;
    entry.extrasKnown = true;
    return true;
}

bool CJobStatusSnapshot::SetTrackers(const lt::sha1_hash& hash, std::vector<lt::announce_entry> trackers)
{
    std::lock_guard<std::mutex> guard(m_lock);
    auto id = m_ids.find(hash);
    if (id == m_ids.end())
        return false;
    m_entries[id->second].extras.trackers = std::move(trackers);
    return true;
}

void CJobStatusSnapshot::SetSession(const TSessionSnapshot& session)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_session = session;
    m_session.known = true;
}

void CJobStatusSnapshot::SetLimits(unsigned id, int upload, int download)
{
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_entries.find(id);
    if (it == m_entries.end())
        return;
    it->second.extras.uploadLimit = upload;
    it->second.extras.downloadLimit = download;
}

void CJobStatusSnapshot::SetPaused(unsigned id, bool paused)
{
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_entries.find(id);
    if (it == m_entries.end())
        return;
    lt::torrent_status& status = it->second.status;
    if (paused)
        status.flags = (status.flags | lt::torrent_flags::paused) & ~lt::torrent_flags::auto_managed;
    else
        status.flags = (status.flags | lt::torrent_flags::auto_managed) & ~lt::torrent_flags::paused;
}

void CJobStatusSnapshot::SetSessionPaused(bool paused)
{
    std::lock_guard<std::mutex> guard(m_lock);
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
    entry = it->second;
    return true;
}

bool CJobStatusSnapshot::GetStatus(unsigned id, lt::torrent_status& status) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_entries.find(id);
    if (it == m_entries.end())
        return false;
    status = it->second.status;
    return true;
}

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
