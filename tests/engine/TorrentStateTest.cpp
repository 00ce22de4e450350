/*
 * Checks how a torrent's state record becomes bencoded bytes, is read back, and is kept in a file
 * named by the info hash. Encoding is compared byte for byte, and a table of inputs shows what
 * decoding accepts, ignores or refuses. The file tests share one hash, so the fixture deletes its
 * file after each of them. The last test covers the atomic write on its own: replacing a file,
 * removing a leftover temporary and failing on a missing folder.
 */
#include <gtest/gtest.h>

#include <boost/date_time/posix_time/posix_time.hpp>
#include <cstdio>

#include "core/RegistrySettings.h"
#include "core/AtomicFile.h"
#include "engine/TorrentState.h"

namespace {

using boost::posix_time::ptime;
using boost::posix_time::time_from_string;

// Keys stand in the sorted order that bencoding demands. The ratio is stored in hundredths, so 100
// is 1.0, and an unset added_on is left out altogether.
const char kDefaultBytes[] =
    "d10:completioni0e4:lefti-1e5:orderi0e5:ratioi100e16:remove_when_donei0e9:save_path0:"
    "14:seeding_optioni0e13:start_resumedi1e4:timei18000e3:topi-1ee";

// Gives 20 consecutive byte values from seed on, so seed 0 makes the hash 00 01 02 up to 13 in
// hex.
lt::sha1_hash TestHash(unsigned char seed)
{
    lt::sha1_hash hash;
    for (int i = 0; i < 20; ++i)
        hash[i] = static_cast<char>(seed + i);
    return hash;
}

TEST(TorrentStateTest, DefaultRecordHasItsGoldenBytes)
{
    EXPECT_EQ(EncodeTorrentState(TorrentState(), L""), kDefaultBytes);
}

TEST(TorrentStateTest, EveryFieldInKeyOrder)
{
    TorrentState state;
    state.added_on = time_from_string("2010-09-12 14:30:05");
    state.save_path = L"C:\\\u0417\u0430\u0433\u0440\u0443\u0437\u043A\u0438"; // Cyrillic folder
    state.remove_when_done = true;
    state.time = 7200;
    state.ratio = 1.05f;
    state.seeding_option = 2;
    state.left = 10;
    state.top = -20;
    state.order = 3;
    state.completion = true;
    state.start_resumed = false;
    const std::string bytes = EncodeTorrentState(state, L"");
    // The path length counts UTF-8 bytes, not characters: 3 for the drive part and 2 for each of 8
    // Cyrillic letters make 19.
    EXPECT_EQ(bytes, "d8:added_on15:20100912T14300510:completioni1e4:lefti10e5:orderi3e5:ratioi104e"
                     "16:remove_when_donei1e9:save_path19:C:\\\xD0\x97\xD0\xB0\xD0\xB3\xD1\x80\xD1\x83\xD0\xB7"
                     "\xD0\xBA\xD0\xB8"
                     "14:seeding_optioni2e13:start_resumedi0e4:timei7200e3:topi-20ee");
    TorrentState back;
    ASSERT_EQ(DecodeTorrentState(bytes, back), S_OK);
    EXPECT_EQ(back.save_path, state.save_path);
    // 1.05f lies just below 1.05, so 100 times it is cut to 104 and comes back as 1.04. The ratio
    // is then set to the original, so that the comparison of whole records covers the other
    // fields.
    EXPECT_FLOAT_EQ(back.ratio, 1.04f);
    back.ratio = state.ratio;
    EXPECT_TRUE(back == state);
}

TEST(TorrentStateTest, DecodeTable)
{
    // A null check marks an input that must fail. 4294967295 is cut to its low 32 bits, all ones,
    // and reads as -1; time must not be cut, as 8589934592 is 2^33 and its low 32 bits are 0. A
    // bad added_on is only ignored, while a wrong type for save_path or order fails the whole
    // record. The truncated row ends after 40 bytes, inside the key "ratio".
    const struct {
        const char* name;
        std::string bytes;
        HRESULT result;
        void (*check)(const TorrentState&);
    } cases[] = {
        {"order only", "d5:orderi3ee", S_OK, [](const TorrentState& s) {
             TorrentState expected;
             expected.order = 3;
             EXPECT_TRUE(s == expected);
         }},
        {"ratio 150", "d5:ratioi150ee", S_OK, [](const TorrentState& s) { EXPECT_FLOAT_EQ(s.ratio, 1.5f); }},
        {"ratio 0", "d5:ratioi0ee", S_OK, [](const TorrentState& s) { EXPECT_EQ(s.ratio, 0.0f); }},
        {"left above 32 bits", "d4:lefti4294967295ee", S_OK, [](const TorrentState& s) { EXPECT_EQ(s.left, -1); }},
        {"any non-zero is true", "d10:completioni7ee", S_OK, [](const TorrentState& s) { EXPECT_TRUE(s.completion); }},
        {"time keeps 64 bits", "d4:timei8589934592ee", S_OK,
         [](const TorrentState& s) { EXPECT_EQ(s.time, 8589934592ll); }},
        {"added_on parses", "d8:added_on15:20100912T143005e", S_OK,
         [](const TorrentState& s) { EXPECT_EQ(s.added_on, time_from_string("2010-09-12 14:30:05")); }},
        {"added_on with fraction", "d8:added_on22:20100912T143005,250000e", S_OK,
         [](const TorrentState& s) { EXPECT_EQ(s.added_on, time_from_string("2010-09-12 14:30:05.25")); }},
        {"added_on integer is ignored", "d8:added_oni5e5:orderi2ee", S_OK, [](const TorrentState& s) {
             EXPECT_TRUE(s.added_on.is_not_a_date_time());
             EXPECT_EQ(s.order, 2);
         }},
        {"added_on not a time", "d8:added_on5:hello5:orderi2ee", S_OK, [](const TorrentState& s) {
             EXPECT_TRUE(s.added_on.is_not_a_date_time());
             EXPECT_EQ(s.order, 2);
         }},
        {"unknown keys ignored", "d5:extrali1ee5:orderi1ee", S_OK, [](const TorrentState& s) { EXPECT_EQ(s.order, 1); }},
        {"save_path integer fails", "d9:save_pathi1ee", E_FAIL, nullptr},
        {"save_path not UTF-8 fails", "d9:save_path2:\xFF\xFE" "e", E_FAIL, nullptr},
        {"order string fails", "d5:order1:3e", E_FAIL, nullptr},
        {"a list at the top", "li1ee", E_FAIL, nullptr},
        {"not bencoded", "hello", E_FAIL, nullptr},
        {"truncated", std::string(kDefaultBytes, 40), E_FAIL, nullptr},
        {"empty", "", E_FAIL, nullptr},
    };
    for (const auto& c : cases) {
        TorrentState state;
        // These values differ from the defaults, so a field left over from the caller shows up. No
        // accepted row has a save_path, so there it must fall back to its default.
        state.save_path = L"caller's";
        state.order = 99;
        const TorrentState before = state;
        EXPECT_EQ(DecodeTorrentState(c.bytes, state), c.result) << c.name;
        if (c.check) {
            EXPECT_NE(state.save_path, L"caller's") << c.name << ": nothing of the caller's record survives";
            c.check(state);
        } else {
            EXPECT_TRUE(state == before) << c.name << ": a failed read leaves the record alone";
        }
    }
}

class TorrentStateFileTest : public ::testing::Test {
protected:
    // Without this a file saved by one test would still be there for the test that expects none.
    // When there is no file, the call just fails and its result is ignored.
    void TearDown() override { ::DeleteFileW(TorrentStatePath(hash).c_str()); }
    lt::sha1_hash hash = TestHash(0);
};

TEST_F(TorrentStateFileTest, FileIsNamedByTheInfoHash)
{
    EXPECT_EQ(TorrentStatePath(hash),
              GetSettings()->GetDataFolder() + L"000102030405060708090A0B0C0D0E0F10111213.state");
}

TEST_F(TorrentStateFileTest, MissingFileIsNotFoundAndChangesNothing)
{
    TorrentState state;
    state.order = 5;
    // The HRESULT form of ERROR_FILE_NOT_FOUND, which sets a missing file apart from a damaged
    // one, E_FAIL in the table above.
    EXPECT_EQ(LoadTorrentState(hash, state), static_cast<HRESULT>(0x80070002));
    EXPECT_EQ(state.order, 5);
}

TEST_F(TorrentStateFileTest, EmptySavePathKeepsTheStoredOne)
{
    TorrentState state;
    ASSERT_EQ(SaveTorrentState(hash, state), S_OK); // no file yet: empty save path
    TorrentState read;
    ASSERT_EQ(LoadTorrentState(hash, read), S_OK);
    EXPECT_TRUE(read == TorrentState());

    state.save_path = L"D:\\Downloads";
    ASSERT_EQ(SaveTorrentState(hash, state), S_OK);
    // An empty path means "not known" to a save, not "clear it": the path in the file survives
    // while the new order is written.
    state.save_path.clear();
    state.order = 4;
    ASSERT_EQ(SaveTorrentState(hash, state), S_OK);
    ASSERT_EQ(LoadTorrentState(hash, read), S_OK);
    EXPECT_EQ(read.save_path, L"D:\\Downloads");
    EXPECT_EQ(read.order, 4);
}

TEST_F(TorrentStateFileTest, FailedSaveKeepsTheOldFileWhole)
{
    TorrentState state;
    state.save_path = L"D:\\Downloads";
    ASSERT_EQ(SaveTorrentState(hash, state), S_OK);
    // Half of a surrogate pair has no UTF-8 form, so encoding fails, and this must not cost the
    // file already on disk.
    state.save_path = std::wstring(1, wchar_t(0xD800)); // cannot become UTF-8
    EXPECT_EQ(SaveTorrentState(hash, state), E_FAIL);
    TorrentState read;
    ASSERT_EQ(LoadTorrentState(hash, read), S_OK);
    EXPECT_EQ(read.save_path, L"D:\\Downloads");
}

TEST(AtomicFileTest, ReplacesWholeAndCleansLeftovers)
{
    const std::wstring folder = GetSettings()->GetDataFolder();
    const std::wstring path = folder + L"atomic-test.state";
    ASSERT_EQ(WriteFileAtomically(path, "first"), S_OK);
    ASSERT_EQ(WriteFileAtomically(path, "second"), S_OK);
    // 16 bytes are more than "second" needs, so extra bytes after it would be read and fail the
    // comparison.
    std::string content(16, '\0');
    FILE* in = _wfopen(path.c_str(), L"rb");
    ASSERT_NE(in, nullptr);
    content.resize(std::fread(content.data(), 1, content.size(), in));
    std::fclose(in);
    EXPECT_EQ(content, "second");
    EXPECT_EQ(::GetFileAttributesW((path + kAtomicTempSuffix).c_str()), INVALID_FILE_ATTRIBUTES);

    // A leftover of a crash between write and rename goes; the real file stays.
    ASSERT_EQ(WriteFileAtomically(path + kAtomicTempSuffix + L"x", "torn"), S_OK);
    // MoveFileW fails if the target exists, so this also needs the temporary name to be free after
    // the writes above.
    ASSERT_TRUE(::MoveFileW((path + kAtomicTempSuffix + L"x").c_str(), (path + kAtomicTempSuffix).c_str()));
    FILETIME later{};
    ::GetSystemTimeAsFileTime(&later);
    // FILETIME counts 100 ns steps in two 32-bit halves; adding through the 64-bit value carries
    // from the low half into the high one.
    ULARGE_INTEGER time{};
    time.LowPart = later.dwLowDateTime;
    time.HighPart = later.dwHighDateTime;
    time.QuadPart += 10000000; // a second on: the file is older
    later.dwLowDateTime = time.LowPart;
    later.dwHighDateTime = time.HighPart;
    // The filter is given the name without the temporary suffix, so it can tell whose leftover a
    // file is.
    EXPECT_EQ(RemoveAtomicLeftovers(folder, [](const std::wstring& name) { return name == L"atomic-test.state"; },
                                    later),
              1u);
    EXPECT_EQ(::GetFileAttributesW((path + kAtomicTempSuffix).c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_NE(::GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES);
    ::DeleteFileW(path.c_str());

    // Missing parent folders are not created: the write reports failure.
    EXPECT_TRUE(FAILED(WriteFileAtomically(folder + L"no\\such\\folder\\x.state", "x")));
}

} // namespace
