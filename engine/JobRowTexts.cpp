/*
 * Caches three row texts per job. Each method packs the values its text depends on into an array,
 * compares them and the language version with those kept, and formats again only on a difference.
 * The returned reference is to the kept string, which the next call of the same method may
 * replace.
 */
#include "engine/JobRowTexts.h"

#include <cstring>

#include "core/LanguageManager.h"
#include "engine/TJob.h"

namespace {

uint64_t LanguageNow()
{
    const CLanguageManager* manager = GetLanguageManager();
    return manager ? manager->GetTextsVersion() : 0;
}

// The exact bits let a float sit among the integers: 0.5 becomes 1056964608, where a plain cast
// would give 0 for every progress below 1.
int64_t BitsOf(float value)
{
    uint32_t bits = 0;
    static_assert(sizeof(value) == sizeof(bits));
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

} // namespace

const std::wstring& CJobRowTexts::Progress(const lt::torrent_status& status)
{
    // The rate counts only for the remaining time of an unfinished torrent,
    // and a paused one's as 0: a finished row resumed keeps its text.
    const bool paused = static_cast<bool>(status.flags & lt::torrent_flags::paused);
    // A paused torrent still reporting 500 B/s is keyed as 0, the same as when it has come to
    // rest.
    const int64_t rate = status.is_finished || paused ? 0 : status.download_payload_rate;
    const std::array<int64_t, 7> now{status.is_finished ? 1 : 0, status.total_done,      status.total_wanted,
                                     BitsOf(status.progress),  status.all_time_upload, status.all_time_download,
                                     rate};
    const uint64_t language = LanguageNow();
    if (!m_progress.Holds(language, now))
        m_progress = {true, language, now, ProgressTextOf(status)};
    return m_progress.text;
}

const std::wstring& CJobRowTexts::Peers(const lt::torrent_status& status)
{
    // Every value the text shows must be listed here, or a change of it would leave the old text
    // standing.
    const std::array<int64_t, 5> now{status.num_peers, status.num_complete, status.list_seeds, status.num_incomplete,
                                     status.list_peers};
    const uint64_t language = LanguageNow();
    if (!m_peers.Holds(language, now))
        m_peers = {true, language, now, PeersTextOf(status)};
    return m_peers.text;
}

const std::wstring& CJobRowTexts::Seeds(const lt::torrent_status& status)
{
    const std::array<int64_t, 3> now{status.num_seeds, status.num_complete, status.list_seeds};
    const uint64_t language = LanguageNow();
    if (!m_seeds.Holds(language, now))
        m_seeds = {true, language, now, SeedsTextOf(status)};
    return m_seeds.text;
}
