#pragma once
// The display texts of a torrent job, made from plain values so that they
// can be checked without a session. The job fills them from its handle.
#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <cstdint>
#include <string>
#include <windows.h>

struct TorrentStateFacts {
    bool sessionPaused = false;
    bool paused = false;
    bool autoManaged = false;
    int state = 0; // lt::torrent_status::state_t
    bool trackerReplied = true;
};

// The string id of the state word; 0 for the empty text.
UINT TorrentStateTextId(const TorrentStateFacts& facts);
std::wstring TorrentStateText(const TorrentStateFacts& facts);

// The first `maxChars` characters and "..." when longer; 0 keeps the whole name.
std::wstring TruncateName(const std::wstring& name, unsigned maxChars);
// Name, " <span style=11>", state word, "</span>".
std::wstring TitleMarkup(const std::wstring& name, const std::wstring& stateText);
// The same into `markup`, in its buffer when it is large enough.
void AssignTitleMarkup(std::wstring& markup, const std::wstring& name, const std::wstring& stateText);

// "1.5 kB/s", or with a per-torrent limit "1.5 kB/s (25 kB/s)". The library
// reports no limit as 0 or -1.
std::wstring RateText(int64_t rate, int limit);

// Upload over download, or over the wanted bytes before any download; in
// single precision, so 0/0 is not a number and x/0 infinite.
float ShareRatio(int64_t allTimeUpload, int64_t allTimeDownload, int64_t totalWanted);

// Seconds left at the current rate, 0 when unknown.
int64_t RemainingSeconds(int64_t totalWanted, float progress, int rate);
std::wstring RemainingTimeText(int64_t totalWanted, float progress, int rate);

// "2010-09-12 14:30:05"; empty for not_a_date_time.
std::wstring AddedOnText(const boost::posix_time::ptime& addedOn);

// Counts of -1 (the tracker did not say) fall back to the list counts.
std::wstring SeedsText(int numSeeds, int numComplete, int listSeeds);
std::wstring PeersText(int numPeers, int numComplete, int listSeeds, int numIncomplete, int listPeers);

struct ProgressFacts {
    bool finished = false;
    int64_t totalDone = 0;
    int64_t totalWanted = 0;
    float progress = 0.0f;
    int64_t allTimeUpload = 0;
    float shareRatio = 0.0f;
    std::wstring remainingTime; // empty when unknown
};
std::wstring ProgressText(const ProgressFacts& facts);

// Whether the seeding policy of a finished, running torrent has ended:
// option 1 by share ratio (a ratio that is not a number never ends it),
// option 2 by seeding time; any other option never ends.
// What the technical tooltip shows of the tracker: the announce interval
// (seconds from the last successful reply to the next announce, 0 before
// any reply) and the age of the swarm counts (-1 when none were received).
// Times in milliseconds of one monotonic clock, 0 for never; a reply counts
// as scrape data only when the tracker sent counts with it.
struct TrackerTimes {
    int64_t announceIntervalSeconds = 0;
    int64_t secondsSinceScrape = -1;
};
TrackerTimes TrackerTimesAt(uint64_t nowMs, uint64_t lastReplyMs, bool replyHadCounts, uint64_t lastScrapeMs,
                            int64_t nextAnnounceSeconds);

bool SeedingPolicyEnds(int64_t option, float shareRatio, float ratioLimit, int64_t seedingSeconds,
                       int64_t timeLimit);

// "c:\log_<name>.log": every character a file name may not hold becomes "_",
// so the file always lies in the root folder of drive C.
std::wstring JobLogFilePath(const std::wstring& torrentName);
