#pragma once
// Usage counters kept across runs in "statistic.crv" (a bencoded dictionary
// of seven integers). The job manager owns one for the whole run and calls
// it on the user-interface thread; one lock guards every member anyway.
// Destroying the object counts a clean shutdown and saves: destroy it only
// on the orderly exit path.
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <windows.h>

#include <libtorrent/span.hpp>

class CStatistic {
public:
    // The figures as the file keeps them (running time in whole seconds).
    struct TCounters {
        int64_t startCount = 0;
        int64_t cleanShutdownCount = 0;
        int64_t totalDownload = 0;
        int64_t totalUpload = 0;
        int64_t torrentsAdded = 0;
        int64_t torrentsCreated = 0;
        int64_t runningTimeSeconds = 0;
    };
    using TickSource = uint64_t (*)(); // milliseconds, never wrapping

    // "statistic.crv" in the data folder; no file at all when the data
    // folder could not be created.
    CStatistic();
    // For tests: any file and clock. An empty path keeps no file.
    CStatistic(std::wstring path, TickSource tickSource);
    ~CStatistic();
    CStatistic(const CStatistic&) = delete;
    CStatistic& operator=(const CStatistic&) = delete;

    // Once, after the session exists.
    void OnStart();
    void OnCleanShutdown();
    void OnTorrentAdded();
    void OnTorrentCreated();

    // Every second: the session's totals of all bytes received and sent
    // since it started, protocol overhead included. Saves the file when a
    // count (starts, shutdowns, torrents added or created) moved since the
    // last save, else at most once per kSavePeriodSeconds: the file lives in
    // the data folder, where every write wakes the folder watcher.
    void Update(int64_t sessionDownload, int64_t sessionUpload);
    static constexpr int64_t kSavePeriodSeconds = 60;

    // A missing or damaged file leaves what could be read (see the .cpp).
    void Load();
    // Writes the file through the atomic-write helper; the caller may ignore the result.
    HRESULT Save();
    // String 650 with the counters filled in.
    std::wstring GetText() const;
    TCounters GetCounters() const;

    static std::wstring DefaultPath();

private:
    HRESULT SaveLocked();
    TCounters CountersLocked() const; // the counters as the file keeps them
    int64_t TotalRunningMicroseconds() const { return m_baseRunningTime + m_sessionRunningTime; }

    std::wstring m_path;
    TickSource m_tickSource;
    uint64_t m_startTick;
    int64_t m_baseRunningTime = 0; // microseconds
    int64_t m_baseDownload = 0;
    int64_t m_baseUpload = 0;
    int64_t m_sessionDownload = 0;
    int64_t m_sessionUpload = 0;
    int64_t m_sessionRunningTime = 0; // microseconds
    int64_t m_startCount = 0;
    int64_t m_cleanShutdownCount = 0;
    int64_t m_torrentsAdded = 0;
    int64_t m_torrentsCreated = 0;
    // What the last successful save wrote, and the session running time then.
    TCounters m_saved;
    bool m_everSaved = false;
    int64_t m_savedAtRunningTime = 0; // microseconds
    mutable std::mutex m_lock;
};

// The session totals (received, sent) from the counters of a
// session_stats_alert: "net.recv_bytes" and "net.sent_bytes".
std::pair<int64_t, int64_t> SessionTotalsFromCounters(lt::span<const int64_t> counters);
