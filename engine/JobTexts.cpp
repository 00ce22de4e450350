/*
 * Turns the plain facts of a torrent job into the words and numbers its windows display. These
 * functions keep no state and take everything as arguments; sentences and state words come from
 * the language resources. Results feed one another: the share ratio goes into the seeding policy
 * and the progress text, and the remaining seconds become a text that may be empty. An unknown
 * value becomes an empty text, 0 or -1, which callers must expect.
 */
#include "engine/JobTexts.h"

#include <algorithm>

#include <boost/date_time/posix_time/posix_time.hpp>
#include <cmath>
#include <cstdio>
#include <limits>

#include "core/Format.h"
#include "core/LanguageManager.h"
#include "core/PlaceholderFormat.h"
#include "resources/resource.h"

namespace {

// lt::torrent_status::state_t
enum : int {
    // These must match the library's numbering, since the state arrives as a plain int.
    kQueuedForChecking = 0,
    kCheckingFiles = 1,
    kDownloadingMetadata = 2,
    kDownloading = 3,
    kFinished = 4,
    kSeeding = 5,
    kAllocating = 6,
};

} // namespace

UINT TorrentStateTextId(const TorrentStateFacts& facts)
{
    // The order of the tests matters: a paused session hides a torrent's own pause, and either
    // pause hides the state, so a paused seed never reads as seeding.
    if (facts.sessionPaused)
        return IDS_STATE_QUEUED;
    if (facts.paused)
        return facts.autoManaged ? IDS_STATE_QUEUED : IDS_STATE_PAUSED;
    switch (facts.state) {
    case kQueuedForChecking:
        return IDS_STATE_QUEUED_FOR_CHECKING;
    case kCheckingFiles:
        return IDS_STATE_CHECKING;
    case kDownloadingMetadata:
        return IDS_STATE_DOWNLOADING_METADATA;
    case kDownloading:
        return facts.trackerReplied ? IDS_STATE_DOWNLOADING : IDS_STATE_CONNECTING_TO_TRACKER;
    case kFinished:
    case kSeeding:
        return IDS_STATE_SEEDING;
    case kAllocating:
        return IDS_STATE_ALLOCATING;
    default:
        // An unlisted state gives 0, which TorrentStateText turns into an empty text without a
        // string lookup.
        return 0;
    }
}

std::wstring TorrentStateText(const TorrentStateFacts& facts)
{
    const UINT id = TorrentStateTextId(facts);
    return id ? TranslateString(id) : std::wstring();
}

std::wstring TruncateName(const std::wstring& name, unsigned maxChars)
{
    // The dots come on top of the limit: "abcdef" cut at 4 gives "abcd...", seven characters.
    if (maxChars == 0 || name.size() <= maxChars)
        return name;
    return name.substr(0, maxChars) + L"...";
}

std::wstring TitleMarkup(const std::wstring& name, const std::wstring& stateText)
{
    std::wstring markup;
    AssignTitleMarkup(markup, name, stateText);
    return markup;
}

void AssignTitleMarkup(std::wstring& markup, const std::wstring& name, const std::wstring& stateText)
{
    // The old content is overwritten before the state word is read, so stateText must not be the
    // same string as markup.
    markup.assign(name).append(L" <span style=11>").append(stateText).append(L"</span>");
}

std::wstring RateText(int64_t rate, int limit)
{
    if (limit <= 0)
        return FormatSize(rate) + L"/s";
    return FormatSize(rate) + L"/s (" + FormatSize(static_cast<int64_t>(limit)) + L"/s)";
}

float ShareRatio(int64_t allTimeUpload, int64_t allTimeDownload, int64_t totalWanted)
{
    const float up = static_cast<float>(allTimeUpload);
    // With 50 uploaded, nothing downloaded and 200 wanted, the ratio is 50 / 200 = 0.25.
    const float down = static_cast<float>(allTimeDownload != 0 ? allTimeDownload : totalWanted);
    return up / down;
}

int64_t RemainingSeconds(int64_t totalWanted, float progress, int rate)
{
    const float r = static_cast<float>(rate);
    if (r == 0.0f)
        return 0;
    const float w = static_cast<float>(totalWanted);
    // For 1000 wanted bytes, progress 0.25 and rate 50 this is (1000 - 250) / 50 = 15 seconds.
    const float seconds = (w - w * progress) / r;
    if (!std::isfinite(seconds) || seconds <= 0.0f)
        return 0;
    // Just below 2^63: converting a larger float to int64_t would be undefined.
    if (seconds >= 9.2e18f)
        return std::numeric_limits<int64_t>::max();
    // The fraction is cut off, so less than one second left becomes 0 and yields an empty text.
    return static_cast<int64_t>(seconds);
}

