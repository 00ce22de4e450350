#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include <libtorrent/torrent_info.hpp>

#include "core/AtomicFile.h"
#include "core/InfoHash.h"
#include "core/PlaceToIncomingFolder.h"
#include "core/RegistrySettings.h"
#include "platform/Handle.h"
#include "TestFiles.h"

namespace {

TEST(PlaceToIncomingFolderTest, CompletePathTable)
{
    const struct {
        const wchar_t* path;
        bool complete;
    } cases[] = {
        {L"C:\\t.torrent", true},       {L"c:/t.torrent", true},        {L"\\\\server\\share\\t.torrent", true},
        {L"t.torrent", false},          {L"C:t.torrent", false},        {L"\\t.torrent", false},
        {L"\\\\server", false},         {L"\\\\server\\", false},       {L"", false},
        {L"..\\t.torrent", false},      {L"1:\\t.torrent", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CRV::IsCompletePath(c.path), c.complete) << c.path;
}

// Places a small torrent into the data folder and takes it out again.
class PlaceIntoDataFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // One file "a" of 16 bytes, one piece.
        m_bytes = "d4:infod6:lengthi16e4:name1:a12:piece lengthi16384e6:pieces20:" + std::string(20, 'x') + "ee";
        std::ofstream(m_source.File(L"a.torrent").c_str(), std::ios::binary) << m_bytes;
        lt::error_code ec;
        const lt::torrent_info info(lt::span<const char>(m_bytes.data(), m_bytes.size()), ec, lt::from_span);
        ASSERT_FALSE(ec) << ec.message();
        m_target = GetSettings()->GetDataFolder() + TorrentHashText(TorrentHash(info.info_hashes())) + L".torrent";
        ::DeleteFileW(m_target.c_str());
    }
    void TearDown() override { ::DeleteFileW(m_target.c_str()); }

    TestFolder m_source;
    std::string m_bytes;
    std::wstring m_target;
};

// The folder watcher lists "?*.torrent" at any moment: the name must appear
// with the whole torrent behind it (renamed into place), never as a new file
// that is written afterwards.
TEST_F(PlaceIntoDataFolderTest, TheTorrentAppearsUnderItsNameOnlyWhole)
{
    const std::wstring folder = GetSettings()->GetDataFolder();
    platform::CFileHandle directory(::CreateFileW(folder.c_str(), FILE_LIST_DIRECTORY,
                                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED,
                                                  nullptr));
    ASSERT_TRUE(directory);
    platform::CHandle event(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    alignas(DWORD) char buffer[16384];
    OVERLAPPED overlapped{};
    overlapped.hEvent = event.Get();
    const auto watch = [&] {
        ::ResetEvent(event.Get());
        return ::ReadDirectoryChangesW(directory.Get(), buffer, sizeof buffer, FALSE, FILE_NOTIFY_CHANGE_FILE_NAME,
                                       nullptr, &overlapped, nullptr);
    };
    ASSERT_TRUE(watch());

    ASSERT_TRUE(CRV::PlaceToIncomingFolder(m_source.File(L"a.torrent"), L"a", nullptr));
    EXPECT_EQ(ReadFileBytes(m_target), m_bytes);

    // The actions that named the target, until it was there (at most 10 s).
    const std::wstring targetName = m_target.substr(folder.size());
    std::vector<DWORD> actions;
    for (int round = 0; round < 100 && actions.empty(); ++round) {
        if (::WaitForSingleObject(event.Get(), 100) != WAIT_OBJECT_0)
            continue;
        DWORD bytes = 0;
        ASSERT_TRUE(::GetOverlappedResult(directory.Get(), &overlapped, &bytes, FALSE));
        for (DWORD offset = 0; bytes != 0;) {
            const auto* info = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(buffer + offset);
            const std::wstring name(info->FileName, info->FileNameLength / sizeof(wchar_t));
            if (_wcsicmp(name.c_str(), targetName.c_str()) == 0)
                actions.push_back(info->Action);
            if (info->NextEntryOffset == 0)
                break;
            offset += info->NextEntryOffset;
        }
        ASSERT_TRUE(watch());
    }
    ::CancelIo(directory.Get());
    ASSERT_FALSE(actions.empty()) << "no notification named the torrent";
    EXPECT_EQ(actions.front(), static_cast<DWORD>(FILE_ACTION_RENAMED_NEW_NAME)) << "first action " << actions.front();
}

// The library takes torrent files of up to 80 MB by name, more than the
// 10 MB it takes in a buffer: a long comment makes one of 12 MB.
TEST_F(PlaceIntoDataFolderTest, ATorrentOfMoreThanTenMegabytesIsPlacedWhole)
{
    const std::string comment(12000000, 'c');
    const std::string big = "d7:comment" + std::to_string(comment.size()) + ":" + comment + m_bytes.substr(1);
    std::ofstream(m_source.File(L"big.torrent").c_str(), std::ios::binary) << big;
    ASSERT_TRUE(CRV::PlaceToIncomingFolder(m_source.File(L"big.torrent"), L"big", nullptr));
    EXPECT_TRUE(ReadFileBytes(m_target) == big) << "the stored file is not the placed one";
}

// A file under the torrent's name that holds no torrent (an interrupted
// copy) holds no job: the placed torrent replaces it. One that is a torrent
// is kept: the torrent is stored already.
TEST_F(PlaceIntoDataFolderTest, AFileUnderTheNameIsReplacedOnlyWhenItIsNoTorrent)
{
    const std::string otherTorrent =
        "d4:infod6:lengthi32e4:name1:b12:piece lengthi16384e6:pieces20:" + std::string(20, 'y') + "ee";
    const struct {
        const char* what;
        std::string stored;
        bool replaced;
    } cases[] = {
        {"empty", "", true},
        {"cut short", m_bytes.substr(0, 20), true},
        {"not bencoded", "<html>not found</html>", true},
        {"the same torrent", m_bytes, false},
        {"another torrent", otherTorrent, false},
    };
    for (const auto& c : cases) {
        std::ofstream(m_target.c_str(), std::ios::binary | std::ios::trunc) << c.stored;
        EXPECT_TRUE(CRV::PlaceToIncomingFolder(m_source.File(L"a.torrent"), L"a", nullptr)) << c.what;
        EXPECT_EQ(ReadFileBytes(m_target), c.replaced ? m_bytes : c.stored) << c.what;
        EXPECT_FALSE(FileExists(m_target + kAtomicTempSuffix)) << c.what;
    }
}

} // namespace
