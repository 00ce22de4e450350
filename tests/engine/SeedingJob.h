#pragma once
// A job of the job manager that seeds a fresh 200000-byte test file; the
// file's folder and the torrent's info come back for the test's checks.
// Test thread; waits (bounded) until the manager's session seeds it.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "engine/JobManager.h"
#include "FakeJobManagerUi.h"
#include "TestTorrent.h"

inline CJobManager::TJob& InsertSeedingJob(CJobManager& manager, const std::string& tag, const std::string& fileName,
                                           std::string& folder, std::shared_ptr<lt::torrent_info>& info)
{
    folder = MakeTestFolder(tag);
    info = LoadTestTorrent(MakeTestTorrent(folder, fileName, 200000));
    const lt::torrent_handle handle = AddSeedingTorrent(*manager.GetSession(), info, folder);
    return manager.InsertJob(handle, TorrentState{});
}

// A fixture over one job manager of type Manager, which the test's SetUp
// makes (it registers itself as the process's one): the fake windows' side
// set first, the manager shut down and deleted after each test, and the
// seeding job of the last AddSeedingJob in `folder` and `info`.
template <class Manager>
class SeedingJobManagerTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        manager->Shutdown();
        DeleteJobManager();
    }
    CJobManager::TJob& AddSeedingJob(const std::string& tag)
    {
        return InsertSeedingJob(*manager, tag, "payload.bin", folder, info);
    }

    FakeJobManagerUi ui;
    Manager* manager = nullptr;
    std::string folder;
    std::shared_ptr<lt::torrent_info> info;
};
