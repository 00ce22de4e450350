#include <gtest/gtest.h>

#include <windows.h>

#include "engine/TorrentFiles.h"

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

} // namespace
