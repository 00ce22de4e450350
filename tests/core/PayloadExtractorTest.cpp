/*
 * Feeds record chains built in memory to CPayloadExtractor and checks which files appear in two
 * test folders, one for torrent data and one for language files. The current torrent belongs to
 * the class and not to one extractor, and the message sink is set globally, so the fixture resets
 * both before and after each test. Messages are counted instead of shown, which lets a test tell
 * an item that failed outright from one that was stored in part or ignored.
 */
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include <libtorrent/bencode.hpp>
#include <libtorrent/create_torrent.hpp>

#include <zlib.h>

#include "core/MessageSink.h"
#include "core/PayloadExtractor.h"
#include "TestFiles.h"

#include "PayloadRecords.h"

namespace {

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
                // A search for "*" also returns "." and "..", which are directories too; skipping
                // names that start with a dot keeps them out of the count.
                if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && data.cFileName[0] != L'.')
                    found.push_back(data.cFileName);
            } while (::FindNextFileW(find, &data));
            ::FindClose(find);
        }
        return found;
    }
    void SetUp() override
    {
        CPayloadExtractor::ClearCurrentTorrent(); // as in a fresh process
        previousSink = SetMessageSink(&CountMessage);
        messages = 0;
    }
    void TearDown() override
    {
        SetMessageSink(previousSink);
        CPayloadExtractor::ClearCurrentTorrent();
    }
    // Static because the sink is passed as a plain function address, which also forces the counter
    // to be static. Answering IDOK lets the extractor go on without a user.
    static int CountMessage(HWND, const std::wstring&, UINT)
    {
        ++messages;
        return IDOK;
    }
    static inline int messages = 0;
    MessageSink previousSink = nullptr;
    TestFolder data_;
    TestFolder language;
    // Must stay declared after both folders: members are initialised in declaration order, and
    // this one takes their paths.
    CPayloadExtractor extractor{data_.Path(), language.Path()};
};

TEST_F(PayloadExtractorTest, CurrentTorrentCarriesOverToTheNextChain)
{
    ASSERT_EQ(Store(Record(PAYLOAD_TORRENT, L"a.torrent", MakeTorrent("a.bin")) + Record(0, L"one.html", "1")), S_OK);
    // Asserted, not just expected, because the next line reads element 0.
    ASSERT_EQ(Folders().size(), 1u);
    const std::wstring folder = data_.Path() + Folders()[0] + L"\\";
    EXPECT_TRUE(FileExists(folder + L"one.html"));
    // A second chain without a torrent of its own: its file joins the current torrent.
    ASSERT_EQ(Store(Record(0, L"two.html", "2")), S_OK);
    EXPECT_EQ(ReadFileBytes(folder + L"two.html"), "2");
    // A companion file that exists is replaced.
    ASSERT_EQ(Store(Record(0, L"one.html", "new")), S_OK);
    EXPECT_EQ(ReadFileBytes(folder + L"one.html"), "new");
    // RemoveDirectoryW removes only an empty folder, so both companion files go first.
    for (const wchar_t* name : {L"one.html", L"two.html"})
        ::DeleteFileW((folder + name).c_str());
    ::RemoveDirectoryW(folder.c_str());
}

TEST_F(PayloadExtractorTest, StoredTorrentIsNeverOverwrittenAndItsFilesAreSkipped)
{
    const std::string torrent = MakeTorrent("b.bin");
    ASSERT_EQ(Store(Record(PAYLOAD_TORRENT, L"b.torrent", torrent)), S_OK);
    // The second chain repeats a torrent that is stored already, so late.html is dropped instead
    // of joining the torrent the first call made current. If it had been written, a folder would
    // show up; a torrent record alone creates none.
    ASSERT_EQ(Store(Record(PAYLOAD_TORRENT, L"b.torrent", torrent) + Record(0, L"late.html", "x")), S_OK);
    EXPECT_TRUE(Folders().empty());
}

TEST_F(PayloadExtractorTest, LanguageNamesGetOneExtension)
{
    // "NUL" is a Windows device name and ".." the parent folder. Neither is usable as a file name,
    // yet the chain as a whole still succeeds.
    ASSERT_EQ(Store(Record(PAYLOAD_LANGUAGE, L"de", "Code=de") + Record(PAYLOAD_LANGUAGE, L"fr.lng", "Code=fr") +
                    Record(PAYLOAD_LANGUAGE, L"NUL", "x") + Record(PAYLOAD_LANGUAGE, L"..", "x")),
              S_OK);
    EXPECT_EQ(ReadFileBytes(language.File(L"de.lng")), "Code=de");
    EXPECT_EQ(ReadFileBytes(language.File(L"fr.lng")), "Code=fr");
    EXPECT_FALSE(FileExists(language.File(L"fr.lng.lng")));
}

