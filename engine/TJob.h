#pragma once
// One torrent as the program manages it: the libtorrent handle, its stored
// state, its own log lines and the flag the tracker replies feed. Jobs live
// by value in the job manager's map; everything but Log, OnStateChanged and
// the tracker flag runs on the user-interface thread. The log lines and the
// tracker flag are guarded by the job lock (GetJobLock).
#include <cstdint>
#include <deque>
#include <string>
#include <vector>
#include <windows.h>

#include <libtorrent/fwd.hpp>
#include <libtorrent/torrent_handle.hpp>
#include <libtorrent/torrent_status.hpp>

#include "engine/TorrentState.h"

class TJob {
public:
    // A bound of our own: the report shows the most recent lines.
    static constexpr size_t kMaxLogLines = 5000;

    TJob(unsigned id, const lt::torrent_handle& handle);

    unsigned id;
    lt::torrent_handle handle;
    TorrentState state;

    void Pause();
    void Resume();
    // Every error, an invalid handle included, is swallowed.
    void ConnectPeer(const lt::tcp::endpoint& endpoint);
    // The result of writing "<HEX>.state"; E_HANDLE for an invalid handle.
    HRESULT SaveState();
    void SetState(const TorrentState& newState, bool save);
    void MarkCompleted();
    bool StartsResumed() const { return state.start_resumed; }

    // Alert-pump thread, with the job lock held (the job was looked up under
    // it). Every line goes to the job's log file; with addToReport also to
    // the lines the report window shows.
    void Log(const std::wstring& line, bool addToReport);
    // With the job lock held: the line joins the report lines (bounded).
    void AddReportLine(const std::wstring& line);
    // With the job lock held: "c:\log_<name>.log", the name read once (again
    // while the torrent has none yet).
    const std::wstring& GetLogFilePath();
    // With the job lock held: a torrent seen downloading waits for a tracker reply.
    void OnStateChanged();
    void SetTrackerReplied(bool replied) { m_trackerReplied = replied; }
    // With the job lock held; times of GetTickCount64. Errors leave the last
    // reply alone: each listen endpoint announces, and one may fail while
    // another is answered.
    void OnTrackerReply(uint64_t nowMs) { m_lastTrackerReplyMs = nowMs; }
    void OnScrapeReply(uint64_t nowMs) { m_lastScrapeMs = nowMs; }
    // Takes the job lock. The last successful reply and the last scrape, 0 for none.
    void GetTrackerReplyTimes(uint64_t& lastReplyMs, uint64_t& lastScrapeMs) const;
    // These take the job lock themselves.
    std::vector<std::wstring> GetReportLines() const;
    bool GetTrackerReplied() const;

    // Every second: pauses or removes (files kept) a finished, running torrent
    // whose seeding policy has ended.
    void ApplySeedingPolicy();

    // Posts the removal to the job manager.
    void PostRemove(bool deleteFiles) const;
    void OpenFolder(HWND owner) const;

    bool HasInfoHash(const lt::sha1_hash& hash) const;
    lt::torrent_status GetStatus() const;
    std::wstring GetSavePath() const;
    std::wstring GetContentPath() const;
    std::wstring GetName() const;
    std::wstring GetTitleMarkup() const;

    std::wstring GetUploadRateText() const;
    std::wstring GetDownloadRateText() const;
    std::wstring GetAddedOnText() const;
    std::wstring GetRemainingTimeText() const;
    std::wstring GetSeedsText() const;
    std::wstring GetPeersText() const;
    std::wstring GetProgressText() const;

private:
    std::deque<std::wstring> m_logLines;
    std::wstring m_logFilePath;
    bool m_logFilePathNamed = false;
    bool m_trackerReplied = true;
    uint64_t m_lastTrackerReplyMs = 0;
    uint64_t m_lastScrapeMs = 0;
};

// The torrent's name; "..." after `maxChars` characters (0: no limit). A
// name that is not UTF-8 is read in the ANSI code page; an invalid handle
// gives the empty text.
std::wstring GetTorrentName(const lt::torrent_handle& handle, unsigned maxChars);
// Empty on any error.
std::wstring GetTorrentStateText(const lt::torrent_handle& handle, bool trackerReplied);
std::wstring GetTorrentTitleMarkup(const lt::torrent_handle& handle, unsigned maxChars, bool trackerReplied);
float GetShareRatio(const lt::torrent_status& status);
// The library lets the rates of a paused torrent fade out over many seconds:
// a paused torrent (or any, in a paused session) moves nothing, so its rates are 0.
void ClearRatesWhenPaused(lt::torrent_status& status, bool sessionPaused);
