/*
 * Answers the job interface from plain containers that a test fills and inspects directly. Queries
 * read the rows, while commands leave a trace in a list and in some cases change the row too, so a
 * later query shows the effect. Counters tell how often rows and versions were read, with batch
 * reads kept apart from single ones. Nothing is locked, so calls from several threads need
 * ordering by the test.
 */
#pragma once
// A job source without a session: jobs are plain row values, every command
// is recorded as a line ("pause 3", "state 3", "remove 3 files"). A remove
// runs `duringConfirmation` where the real source shows its box, and is
// recorded only when the job is still there afterwards.
#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/TorrentJobSource.h"

class FakeJobSource : public ITorrentJobSource {
public:
    // The rows by id; the display order is kept separately, so a test that edits one directly has
    // to keep the other in step.
    std::map<unsigned, TTorrentRowFacts> jobs;
    std::vector<unsigned> order;
    std::vector<std::string> calls;
    std::vector<std::wstring> balloons;
    TSessionStatusFacts session;
    bool storeLog = false;
    bool exiting = false;
    std::vector<std::wstring> placedFiles;
    std::vector<std::wstring> addedUrls;
    std::vector<UINT> managerCommands;
    std::map<unsigned, std::pair<int, int>> limits; // upload, download; 0 until set
    std::wstring statisticsText = L"Torrents added: 3";
    // May be left empty, in which case the removal goes straight on.
    std::function<void(unsigned id)> duringConfirmation;
    // Runs inside each GetRowVersions (a slow read).
    std::function<void()> duringRowVersions;
    // Row versions a test sets (none: 0, the row is read every time) and the
    // count of row reads.
    std::map<unsigned, uint64_t> versions;
    int factsReads = 0;
    // Jobs the engine has no status of yet: their row facts cannot be read.
    std::set<unsigned> withoutStatus;
    // The list's version a test sets (0: the rows are walked every time),
    // and the count of row-version reads.
    uint64_t listVersion = 0;
    int rowVersionReads = 0;
    int rowVersionBatches = 0;     // GetRowVersions calls
    int singleRowVersionReads = 0; // GetRowVersion calls outside them
    bool inRowVersionBatch = false;

    // The returned reference stays valid while other jobs are added, because a map doesn't move
    // its elements; it ends when this id is erased. Use a new id each time, as every call appends
    // to the order. The sample progress fits its text: 1.2 of 4 MB is 0.3.
    TTorrentRowFacts& Add(unsigned id, const std::wstring& name)
    {
        TTorrentRowFacts& facts = jobs[id];
        facts.name = name;
        facts.stateText = L"downloading";
        facts.progressText = L"<span style=10>1.2 MB</span> of <span style=10>4 MB</span>";
        facts.downloadRateText = L"12 kB/s";
        facts.uploadRateText = L"3 kB/s";
        facts.progress = 0.3;
        order.push_back(id);
        return facts;
    }
    void Erase(unsigned id)
    {
        jobs.erase(id);
        // Removes every occurrence of the id from the order. Versions, limits and report lines set
        // for it are kept.
        order.erase(std::remove(order.begin(), order.end(), id), order.end());
    }

