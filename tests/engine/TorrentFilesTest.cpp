#include <gtest/gtest.h>

#include <windows.h>

#include <boost/filesystem/operations.hpp>

#include "core/RegistrySettings.h"
#include "engine/TorrentFiles.h"
#include "platform/StringConv.h"

namespace {

bool Exists(const std::wstring& path)
{
    return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

void Write(const std::wstring& path)
{
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ::WriteFile(file, "d1:ai1ee", 8, &written, nullptr);
    ::CloseHandle(file);
}

// A ".torrent" that cannot be deleted keeps its ".state": otherwise the next
// start would take it for a new torrent and ask for its files again.
TEST(TorrentFilesTest, UndeletableTorrentKeepsItsStateAndADeletableOneTakesAll)
{
    const lt::sha1_hash hash("\x5A\x11\x22\x33\x44\x55\x66\x77\x88\x99\xAA\xBB\xCC\xDD\xEE\xFF\x01\x02\x03\x04");
    const std::wstring torrent = TorrentFilePath(hash, kTorrentExtension);
    const std::wstring state = TorrentFilePath(hash, kStateExtension);
    const std::wstring resume = TorrentFilePath(hash, kFastResumeExtension);
    Write(torrent);
    Write(state);
    Write(resume);
    HANDLE held = ::CreateFileW(torrent.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(FAILED(RemoveJobFiles(hash)));
    EXPECT_TRUE(Exists(torrent));
    EXPECT_TRUE(Exists(state));
    EXPECT_TRUE(Exists(resume));
    ::CloseHandle(held);

    EXPECT_EQ(RemoveJobFiles(hash), S_OK);
    EXPECT_FALSE(Exists(torrent));
    EXPECT_FALSE(Exists(state));
    EXPECT_FALSE(Exists(resume));
    // Called again (the removal does, for a ".fastresume" written meanwhile):
    // the missing ".torrent" is reported, a new ".fastresume" still goes.
    Write(resume);
    EXPECT_EQ(RemoveJobFiles(hash), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(Exists(resume));
}

// The file a job was added from goes with it only when it is another
// ".torrent" of the data folder itself: never the user's file elsewhere.
TEST(TorrentFilesTest, TheFileAJobWasAddedFromGoesOnlyFromTheDataFolder)
{
    const lt::sha1_hash hash("\x5B\x11\x22\x33\x44\x55\x66\x77\x88\x99\xAA\xBB\xCC\xDD\xEE\xFF\x01\x02\x03\x04");
    const std::wstring data = GetSettings()->GetDataFolder();
    wchar_t temp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temp);
    ::CreateDirectoryW((data + L"added-from").c_str(), nullptr);
    const struct {
        std::wstring path;
        bool exists;
        bool removed;
    } cases[] = {
        {data + L"other name.torrent", true, true},
        {data + L"gone.torrent", false, false},
        {TorrentFilePath(hash, kTorrentExtension), true, false}, // its own: RemoveJobFiles' to delete
        {data + L"added-from\\below.torrent", true, false},
        {std::wstring(temp) + L"elsewhere.torrent", true, false},
    };
    for (const auto& c : cases) {
        const std::string name = platform::WideToUtf8(c.path);
        if (c.exists)
            Write(c.path);
        EXPECT_EQ(RemoveAddedFromFile(hash, c.path), S_OK) << name;
        EXPECT_EQ(Exists(c.path), c.exists && !c.removed) << name;
        ::DeleteFileW(c.path.c_str());
    }
    EXPECT_EQ(RemoveAddedFromFile(hash, std::wstring()), S_OK);
    ::RemoveDirectoryW((data + L"added-from").c_str());
}

// What a killed run leaves half-written goes at the next start; nothing else
// does: not a file of the user's with our suffix, not a temporary outside our
// folders, not one written after the start (a writer still at work), not one
// still open.
TEST(TorrentFilesTest, LeftoversOfAKilledRunGoAndNothingElse)
{
    const std::wstring hex = L"5A112233445566778899AABBCCDDEEFF01020304";
    struct Case {
        std::wstring path; // below the data folder
        bool old;          // last written before the start
        bool removed;
    };
    const Case cases[] = {
        {hex + L".torrent.crvtmp", true, true},
        {hex + L".state.crvtmp", true, true},
        {L"5a112233445566778899aabbccddeeff01020304.fastresume.crvtmp", true, true},
        {L"session.state.crvtmp", true, true},
        {L"session.dht.crvtmp", true, true},
        {L"STATISTIC.CRV.CRVTMP", true, true},
        {hex + L"\\cover.jpg.crvtmp", true, true},
        {hex + L"\\" + hex + L".url.crvtmp", true, true},
        {hex + L"\\late.bin.crvtmp", false, false}, // written since the start
        {hex + L".state", true, false},               // the state file itself
        {hex + L".iso.crvtmp", true, false},          // no file of ours
        {L"5A1122.state.crvtmp", true, false},        // no hash
        {L"notes.txt.crvtmp", true, false},
        {L"session.state.crvtmp.txt", true, false},
        {L"elsewhere\\" + hex + L".state.crvtmp", true, false}, // not a torrent's folder
    };
    FILETIME start{};
    ::GetSystemTimeAsFileTime(&start);
    const auto shifted = [&start](int64_t seconds) {
        ULARGE_INTEGER value;
        value.LowPart = start.dwLowDateTime;
        value.HighPart = start.dwHighDateTime;
        value.QuadPart += seconds * 10000000;
        return FILETIME{value.LowPart, value.HighPart};
    };
    const std::wstring folder = GetSettings()->GetDataFolder() + L"leftovers\\";
    boost::system::error_code ignored;
    boost::filesystem::remove_all(boost::filesystem::path(folder), ignored);
    for (const wchar_t* sub : {L"", L"elsewhere", hex.c_str()})
        ASSERT_TRUE(::CreateDirectoryW((folder + sub).c_str(), nullptr)) << sub;
    // A folder with our suffix, and a temporary of ours still held open.
    ASSERT_TRUE(::CreateDirectoryW((folder + hex + L"\\pictures.crvtmp").c_str(), nullptr));
    const FILETIME old = shifted(-3600), later = shifted(5);
    size_t expected = 0;
    for (const Case& c : cases) {
        Write(folder + c.path);
        HANDLE file = ::CreateFileW((folder + c.path).c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0,
                                    nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        ::SetFileTime(file, nullptr, nullptr, c.old ? &old : &later);
        ::CloseHandle(file);
        expected += c.removed;
    }
    const std::wstring held = folder + L"session.dht.crvtmp";
    HANDLE open = ::CreateFileW(held.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(open, INVALID_HANDLE_VALUE);

    EXPECT_EQ(RemoveDataFolderLeftovers(folder, start), expected - 1);
    for (const Case& c : cases) {
        const bool gone = c.removed && folder + c.path != held;
        EXPECT_EQ(Exists(folder + c.path), !gone) << std::string(c.path.begin(), c.path.end());
    }
    EXPECT_TRUE(Exists(folder + hex + L"\\pictures.crvtmp"));
    ::CloseHandle(open);
    EXPECT_EQ(RemoveDataFolderLeftovers(folder, start), 1u);
    EXPECT_FALSE(Exists(held));
    boost::filesystem::remove_all(boost::filesystem::path(folder), ignored);
}

} // namespace