TEST_F(PayloadExtractorTest, LanguageFilesAreReplacedAndGetALowerCaseExtension)
{
    ASSERT_EQ(Store(Record(PAYLOAD_LANGUAGE, L"de", "Code=de old")), S_OK);
    // "de.LNG" must end up as the same de.lng that the first call wrote, so the new text replaces
    // the old one and no second file appears.
    ASSERT_EQ(Store(Record(PAYLOAD_LANGUAGE, L"de.LNG", "Code=de new") + Record(PAYLOAD_LANGUAGE, L"IT.Lng", "i")),
              S_OK);
    EXPECT_EQ(ReadFileBytes(language.File(L"de.lng")), "Code=de new");
    // FindFirstFile matches case-blind: compare the stored name itself.
    WIN32_FIND_DATAW found;
    HANDLE find = ::FindFirstFileW(language.File(L"IT*").c_str(), &found);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    ::FindClose(find);
    EXPECT_STREQ(found.cFileName, L"IT.lng");
    EXPECT_EQ(messages, 0);
}

TEST_F(PayloadExtractorTest, DamagedItemsFailAloneAndTheChainGoesOn)
{
    std::string text;
    // The letters repeat every 19 bytes, so a dropped or shifted byte would show up in the
    // comparison with the start of the text below.
    for (int i = 0; i < 30000; ++i)
        text += static_cast<char>('a' + i % 19);
    const std::string packed = Compress(text);
    // PAYLOAD_COMPRESSED says that the data is packed and PAYLOAD_ZLIB names the method. The
    // "unknown method" case sets only the first and must fail.
    const uint16_t zlib = PAYLOAD_LANGUAGE | PAYLOAD_COMPRESSED | PAYLOAD_ZLIB;
    // Each chain pairs a damaged record with an intact one. A record header takes 4 + 4 + 2 + 64 =
    // 74 bytes, so cutting "bb" at 76 leaves the header whole but only two of its four data bytes.
    const struct {
        const char* name;
        std::string chain;
        HRESULT result;
        // One message is expected where a complete record yields nothing to store. A record cut
        // off by the end of the chain, or a stream that inflates in part, gives none.
        int messages;
        std::vector<std::pair<const wchar_t*, size_t>> files; // language file, bytes at least (0: absent)
    } cases[] = {
        {"truncated last record", Record(PAYLOAD_LANGUAGE, L"aa", "A") + Record(PAYLOAD_LANGUAGE, L"bb", "BBBB").substr(0, 76),
         S_OK, 0, {{L"aa.lng", 1}, {L"bb.lng", 0}}},
        {"cut zlib stream", Record(zlib, L"cc", packed.substr(0, packed.size() / 2)) + Record(PAYLOAD_LANGUAGE, L"dd", "D"),
         S_OK, 0, {{L"cc.lng", 1}, {L"dd.lng", 1}}},
        {"nothing inflated", Record(zlib, L"ee", "not zlib at all") + Record(PAYLOAD_LANGUAGE, L"ff", "F"), S_OK, 1,
         {{L"ee.lng", 0}, {L"ff.lng", 1}}},
        {"unknown method", Record(PAYLOAD_LANGUAGE | PAYLOAD_COMPRESSED, L"gg", packed) + Record(PAYLOAD_LANGUAGE, L"hh", "H"),
         S_OK, 1, {{L"gg.lng", 0}, {L"hh.lng", 1}}},
    };
    for (const auto& c : cases) {
        // SetUp runs once for the whole table, so the count must be cleared for each case.
        messages = 0;
        EXPECT_EQ(Store(c.chain), c.result) << c.name;
        EXPECT_EQ(messages, c.messages) << c.name;
        for (const auto& [file, least] : c.files) {
            const std::string bytes = ReadFileBytes(language.File(file));
            if (least == 0)
                EXPECT_FALSE(FileExists(language.File(file))) << c.name << " " << file;
            else
                EXPECT_GE(bytes.size(), least) << c.name;
        }
    }
    // The cut stream stored a true beginning of the text.
    const std::string cut = ReadFileBytes(language.File(L"cc.lng"));
    // With the table's minimum of one byte, this holds cc.lng to a part of the text that is
    // neither empty nor complete.
    EXPECT_LT(cut.size(), text.size());
    EXPECT_EQ(cut, text.substr(0, cut.size()));
}

TEST_F(PayloadExtractorTest, AnItemPastTheInflateCapFailsAlone)
{
    // One byte over the cap: what fits is stored, the next record still read.
    const size_t cap = 1u << 20;
    // The cap is a constructor argument, so this test needs its own extractor, and it calls
    // StoreChain directly because Store() uses the fixture's.
    CPayloadExtractor capped{data_.Path(), language.Path(), cap};
    // 1048577 equal bytes pack into a small record; the stored file must stop at 1048576.
    const std::string bomb = Compress(std::string(cap + 1, 'x'));
    const std::string chain = Record(PAYLOAD_LANGUAGE | PAYLOAD_COMPRESSED | PAYLOAD_ZLIB, L"big", bomb) +
                              Record(PAYLOAD_LANGUAGE, L"next", "N");
    ASSERT_EQ(capped.StoreChain(reinterpret_cast<const uint8_t*>(chain.data()), chain.size()), S_OK);
    EXPECT_EQ(ReadFileBytes(language.File(L"big.lng")).size(), cap);
    EXPECT_EQ(ReadFileBytes(language.File(L"next.lng")), "N");
    EXPECT_EQ(messages, 0);
}

} // namespace
