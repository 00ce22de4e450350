#pragma once
// One torrent as the program manages it: the libtorrent handle, its stored
// state, its own log lines and the flag the tracker replies feed. Jobs live
// by value in the job manager's map; everything but the report lines, the
// log path, OnStateChanged and the tracker flag runs on the user-interface
// thread. The log lines are guarded by the job lock (GetJobLock); nothing
// that holds it calls into libtorrent. The tracker flag is written under it
// and read without it.
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>
#include <windows.h>

#include <libtorrent/fwd.hpp>
#include <libtorrent/sha1_hash.hpp>
#include <libtorrent/torrent_handle.hpp>
#include <libtorrent/torrent_status.hpp>

#include "engine/JobManagerUi.h"
#include "engine/JobRowTexts.h"
#include "engine/TorrentState.h"

class TJob {
public:
    // A bound of our own: the report shows the most recent lines.
    static constexpr size_t kMaxLogLines = 5000;

    TJob(unsigned id, const lt::torrent_handle& handle);
    // With the hash known: asks nothing of the network thread.
    TJob(unsigned id, const lt::torrent_handle& handle, const lt::sha1_hash& hash);

    unsigned id;
    lt::torrent_handle handle;
    // Read once from the handle: looking a job up by hash under the job lock
    // asks nothing of libtorrent.
    lt::sha1_hash infoHash;
    TorrentState state;
    // Set before the job joins the map and never changed: a job complete when
    // it was added ignores its finished alerts (the completion only ever goes
    // from false to true), so the alert-pump thread reads it under the job
    // lock and sends no message for them.
    bool completedWhenAdded = false;
    // The file of the data folder the job was added from (user-interface thread).
    std::wstring addedFrom;
    // The row's slow texts as last made (user-interface thread).
    CJobRowTexts rowTexts;

    void Pause();
    void Resume();
    // Every error, an invalid handle included, is swallowed.
    void ConnectPeer(const lt::tcp::endpoint& endpoint);
    // The result of writing "<HEX>.state"; E_HANDLE for an invalid handle.
    HRESULT SaveState();
    void SetState(const TorrentState& newState, bool save);
    // Sets the completion (saved) when it was not set, then ShowSplash.
    void MarkCompleted();
    // User-interface thread. The splash window of the torrent's page before
    // the download (after it once completed); any earlier one closed first.
    // The object is kept only while its window exists.
    void ShowSplash();
    void CloseSplash();
    // The splash and report windows.
    void CloseWindows();
    // Null when no splash window is up (or it was closed by the user).
    HWND GetSplashWindow() const;
    bool StartsResumed() const { return state.start_resumed; }

    // With the job lock held: the line joins the report lines (bounded) under
    // the next line number, and the report window, when there is one, is
    // told (posted, never sent).
    void AddReportLine(const std::wstring& line);
    // Takes the job lock: the report lines numbered `first` and after, oldest
    // first, appended to `lines` (lines the bound dropped are skipped);
    // returns the number the next line will get. A window that shows lines
    // by number copies each line once, however long the download.
    uint64_t GetReportLinesFrom(uint64_t first, std::vector<std::wstring>& lines) const;
    // With the job lock held: "c:\log_<name>.log" from the first name that is
    // not empty; the caller reads `name` (from the status snapshot) before
    // taking the lock.
    const std::wstring& GetLogFilePath(const std::wstring& name);
    // With the job lock held: a torrent seen downloading (the alert's new
    // state) waits for a tracker reply.
    void OnStateChanged(int newState);
    void SetTrackerReplied(bool replied) { m_trackerReplied.value.store(replied); }
    // With the job lock held; times of GetTickCount64. Errors leave the last
    // reply alone: each listen endpoint announces, and one may fail while
    // another is answered.
    void OnTrackerReply(uint64_t nowMs) { m_lastTrackerReplyMs = nowMs; }
    void OnScrapeReply(uint64_t nowMs) { m_lastScrapeMs = nowMs; }
    // Takes the job lock. The last successful reply and the last scrape, 0 for none.
    void GetTrackerReplyTimes(uint64_t& lastReplyMs, uint64_t& lastScrapeMs) const;
    // These take the job lock themselves.
    std::vector<std::wstring> GetReportLines() const;
    // Without the job lock: the main window reads it for every row each
    // refresh while the alert-pump thread takes that lock for every alert.
    bool GetTrackerReplied() const { return m_trackerReplied.value.load(); }

    // Every second: pauses or removes (files kept) a finished, running torrent
    // whose seeding policy has ended, judged from `status` (the snapshot's).
    void ApplySeedingPolicy(const lt::torrent_status& status);
    // The same with a status asked of the handle (a round trip).
    void ApplySeedingPolicy();

    // The report window (through the job manager's interface to the
    // windows): created or brought forward, destroyed, hidden later (posted),
    // brought forward when it exists.
    void ShowReport();
    void CloseReport();
    void PostCloseReport() const;
    void ActivateReport() const;
    // Takes the job lock: where AddReportLine posts WM_REPORT_UPDATE; null for none.
    void SetReportWindow(HWND window);

    // Posts the removal to the job manager.
    void PostRemove(bool deleteFiles) const;
    void OpenFolder(HWND owner) const;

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
    // Shared by copies of the job; the job manager copies a job only before
    // it has windows. Released without closing by the destructor.
    std::shared_ptr<IJobManagerUi::ISplashWindow> m_splash;
    std::deque<std::wstring> m_logLines;
    uint64_t m_nextLineNumber = 0; // lines ever added; the oldest kept is this minus the size
    HWND m_reportWindow = nullptr;
    std::wstring m_logFilePath;
    bool m_logFilePathNamed = false;
    // Copied with the job (the manager copies a job before it has windows).
    struct TFlag {
        std::atomic<bool> value{true};
        TFlag() = default;
        TFlag(const TFlag& other) : value(other.value.load()) {}
        TFlag& operator=(const TFlag& other)
        {
            value.store(other.value.load());
            return *this;
        }
    };
    TFlag m_trackerReplied;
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

// The texts of a status read before (the snapshot's); no call into libtorrent.
// The status must carry its name (query_name) or save path (query_save_path).
std::wstring TorrentNameText(const lt::torrent_status& status, unsigned maxChars);
// A name as the library holds it: UTF-8, else read in the ANSI code page.
std::wstring TorrentNameFromRaw(const std::string& raw, unsigned maxChars);
std::wstring TorrentStateTextOf(const lt::torrent_status& status, bool sessionPaused, bool trackerReplied);
std::wstring SavePathText(const lt::torrent_status& status);
// Rates as the row shows them: those of a paused torrent cleared.
std::wstring UploadRateTextOf(const lt::torrent_status& status, int uploadLimit);
std::wstring DownloadRateTextOf(const lt::torrent_status& status, int downloadLimit);
std::wstring RemainingTimeTextOf(const lt::torrent_status& status);
std::wstring SeedsTextOf(const lt::torrent_status& status);
// Opens the folder of a file with the file selected (user-interface thread,
// COM initialised); false when the shell could not.
bool OpenFolderSelecting(const std::wstring& file);
std::wstring PeersTextOf(const lt::torrent_status& status);
std::wstring ProgressTextOf(const lt::torrent_status& status);
// The library lets the rates of a paused torrent fade out over many seconds:
// a paused torrent (or any, in a paused session) moves nothing, so its rates are 0.
void ClearRatesWhenPaused(lt::torrent_status& status, bool sessionPaused);
