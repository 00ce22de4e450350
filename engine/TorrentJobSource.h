#pragma once
// What the main window reads of the jobs and asks of them, so that the list
// can be driven without a live session. The job manager's adapter is the
// real implementation; tests use a fake. User-interface thread only.
#include <cstdint>
#include <string>
#include <vector>
#include <windows.h>

#include "engine/TorrentState.h"

// One job's values for its row, read once per refresh.
struct TTorrentRowFacts {
    std::wstring name;          // plain torrent name (the filter text)
    std::wstring stateText;     // the state word of the title (plain text)
    bool paused = false;
    bool finished = false;
    double progress = 0.0;
    std::wstring progressText;
    std::wstring downloadRateText;
    std::wstring uploadRateText;
    int64_t totalDone = 0;
    int64_t totalWanted = 0;
    int64_t allTimeUpload = 0;
    std::wstring remainingText;
    std::wstring peersText;
    std::wstring seedsText;
    double shareRatio = 0.0;
    std::wstring savePath;
    TorrentState state;
    // libtorrent's torrent_status::state_t: 0 queued for checking, 1 checking,
    // 2 downloading metadata, 3 downloading, 4 finished, 5 seeding, ...
    int libraryState = 0;
};

// The session's values for the status bar.
struct TSessionStatusFacts {
    bool listening = false;
    int listenPort = 0;
    bool paused = false;
    int64_t downloadRate = 0;
    int64_t uploadRate = 0;
    int downloadLimit = -1; // -1 unlimited
    int uploadLimit = -1;
    int dhtNodes = 0;
};

class ITorrentJobSource {
public:
    virtual ~ITorrentJobSource() = default;

    virtual std::vector<unsigned> GetJobOrder() = 0;
    virtual bool HasJob(unsigned id) = 0;
    // False when the job is gone or cannot be read.
    virtual bool GetRowFacts(unsigned id, TTorrentRowFacts& facts) = 0;
    // The job's own state and plain name, known from the moment the job
    // exists (before any status of it): false or empty when it is gone.
    virtual bool GetJobState(unsigned id, TorrentState& state) = 0;
    virtual std::wstring GetJobName(unsigned id) = 0;
    // A number that changes whenever the job's row facts may have changed,
    // so that an unchanged row is neither read nor formatted again; 0 when
    // the source cannot tell (the row is then filled every time).
    virtual uint64_t GetRowVersion(unsigned id)
    {
        (void)id;
        return 0;
    }
    // GetRowVersion of each of `ids`, in their order, read at once; 0 also
    // for a job that is gone (a row with a version needs no HasJob).
    virtual std::vector<uint64_t> GetRowVersions(const std::vector<unsigned>& ids)
    {
        std::vector<uint64_t> versions;
        versions.reserve(ids.size());
        for (const unsigned id : ids)
            versions.push_back(HasJob(id) ? GetRowVersion(id) : 0);
        return versions;
    }
    // The same for the whole list: changes whenever a row's version may have
    // changed, or a job came, went or moved; 0 when the source cannot tell.
    virtual uint64_t GetListVersion() { return 0; }
    virtual bool GetSessionStatus(TSessionStatusFacts& facts) = 0;
    // Title and body of the technical tooltip; false when the job is gone.
    virtual bool GetTechInfo(unsigned id, std::wstring& title, std::wstring& text) = 0;

    virtual void Pause(unsigned id) = 0;
    virtual void Resume(unsigned id) = 0;
    virtual void OpenFolder(unsigned id, HWND owner) = 0;
    virtual void RemoveWithConfirmation(unsigned id, bool deleteFiles, HWND owner) = 0;
    // Stores the state and its file.
    virtual void SetState(unsigned id, const TorrentState& state) = 0;
    // False when there is no tray icon to show it.
    virtual bool ShowTrayBalloon(const std::wstring& text) = 0;
    // The program is ending: its windows close for good.
    virtual bool IsExiting() = 0;
    // Applies "StoreLog" to the log.
    virtual void SetStoreLog(bool store) = 0;
    // A dropped or chosen .torrent file into the data folder (reports its own errors).
    virtual void PlaceTorrentFile(const std::wstring& path, HWND owner) = 0;
    // A dropped web address: the add-from-web dialog, pre-filled when it is
    // valid; an empty one fills it from the clipboard.
    virtual void AddUrl(const std::wstring& address) = 0;
    // A command of the job manager (exit, language), carried out later.
    virtual void PostManagerCommand(UINT commandId) = 0;
    // The usage statistics text.
    virtual std::wstring GetStatisticsText() = 0;
    // The torrent's own rate limits in bytes per second, -1 unlimited; they
    // live in the session only. False when the job is gone.
    virtual bool GetTorrentLimits(unsigned id, int& upload, int& download) = 0;
    virtual void SetTorrentLimit(unsigned id, bool download, int bytesPerSecond) = 0;

    // The job's report window: created, or brought forward when it exists.
    virtual void ShowReport(unsigned id) = 0;
    // The job's report lines numbered `first` and after appended to `lines`;
    // the number of the next line (0 and no lines when the job is gone).
    virtual uint64_t GetReportLines(unsigned id, uint64_t first, std::vector<std::wstring>& lines) = 0;
    // The torrent connects to the IPv4 peer (host order); errors are swallowed.
    virtual void ConnectPeer(unsigned id, uint32_t address, uint16_t port) = 0;
    // Shows the job in the main window (carried out later by the job manager).
    virtual void PostShowJob(unsigned id) = 0;
    // The text log's file, which the log viewer follows.
    virtual std::wstring GetLogFilePath() = 0;
};