std::wstring RemainingTimeText(int64_t totalWanted, float progress, int rate)
{
    const int64_t seconds = RemainingSeconds(totalWanted, progress, rate);
    if (seconds == 0)
        return std::wstring();
    // Capped rather than cast, as 4294967296 seconds would wrap to 0.
    const uint32_t shown = seconds > 0xFFFFFFFFll ? 0xFFFFFFFFu : static_cast<uint32_t>(seconds);
    return FormatDuration(shown, TranslateString(IDS_DAYS), TranslateString(IDS_HOURS));
}

std::wstring AddedOnText(const boost::posix_time::ptime& addedOn)
{
    // Covers the infinities as well as not_a_date_time; none of them has calendar fields to print.
    if (addedOn.is_special())
        return std::wstring();
    const auto date = addedOn.date();
    const auto time = addedOn.time_of_day();
    wchar_t buffer[64];
    std::swprintf(buffer, 64, L"%04u-%02u-%02u %02u:%02u:%02u", static_cast<unsigned>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<unsigned>(time.hours()), static_cast<unsigned>(time.minutes()),
                  static_cast<unsigned>(time.seconds()));
    return buffer;
}

std::wstring SeedsText(int numSeeds, int numComplete, int listSeeds)
{
    return FormatString(IDS_SEEDS, {numSeeds, numComplete == -1 ? listSeeds : numComplete});
}

std::wstring PeersText(int numPeers, int numComplete, int listSeeds, int numIncomplete, int listPeers)
{
    // Each half falls back on its own: 10 complete, -1 incomplete and 4 listed peers give 14.
    // Seeds count as part of the swarm.
    const int swarm = (numComplete == -1 ? listSeeds : numComplete) + (numIncomplete == -1 ? listPeers : numIncomplete);
    return FormatString(IDS_PEERS, {numPeers, swarm});
}

std::wstring ProgressText(const ProgressFacts& facts)
{
    if (facts.finished)
        return FormatString(IDS_PROGRESS_FINISHED, {FormatSize(facts.totalDone), FormatSize(facts.allTimeUpload),
                                                     FormatRatio(facts.shareRatio)});
    // This replaces the empty remaining time, so the sentence has no gap.
    const std::wstring remaining =
        facts.remainingTime.empty() ? TranslateString(IDS_REMAINING_UNKNOWN) : facts.remainingTime;
    return FormatString(IDS_PROGRESS, {FormatSize(facts.totalDone), FormatSize(facts.totalWanted),
                                       static_cast<double>(facts.progress) * 100.0, remaining});
}

TrackerTimes TrackerTimesAt(uint64_t nowMs, uint64_t lastReplyMs, bool replyHadCounts, uint64_t lastScrapeMs,
                            int64_t nextAnnounceSeconds)
{
    const auto secondsSince = [nowMs](uint64_t thenMs) {
        // A time later than nowMs counts as 0 seconds ago; the unsigned subtraction would
        // otherwise wrap to a huge age.
        return static_cast<int64_t>((nowMs > thenMs ? nowMs - thenMs : 0) / 1000);
    };
    TrackerTimes times;
    // A reply 60 seconds ago and the next announce in 1740 give an interval of 1800. An overdue
    // announce adds 0.
    if (lastReplyMs)
        times.announceIntervalSeconds = std::max<int64_t>(0, nextAnnounceSeconds) + secondsSince(lastReplyMs);
    // The newer of the last scrape and the last reply with counts sets the age; with neither, it
    // stays -1.
    uint64_t counts = lastScrapeMs;
    if (replyHadCounts && lastReplyMs > counts)
        counts = lastReplyMs;
    if (counts)
        times.secondsSinceScrape = secondsSince(counts);
    return times;
}

bool SeedingPolicyEnds(int64_t option, float shareRatio, float ratioLimit, int64_t seedingSeconds,
                       int64_t timeLimit)
{
    switch (option) {
    case 1:
        // An infinite ratio ends the policy at any finite limit.
        return shareRatio >= ratioLimit; // false for not a number
    case 2:
        return seedingSeconds >= timeLimit;
    default:
        return false;
    }
}

std::wstring JobLogFilePath(const std::wstring& torrentName)
{
    std::wstring name = torrentName;
    for (wchar_t& c : name) {
        // Replaced one for one, so "a:b/c" gives "c:\log_a_b_c.log".
        if (c < 32 || c == L'\\' || c == L'/' || c == L':' || c == L'*' || c == L'?' || c == L'"' || c == L'<' ||
            c == L'>' || c == L'|')
            c = L'_';
    }
    return L"c:\\log_" + name + L".log";
}
