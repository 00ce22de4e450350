/*
 * Keeps lifetime usage figures by adding what the running session reports to bases read from a
 * file. Construction loads the file, the event methods raise counters in memory, and Update takes
 * the session's totals and decides whether a write is due. Destruction counts a clean end and
 * saves once more. The lock is not recursive, so the helpers with Locked in their name expect it
 * held and must not call the public methods that take it.
 */
#include "engine/Statistic.h"

#include <cstdint>
#include <iterator>

#include <libtorrent/bdecode.hpp>
#include <libtorrent/bencode.hpp>
#include <libtorrent/entry.hpp>
#include <libtorrent/session_stats.hpp>

#include "core/Format.h"
#include "core/LanguageManager.h"
#include "core/PlaceholderFormat.h"
#include "core/RegistrySettings.h"
#include "core/AtomicFile.h"
#include "resources/resource.h"

namespace {

constexpr int64_t kMicrosecondsPerSecond = 1000000;
constexpr size_t kMaxFileBytes = 64u << 10;

uint64_t SystemTicks()
{
    return ::GetTickCount64();
}

// Whole seconds, truncated to 32 bits as the file keeps them.
int32_t StoredSeconds(int64_t microseconds)
{
    // Going through unsigned types keeps the low 32 bits: 3000000000 seconds are stored as
    // -1294967296, and the cast to uint32_t in GetText makes 3000000000 of them again.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(microseconds / kMicrosecondsPerSecond)));
}

// A count read from the file may stand at its top already: it stays there.
void CountOne(int64_t& counter)
{
    // Without this test a damaged or edited file holding INT64_MAX would lead to signed overflow,
    // which is undefined.
    if (counter < INT64_MAX)
        ++counter;
}

} // namespace

CStatistic::CStatistic() : CStatistic(DefaultPath(), &SystemTicks) {}

// m_startTick is filled by calling m_tickSource, which works because the class declares
// m_tickSource first; members are initialized in the order of declaration, not of this list.
CStatistic::CStatistic(std::wstring path, TickSource tickSource)
    : m_path(std::move(path)), m_tickSource(tickSource ? tickSource : &SystemTicks), m_startTick(m_tickSource())
{
    Load();
}

CStatistic::~CStatistic()
{
    // Counted before the save, or the file would miss it. The running time written is that of the
    // last Update, as saving does not read the clock.
    OnCleanShutdown();
    Save();
}

std::wstring CStatistic::DefaultPath()
{
    const std::wstring& folder = GetSettings()->GetDataFolder();
    // An empty path switches the file off: Load returns at once and SaveLocked answers S_FALSE,
    // while counting in memory goes on.
    return folder.empty() ? std::wstring() : folder + L"statistic.crv";
}

void CStatistic::OnStart()
{
    std::lock_guard<std::mutex> guard(m_lock);
    // Only memory changes here; the next Update sees the count differ from m_saved and writes the
    // file.
    CountOne(m_startCount);
}

void CStatistic::OnCleanShutdown()
{
    std::lock_guard<std::mutex> guard(m_lock);
    CountOne(m_cleanShutdownCount);
}

void CStatistic::OnTorrentAdded()
{
    std::lock_guard<std::mutex> guard(m_lock);
    CountOne(m_torrentsAdded);
}

void CStatistic::OnTorrentCreated()
{
    std::lock_guard<std::mutex> guard(m_lock);
    CountOne(m_torrentsCreated);
}

void CStatistic::Update(int64_t sessionDownload, int64_t sessionUpload)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // The totals replace the earlier ones: 500 and then 700 bytes mean 700 for the session, not
    // 1200.
    m_sessionDownload = sessionDownload;
    m_sessionUpload = sessionUpload;
    // The clock gives milliseconds, the running times are kept in microseconds.
    m_sessionRunningTime = static_cast<int64_t>(m_tickSource() - m_startTick) * 1000;
    // Before the first successful save m_saved holds only zeros and says nothing about the file,
    // so m_everSaved forces a write.
    const bool countsMoved = !m_everSaved || m_saved.startCount != m_startCount ||
                             m_saved.cleanShutdownCount != m_cleanShutdownCount ||
                             m_saved.torrentsAdded != m_torrentsAdded || m_saved.torrentsCreated != m_torrentsCreated;
    // 60 seconds are 60000000 microseconds; after a save at 5 seconds of running time the next one
    // by time is due at 65.
    const bool periodOver = m_sessionRunningTime - m_savedAtRunningTime >= kSavePeriodSeconds * kMicrosecondsPerSecond;
    if (countsMoved || periodOver)
        SaveLocked(); // a failed write is tried again at the next update
}

