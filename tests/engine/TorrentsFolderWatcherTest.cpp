// The data folder watcher's scans: a quiet folder whose stamp did not change
// is not listed again; anything that can have changed lists it.
#include <gtest/gtest.h>

#include <string>
#include <vector>
#include <windows.h>

#include "engine/TorrentsFolderWatcher.h"

namespace {

FILETIME SecondsAgo(int seconds)
{
    FILETIME now{};
    ::GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER value{};
    value.LowPart = now.dwLowDateTime;
    value.HighPart = now.dwHighDateTime;
    value.QuadPart -= static_cast<ULONGLONG>(seconds) * 10000000ull;
    return FILETIME{value.LowPart, value.HighPart};
}

// The folder's last-write time.
bool SetFolderStamp(const std::wstring& folder, const FILETIME& stamp)
{
    HANDLE handle = ::CreateFileW(folder.c_str(), FILE_WRITE_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    const bool set = ::SetFileTime(handle, nullptr, nullptr, &stamp) != 0;
    ::CloseHandle(handle);
    return set;
}

void Touch(const std::wstring& path)
{
    HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    ::CloseHandle(handle);
}

} // namespace

TEST(TorrentsFolderWatcherTest, AQuietUnchangedFolderIsNotListedAgain)
{
    wchar_t temp[MAX_PATH] = L"";
    ::GetTempPathW(MAX_PATH, temp);
    const std::wstring folder = std::wstring(temp) + L"crv-watcher-" + std::to_wstring(::GetCurrentProcessId()) + L"\\";
    ASSERT_TRUE(::CreateDirectoryW(folder.c_str(), nullptr));
    std::vector<std::wstring> handed;
    std::wstring refused;
    CTorrentsFolderWatcher::Hooks hooks;
    hooks.addBatch = [&](const std::vector<std::wstring>& paths) {
        std::vector<bool> taken;
        for (const std::wstring& path : paths) {
            handed.push_back(path.substr(path.find_last_of(L'\\') + 1));
            taken.push_back(path.substr(path.find_last_of(L'\\') + 1) != refused);
        }
        return taken;
    };
    hooks.noJobs = [] { return false; };
    hooks.isInstalled = [] { return true; };
    hooks.quit = [] {};
    CTorrentsFolderWatcher watcher(folder, hooks);
    const auto scan = [&] {
        handed.clear();
        watcher.Scan();
        return handed;
    };
    using Names = std::vector<std::wstring>;

    const FILETIME hourAgo = SecondsAgo(3600), earlier = SecondsAgo(3000), later = SecondsAgo(2400);
    Touch(folder + L"a.torrent");
    ASSERT_TRUE(SetFolderStamp(folder, hourAgo));
    EXPECT_EQ(scan(), Names{L"a.torrent"});
    // A file whose folder keeps its stamp (as no real change does): the scan
    // trusts the stamp and lists nothing.
    Touch(folder + L"b.torrent");
    ASSERT_TRUE(SetFolderStamp(folder, hourAgo));
    EXPECT_EQ(scan(), Names{}) << "quiet and unchanged: not listed";
    ASSERT_TRUE(SetFolderStamp(folder, earlier));
    EXPECT_EQ(scan(), Names{L"b.torrent"}) << "another stamp: listed";

    // A refused file is tried again at every scan, stamp or not.
    refused = L"c.torrent";
    Touch(folder + refused);
    ASSERT_TRUE(SetFolderStamp(folder, later));
    EXPECT_EQ(scan(), Names{L"c.torrent"});
    ASSERT_TRUE(SetFolderStamp(folder, later));
    EXPECT_EQ(scan(), Names{L"c.torrent"}) << "refused: listed again";
    refused.clear();
    EXPECT_EQ(scan(), Names{L"c.torrent"});
    EXPECT_EQ(scan(), Names{}) << "every file taken: quiet again";

    // A folder changed just before its listing is listed again, same stamp or not.
    const FILETIME justNow = SecondsAgo(1);
    Touch(folder + L"d.torrent");
    ASSERT_TRUE(SetFolderStamp(folder, justNow));
    EXPECT_EQ(scan(), Names{L"d.torrent"});
    Touch(folder + L"e.torrent");
    ASSERT_TRUE(SetFolderStamp(folder, justNow));
    EXPECT_EQ(scan(), Names{L"e.torrent"}) << "changed too recently to trust its stamp";

    for (const wchar_t* name : {L"a", L"b", L"c", L"d", L"e"})
        ::DeleteFileW((folder + name + L".torrent").c_str());
    ::RemoveDirectoryW(folder.c_str());
}
