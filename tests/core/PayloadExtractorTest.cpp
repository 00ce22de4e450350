#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include <libtorrent/bencode.hpp>
#include <libtorrent/create_torrent.hpp>

#include "core/PayloadExtractor.h"
#include "TestFiles.h"

#include "PayloadRecords.h"

namespace {

std::string MakeTorrent(const std::string& fileName)
{
    lt::file_storage files;
    files.add_file(fileName, 16384);
    lt::create_torrent creator(files, 16384, lt::create_torrent::v1_only);
    creator.set_hash(lt::piece_index_t(0), lt::sha1_hash("01234567890123456789"));
    std::string out;
    lt::bencode(std::back_inserter(out), creator.generate());
    return out;
}

class PayloadExtractorTest : public ::testing::Test {
protected:
    HRESULT Store(const std::string& chain)
    {
        return extractor.StoreChain(reinterpret_cast<const uint8_t*>(chain.data()), chain.size());
    }
    std::vector<std::wstring> Folders()
    {
        std::vector<std::wstring> found;
        WIN32_FIND_DATAW data;
        HANDLE find = ::FindFirstFileW((data_.Path() + L"*").c_str(), &data);
        if (find != INVALID_HANDLE_VALUE) {
            do {
                if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && data.cFileName[0] != L'.')
                    found.push_back(data.cFileName);
            } while (::FindNextFileW(find, &data));
            ::FindClose(find);
        }
        return found;
    }
    TestFolder data_;
    TestFolder language;
    CPayloadExtractor extractor{data_.Path(), language.Path()};
};

TEST_F(PayloadExtractorTest, FilesOfAChainNeverLandInAnEarlierChainsTorrent)
{
    ASSERT_EQ(Store(Record(PAYLOAD_TORRENT, L"a.torrent", MakeTorrent("a.bin")) + Record(0, L"one.html", "1")), S_OK);
    ASSERT_EQ(Folders().size(), 1u);
    const std::wstring folder = data_.Path() + Folders()[0] + L"\\";
    EXPECT_TRUE(FileExists(folder + L"one.html"));
    // A second chain without a torrent of its own: its file has no torrent to go to.
    ASSERT_EQ(Store(Record(0, L"two.html", "2")), S_OK);
    EXPECT_FALSE(FileExists(folder + L"two.html"));
    // Clean up the torrent folder for TestFolder.
    ::DeleteFileW((folder + L"one.html").c_str());
    ::RemoveDirectoryW(folder.c_str());
}

TEST_F(PayloadExtractorTest, StoredTorrentIsNeverOverwrittenAndItsFilesAreSkipped)
{
    const std::string torrent = MakeTorrent("b.bin");
    ASSERT_EQ(Store(Record(PAYLOAD_TORRENT, L"b.torrent", torrent)), S_OK);
    ASSERT_EQ(Store(Record(PAYLOAD_TORRENT, L"b.torrent", torrent) + Record(0, L"late.html", "x")), S_OK);
    EXPECT_TRUE(Folders().empty());
}

TEST_F(PayloadExtractorTest, LanguageNamesGetOneExtension)
{
    ASSERT_EQ(Store(Record(PAYLOAD_LANGUAGE, L"de", "Code=de") + Record(PAYLOAD_LANGUAGE, L"fr.lng", "Code=fr") +
                    Record(PAYLOAD_LANGUAGE, L"NUL", "x") + Record(PAYLOAD_LANGUAGE, L"..", "x")),
              S_OK);
    EXPECT_EQ(ReadFileBytes(language.File(L"de.lng")), "Code=de");
    EXPECT_EQ(ReadFileBytes(language.File(L"fr.lng")), "Code=fr");
    EXPECT_FALSE(FileExists(language.File(L"fr.lng.lng")));
}

} // namespace