// Keys in a fixed order; a present key that is not an integer ends the
// load. The three bases take effect as soon as they are read, the four
// counters only when every key was read.
void CStatistic::Load()
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_path.empty())
        return;
    // Load replaces the bases but leaves the session figures alone, so a later call while the
    // session runs would add this session's bytes to a base that may already hold them.
    std::string content;
    if (FAILED(ReadWholeFile(m_path, content, kMaxFileBytes)))
        return;
    lt::error_code ec;
    const lt::bdecode_node root = lt::bdecode(lt::span<const char>(content.data(), content.size()), ec);
    if (ec || root.type() != lt::bdecode_node::dict_t)
        return;
    // Absent: keeps value. Present but no integer: false.
    auto read = [&root](const char* key, int64_t& value) {
        const lt::bdecode_node node = root.dict_find(key);
        if (!node)
            return true;
        if (node.type() != lt::bdecode_node::int_t)
            return false;
        value = node.int_value();
        return true;
    };
    if (!read("total_download", m_baseDownload) || !read("total_upload", m_baseUpload))
        return;
    // Starts from the present base, since `read` leaves its target alone when the key is absent.
    int64_t seconds = m_baseRunningTime / kMicrosecondsPerSecond;
    if (!read("running_time", seconds))
        return;
    // The same cut to 32 bits as in StoredSeconds, so a larger number in the file cannot overflow
    // the multiplication.
    m_baseRunningTime = static_cast<int64_t>(static_cast<int32_t>(static_cast<uint32_t>(seconds))) *
                        kMicrosecondsPerSecond;
    // Read into copies, so that a good "start_count" followed by a text as "torrents_added"
    // changes none of the four.
    int64_t startCount = m_startCount;
    int64_t cleanShutdownCount = m_cleanShutdownCount;
    int64_t torrentsAdded = m_torrentsAdded;
    int64_t torrentsCreated = m_torrentsCreated;
    if (!read("start_count", startCount) || !read("clean_shutdown_count", cleanShutdownCount) ||
        !read("torrents_added", torrentsAdded) || !read("torrents_created", torrentsCreated))
        return;
    m_startCount = startCount;
    m_cleanShutdownCount = cleanShutdownCount;
    m_torrentsAdded = torrentsAdded;
    m_torrentsCreated = torrentsCreated;
}

HRESULT CStatistic::Save()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return SaveLocked();
}

HRESULT CStatistic::SaveLocked()
{
    if (m_path.empty())
        return S_FALSE;
    // One snapshot goes both into the file and into m_saved, so the comparison in Update is
    // against exactly what was written.
    const TCounters counters = CountersLocked();
    lt::entry dict(lt::entry::dictionary_t);
    dict["clean_shutdown_count"] = counters.cleanShutdownCount;
    dict["running_time"] = counters.runningTimeSeconds;
    dict["start_count"] = counters.startCount;
    dict["torrents_added"] = counters.torrentsAdded;
    dict["torrents_created"] = counters.torrentsCreated;
    dict["total_download"] = counters.totalDownload;
    dict["total_upload"] = counters.totalUpload;
    std::string content;
    lt::bencode(std::back_inserter(content), dict);
    const HRESULT hr = WriteFileAtomically(m_path, content);
    // After a failure the old marks stay, which keeps the reason for the save alive until one
    // succeeds.
    if (SUCCEEDED(hr)) {
        m_everSaved = true;
        m_saved = counters;
        m_savedAtRunningTime = m_sessionRunningTime;
    }
    return hr;
}

CStatistic::TCounters CStatistic::GetCounters() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return CountersLocked();
}

CStatistic::TCounters CStatistic::CountersLocked() const
{
    TCounters counters;
    counters.startCount = m_startCount;
    counters.cleanShutdownCount = m_cleanShutdownCount;
    // The base stays apart from the session's share, so saving often counts nothing twice: base
    // 1000 and session 200 give 1200 at every save.
    counters.totalDownload = m_baseDownload + m_sessionDownload;
    counters.totalUpload = m_baseUpload + m_sessionUpload;
    counters.torrentsAdded = m_torrentsAdded;
    counters.torrentsCreated = m_torrentsCreated;
    counters.runningTimeSeconds = StoredSeconds(TotalRunningMicroseconds());
    return counters;
}

std::wstring CStatistic::GetText() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    const std::wstring days = TranslateString(IDS_DAYS);
    const std::wstring hours = TranslateString(IDS_HOURS);
    auto duration = [&](int64_t microseconds) {
        return FormatDuration(static_cast<uint32_t>(StoredSeconds(microseconds)), days, hours);
    };
    // The first sizes and the first duration cover all runs, the last three values this session
    // alone.
    return FormatString(IDS_STATISTICS,
                        {m_startCount, FormatSize(m_baseDownload + m_sessionDownload),
                         FormatSize(m_baseUpload + m_sessionUpload), m_torrentsAdded, m_torrentsCreated,
                         duration(TotalRunningMicroseconds()), FormatSize(m_sessionDownload),
                         FormatSize(m_sessionUpload), duration(m_sessionRunningTime)});
}

std::pair<int64_t, int64_t> SessionTotalsFromCounters(lt::span<const int64_t> counters)
{
    // The names are looked up once, on the first call, because a metric's index does not change
    // while the program runs.
    static const int received = lt::find_metric_idx("net.recv_bytes");
    static const int sent = lt::find_metric_idx("net.sent_bytes");
    auto at = [&counters](int index) {
        // An unknown metric has index -1; it, or a counter list that is too short, gives 0 instead
        // of a read outside the span.
        return index >= 0 && index < static_cast<int>(counters.size()) ? counters[index] : int64_t{0};
    };
    return {at(received), at(sent)};
}
