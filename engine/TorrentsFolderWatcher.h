#pragma once
// Finds the .torrent files of the data folder ("?*.torrent"): a scan on every
// change notification and at least every 5 seconds. New files are handed to
// `addBatch` (the user-interface thread adds them while this thread waits); a
// file whose adding failed or was refused is tried again at the next scan.
// Runs on the watcher thread.
#include <functional>
#include <list>
#include <string>
#include <vector>
#include <windows.h>

constexpr DWORD kRescanPeriodMs = 5000;
// New files handed to `addBatch` at once, at most: a start with a thousand
// stored torrents takes the session lock and the user-interface thread a few
// dozen times, not a thousand.
constexpr size_t kAddBatchSize = 64;

class CTorrentsFolderWatcher {
public:
    struct Hooks {
        // New files, in order, at most kAddBatchSize; a result per file,
        // true: a job holds the file (a missing result counts as false).
        std::function<std::vector<bool>(const std::vector<std::wstring>& paths)> addBatch;
        std::function<bool()> noJobs;                      // the job map is empty
        std::function<bool()> isInstalled;                 // an installed client never quits by itself
        std::function<void()> quit;
        std::function<void()> firstScanDone;
        // Paths taken in hand whose adding failed later: forgotten at the
        // start of the next scan, so they are tried again. May be empty.
        std::function<std::vector<std::wstring>()> takeFailed;
    };

    // `dataFolder` ends with a backslash.
    CTorrentsFolderWatcher(std::wstring dataFolder, Hooks hooks);

    // Waits for the ready or the stop event, then scans until the stop event.
    // 0, or the HRESULT of a failed change notification.
    long Run(HANDLE stopEvent, HANDLE readyEvent);
    // One scan, under the session lock (released around each `addBatch`). An
    // unchanged folder costs one listing and one comparison of sorted lists;
    // none when the folder's own time stamp (which a name added, removed or
    // renamed in it changes) is the one before the last listing, that listing
    // left no file untaken and the folder had been quiet for a while before it.
    void Scan();

    // Sorted full paths of the files that were added and still existed at the last scan.
    const std::list<std::wstring>& Known() const { return m_known; }

private:
    std::wstring m_dataFolder;
    std::wstring m_pattern;
    Hooks m_hooks;
    std::list<std::wstring> m_known;
    // The folder's stamp before the last listing, and whether that listing
    // can stand for the next scan.
    FILETIME m_listedStamp{};
    bool m_listingCurrent = false;
};

// Full paths of the files that match, sorted; directories and names that
// begin with "." are left out; a pattern of 260 characters or more finds nothing.
std::list<std::wstring> ListFiles(const wchar_t* pattern);
