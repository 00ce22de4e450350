// The job manager's create-torrent command with the dialog faked: what is
// counted, and how a torrent to seed is stored and placed.
#include <gtest/gtest.h>

#include <string>
#include <windows.h>

#include "core/InfoHash.h"
#include "core/RegistrySettings.h"
#include "engine/JobManager.h"
#include "engine/TorrentFiles.h"
#include "engine/TorrentState.h"
#include "platform/StringConv.h"
#include "resources/resource.h"
#include "FakeJobManagerUi.h"
#include "HermeticSession.h"
#include "PumpMessages.h"
#include "TestTorrent.h"

namespace {

class CreateTorrentJobManager : public CJobManager {
public:
    CreateTorrentJobManager() : CJobManager([] { return MakeHermeticSession(); }) {}
    void Create() { OnCreateTorrent(); }
};

bool Exists(const std::wstring& path)
{
    return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

TEST(JobManagerCreateTorrentTest, CountsWrittenTorrentsAndStoresTheStateOfOneToSeedBeforePlacingIt)
{
    FakeJobManagerUi ui;
    auto* manager = new CreateTorrentJobManager;
    ASSERT_TRUE(manager->IsWindow());
    const int64_t created = manager->GetStatistic().GetCounters().torrentsCreated;
    const int64_t added = manager->GetStatistic().GetCounters().torrentsAdded;

    // The menu command reaches the dialog, owned by the hidden window; nothing written: nothing counted.
    manager->PostCommand(ID_FILE_CREATE_TORRENT);
    for (int i = 0; i < 500 && ui.createTorrentShows == 0; ++i)
        PumpMessages(10);
    EXPECT_EQ(ui.createTorrentShows, 1);
    EXPECT_EQ(ui.createTorrentOwner, manager->m_hWnd);
    EXPECT_EQ(manager->GetStatistic().GetCounters().torrentsCreated, created);

    // Written without start seeding: counted, nothing added.
    ui.createTorrentWritten = true;
    manager->Create();
    EXPECT_EQ(manager->GetStatistic().GetCounters().torrentsCreated, created + 1);
    EXPECT_EQ(manager->GetStatistic().GetCounters().torrentsAdded, added);

    // With start seeding: the state first (content folder, complete), then the file placed.
    const std::string folder = MakeTestFolder("create-seed");
    const std::vector<char> bytes = MakeTestTorrent(folder, "payload.bin", 100000);
    const auto info = LoadTestTorrent(bytes);
    const lt::sha1_hash hash = TorrentHash(info->info_hashes());
    const std::wstring saved = platform::Utf8ToWide(folder) + L"\\payload.torrent";
    {
        HANDLE file = ::CreateFileW(saved.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        DWORD written = 0;
        ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
        ::CloseHandle(file);
    }
    ui.createdSeedFile = saved;
    ui.createdContentFolder = platform::Utf8ToWide(folder);
    manager->Create();
    EXPECT_EQ(manager->GetStatistic().GetCounters().torrentsCreated, created + 2);
    EXPECT_EQ(manager->GetStatistic().GetCounters().torrentsAdded, added + 1);
    TorrentState state;
    ASSERT_EQ(LoadTorrentState(hash, state), S_OK);
    EXPECT_EQ(state.save_path, platform::Utf8ToWide(folder));
    EXPECT_TRUE(state.completion);
    EXPECT_FALSE(state.added_on.is_not_a_date_time());
    EXPECT_TRUE(Exists(TorrentFilePath(hash, kTorrentExtension))) << "placed for the watcher";

    // Created again with a state already stored: it is kept, not counted twice.
    TorrentState kept = state;
    kept.seeding_option = 2;
    ASSERT_EQ(SaveTorrentState(hash, kept), S_OK);
    manager->Create();
    ASSERT_EQ(LoadTorrentState(hash, state), S_OK);
    EXPECT_EQ(state.seeding_option, 2);
    EXPECT_EQ(manager->GetStatistic().GetCounters().torrentsAdded, added + 1);

    RemoveJobFiles(hash);
    manager->Shutdown();
    DeleteJobManager();
}

} // namespace
