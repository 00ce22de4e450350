#pragma once
// A job of the job manager that seeds a fresh 200000-byte test file; the
// file's folder and the torrent's info come back for the test's checks.
// Test thread; waits (bounded) until the manager's session seeds it.
#include <memory>
#include <string>

#include "engine/JobManager.h"
#include "TestTorrent.h"

inline CJobManager::TJob& InsertSeedingJob(CJobManager& manager, const std::string& tag, const std::string& fileName,
                                           std::string& folder, std::shared_ptr<lt::torrent_info>& info)
{
    folder = MakeTestFolder(tag);
    info = LoadTestTorrent(MakeTestTorrent(folder, fileName, 200000));
    const lt::torrent_handle handle = AddSeedingTorrent(*manager.GetSession(), info, folder);
    return manager.InsertJob(handle, TorrentState{});
}
