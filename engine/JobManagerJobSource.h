/*
 * Every member overrides ITorrentJobSource and the class adds no fields, so an instance keeps
 * nothing between calls. Jobs are named by number, never by pointer, so a caller can hold an id
 * while a job is removed and ask HasJob again later. Queries that return bool fill a caller-owned
 * reference, and the version numbers are plain 64-bit values, read for one row, a batch of rows or
 * the whole list.
 */
#pragma once
// The job source of the real program: reads the job manager's jobs and
// session. One batch of statuses per call where the engine allows it.
// User-interface thread only.
#include "engine/TorrentJobSource.h"

class CJobManagerJobSource : public ITorrentJobSource {
public:
    std::vector<unsigned> GetJobOrder() override;
    bool HasJob(unsigned id) override;
    bool GetRowFacts(unsigned id, TTorrentRowFacts& facts) override;
    bool GetJobState(unsigned id, TorrentState& state) override;
    std::wstring GetJobName(unsigned id) override;
    uint64_t GetRowVersion(unsigned id) override;
    std::vector<uint64_t> GetRowVersions(const std::vector<unsigned>& ids) override;
    uint64_t GetListVersion() override;
    bool GetSessionStatus(TSessionStatusFacts& facts) override;
    bool GetTechInfo(unsigned id, std::wstring& title, std::wstring& text) override;
    void Pause(unsigned id) override;
    void Resume(unsigned id) override;
    void OpenFolder(unsigned id, HWND owner) override;
    void RemoveWithConfirmation(unsigned id, bool deleteFiles, HWND owner) override;
    bool IsExiting() override;
    void SetState(unsigned id, const TorrentState& state) override;
    bool ShowTrayBalloon(const std::wstring& text) override;
    void SetStoreLog(bool store) override;
    void PlaceTorrentFile(const std::wstring& path, HWND owner) override;
    void AddUrl(const std::wstring& address) override;
    void PostManagerCommand(UINT commandId) override;
    std::wstring GetStatisticsText() override;
    bool GetTorrentLimits(unsigned id, int& upload, int& download) override;
    // One direction per call, picked by the flag; GetTorrentLimits hands back both at once.
    void SetTorrentLimit(unsigned id, bool download, int bytesPerSecond) override;
    void ShowReport(unsigned id) override;
    uint64_t GetReportLines(unsigned id, uint64_t first, std::vector<std::wstring>& lines) override;
    // Thirty-two bits hold an IPv4 address only, so an IPv6 peer cannot be passed here.
    void ConnectPeer(unsigned id, uint32_t address, uint16_t port) override;
    void PostShowJob(unsigned id) override;
    std::wstring GetLogFilePath() override;
};