    std::vector<unsigned> GetJobOrder() override { return order; }
    bool HasJob(unsigned id) override { return jobs.count(id) != 0; }
    uint64_t GetListVersion() override { return listVersion; }
    std::vector<uint64_t> GetRowVersions(const std::vector<unsigned>& ids) override
    {
        ++rowVersionBatches;
        // Runs before any version is read, so a change the hook makes is already in the returned
        // values.
        if (duringRowVersions)
            duringRowVersions();
        // Set only around the base class call, so that row versions read from within it are not
        // counted as single reads.
        inRowVersionBatch = true;
        std::vector<uint64_t> read = ITorrentJobSource::GetRowVersions(ids);
        inRowVersionBatch = false;
        return read;
    }
    uint64_t GetRowVersion(unsigned id) override
    {
        ++rowVersionReads;
        if (!inRowVersionBatch)
            ++singleRowVersionReads;
        const auto it = versions.find(id);
        return it == versions.end() ? 0 : it->second;
    }
    bool GetRowFacts(unsigned id, TTorrentRowFacts& facts) override
    {
        // Counts failed attempts as well. On failure the caller's facts are left untouched.
        ++factsReads;
        const auto it = jobs.find(id);
        if (it == jobs.end() || withoutStatus.count(id) != 0)
            return false;
        facts = it->second;
        return true;
    }
    // Doesn't look at withoutStatus: such a job still gives its state and name, only its row facts
    // fail.
    bool GetJobState(unsigned id, TorrentState& state) override
    {
        const auto it = jobs.find(id);
        if (it == jobs.end())
            return false;
        state = it->second.state;
        return true;
    }
    std::wstring GetJobName(unsigned id) override
    {
        const auto it = jobs.find(id);
        return it == jobs.end() ? std::wstring() : it->second.name;
    }
    bool GetSessionStatus(TSessionStatusFacts& facts) override
    {
        facts = session;
        return true;
    }
    bool GetTechInfo(unsigned id, std::wstring& title, std::wstring& text) override
    {
        const auto it = jobs.find(id);
        if (it == jobs.end())
            return false;
        title = it->second.name;
        text = L"Info hash: " + std::to_wstring(id);
        // Recorded only for a known job; a failed request leaves no line.
        calls.push_back("tech " + std::to_string(id));
        return true;
    }
    void Pause(unsigned id) override
    {
        calls.push_back("pause " + std::to_string(id));
        // The id should already have a row, because indexing the map would create one that HasJob
        // reports but the order doesn't list.
        jobs[id].paused = true;
    }
    void Resume(unsigned id) override
    {
        calls.push_back("resume " + std::to_string(id));
        jobs[id].paused = false;
    }
    void OpenFolder(unsigned id, HWND) override { calls.push_back("folder " + std::to_string(id)); }
    void RemoveWithConfirmation(unsigned id, bool deleteFiles, HWND) override
    {
        if (duringConfirmation)
            duringConfirmation(id);
        if (!HasJob(id))
            return;
        // Only the command is recorded and the row stays; a test that wants the job gone calls
        // Erase.
        calls.push_back("remove " + std::to_string(id) + (deleteFiles ? " files" : ""));
    }
    void SetState(unsigned id, const TorrentState& state) override
    {
        calls.push_back("state " + std::to_string(id));
        jobs[id].state = state;
    }
    bool ShowTrayBalloon(const std::wstring& text) override
    {
        balloons.push_back(text);
        return true;
    }
    bool IsExiting() override { return exiting; }
    void SetStoreLog(bool store) override { storeLog = store; }
    void PlaceTorrentFile(const std::wstring& path, HWND) override { placedFiles.push_back(path); }
    void AddUrl(const std::wstring& address) override { addedUrls.push_back(address); }
    void PostManagerCommand(UINT commandId) override { managerCommands.push_back(commandId); }
    std::wstring GetStatisticsText() override { return statisticsText; }
    bool GetTorrentLimits(unsigned id, int& upload, int& download) override
    {
        if (!HasJob(id))
            return false;
        // Indexing creates a zero pair for a job whose limits were never set, so it reads as 0 for
        // both directions.
        upload = limits[id].first;
        download = limits[id].second;
        return true;
    }
    void SetTorrentLimit(unsigned id, bool download, int bytesPerSecond) override
    {
        (download ? limits[id].second : limits[id].first) = bytesPerSecond;
    }
    // The report lines of every job, numbered from 0.
    std::map<unsigned, std::vector<std::wstring>> reportLines;
    std::wstring logFilePath;
    void ShowReport(unsigned id) override { calls.push_back("report " + std::to_string(id)); }
    uint64_t GetReportLines(unsigned id, uint64_t first, std::vector<std::wstring>& lines) override
    {
        // An id without lines gets an empty list, and the call returns 0.
        const std::vector<std::wstring>& all = reportLines[id];
        for (size_t i = static_cast<size_t>(first); i < all.size(); ++i)
            lines.push_back(all[i]);
        return all.size();
    }
    void ConnectPeer(unsigned id, uint32_t address, uint16_t port) override
    {
        // The highest byte of the address comes first: 0x7F000001 is written as 127.0.0.1.
        calls.push_back("peer " + std::to_string(id) + " " + std::to_string(address >> 24) + "." +
                        std::to_string((address >> 16) & 255) + "." + std::to_string((address >> 8) & 255) + "." +
                        std::to_string(address & 255) + ":" + std::to_string(port));
    }
    void PostShowJob(unsigned id) override { calls.push_back("show " + std::to_string(id)); }
    std::wstring GetLogFilePath() override { return logFilePath; }
};
