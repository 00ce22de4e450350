/*
 * Checks the trace log's file format and its ring buffer through the bytes that a flush writes. A
 * test begins records, adds tagged fields and commits them; TraceFlush writes the pending ones to
 * the file set last, and ParseRecords splits that file by the records' length fields. The ring and
 * the output file are process-wide, so the fixture drains leftovers into a scratch file before it
 * points the log at the test's own file.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <future>
#include <string>
#include <vector>

#include "core/TraceLog.h"
#include "TestFiles.h"

namespace {

// length counts the 10-byte record head too, while fields holds only the bytes after it.
struct ParsedRecord {
    uint16_t code;
    uint16_t length;
    std::string fields;
};

// Holds zero bytes, so comparisons must pass the length 21; built without it, a std::string would
// end after "FTL".
const char kHeader[] = "FTL\0\x15\x02\x04\x02\x08\x00\x01\x02\x03\x04\x05\x06\x07\xE8\x03\x00\x00";

// Reads the low byte first, so 28 00 gives 40. The casts to uint8_t matter where char is signed:
// 0xFD would otherwise become -3 and set the high bits of the result. The caller makes sure that
// at + 1 is inside the string.
uint16_t Read16(const std::string& s, size_t at)
{
    return static_cast<uint16_t>(static_cast<uint8_t>(s[at]) | (static_cast<uint8_t>(s[at + 1]) << 8));
}

// Splits the records after the file header; fails the test on a torn record.
std::vector<ParsedRecord> ParseRecords(const std::string& file)
{
    std::vector<ParsedRecord> records;
    EXPECT_GE(file.size(), 21u);
    EXPECT_EQ(file.substr(0, 21), std::string(kHeader, 21));
    size_t at = 21;
    while (at + 10 <= file.size()) {
        ParsedRecord r;
        r.code = Read16(file, at + 2);
        r.length = Read16(file, at + 8);
        EXPECT_GE(r.length, 10) << "at " << at;
        // A length below 10 could keep the loop from advancing, and one past the end would read a
        // torn record. After the break, at is short of the file size, so the last check fails as
        // well.
        if (r.length < 10 || at + r.length > file.size())
            break;
        r.fields = file.substr(at + 10, r.length - 10u);
        records.push_back(r);
        at += r.length;
    }
    EXPECT_EQ(at, file.size()) << "the file ends inside a record";
    return records;
}

class TraceLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Empty the process-wide ring into a scratch file first.
        TraceSetFile(folder.File(L"scratch.ftl").c_str());
        TraceFlush();
        TraceSetFile(path.c_str());
    }
    // Runs before the folder member is destroyed, so the log no longer names a file in a removed
    // folder.
    void TearDown() override { TraceSetFile(nullptr); }

    // Makes a record of 15 bytes: the 10-byte head, one tag byte and the four bytes of the number.
    // The number therefore starts at fields[1], low byte first.
    void CommitNumbered(uint16_t id, uint32_t number)
    {
        TraceScope event = TraceEvent(id);
        TraceAddUInt32(event.record, number);
        TraceEventCommit(event);
    }

    // Must stay above path, whose initializer calls folder.File().
    TestFolder folder;
    std::wstring path = folder.File(L"trace.ftl");
};

TEST_F(TraceLogTest, EmptyRingGivesTheHeaderAlone)
{
    ASSERT_TRUE(TraceFlush());
    EXPECT_EQ(ReadFileBytes(path), std::string(kHeader, 21));
}

TEST_F(TraceLogTest, RecordLayoutAndFieldTags)
{
    TraceRecord* record = TraceBegin(7);
    TraceAddInt32(record, -3);
    TraceAddBool(record, true);
    TraceAddUInt64(record, 0x0102030405060708ull);
    TraceAddString(record, "LT", 2);
    TraceCommit(record);
    ASSERT_TRUE(TraceFlush());
    const std::string file = ReadFileBytes(path);
    const auto records = ParseRecords(file);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].code, 7);
    // The record starts at offset 21, right after the file header, with the low 16 bits of the
    // thread ID. The code follows at 23.
    EXPECT_EQ(Read16(file, 21), ::GetCurrentThreadId() & 0xFFFF);
    // Each field is a tag letter followed by its data, low byte first: -3 is FD FF FF FF, and the
    // string has a two-byte length before its text. The fields take 5 + 2 + 9 + 5 = 21 bytes, so
    // the record length is 31.
    const std::string expected = std::string("i\xFD\xFF\xFF\xFF", 5) + std::string("b\x01", 2) +
                                 std::string("L\x08\x07\x06\x05\x04\x03\x02\x01", 9) + std::string("S\x02\x00LT", 5);
    EXPECT_EQ(records[0].fields, expected);
    EXPECT_EQ(records[0].length, 10 + expected.size());
}

TEST_F(TraceLogTest, SecondFlushAppendsOnlyNewRecords)
{
    CommitNumbered(5, 1);
    ASSERT_TRUE(TraceFlush());
    CommitNumbered(5, 2);
    ASSERT_TRUE(TraceFlush());
    // ParseRecords accepts only one header at the start, so this also shows that the second flush
    // did not write another.
    auto records = ParseRecords(ReadFileBytes(path));
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].fields[1], 2);

    const std::wstring other = folder.File(L"other.ftl");
    TraceSetFile(other.c_str());
    CommitNumbered(5, 3);
    ASSERT_TRUE(TraceFlush());
    records = ParseRecords(ReadFileBytes(other)); // a new header, then the newer record
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].fields[1], 3);
}

TEST_F(TraceLogTest, ScopedEventCodes)
{
    TraceScope scope = TraceEnter(1);
    TraceAddPointer(scope.record, &scope);
    TraceEventCommit(scope);
    TraceLeave(scope);
    { TraceScope unfinished = TraceEnter(8); } // committed when it goes
    ASSERT_TRUE(TraceFlush());
    const auto records = ParseRecords(ReadFileBytes(path));
    ASSERT_EQ(records.size(), 3u);
    // The top bits of the code tell the kind: entering 1 gives 0x4001 and leaving it gives 0xC001.
    // The 9 field bytes are the tag and an 8-byte pointer. The unfinished scope adds its enter
    // record but no leave record.
    EXPECT_EQ(records[0].code, 0x4001);
    EXPECT_EQ(records[0].fields.size(), 9u);
    EXPECT_EQ(records[1].code, 0xC001);
    EXPECT_TRUE(records[1].fields.empty());
    EXPECT_EQ(records[2].code, 0x4008);
}

TEST_F(TraceLogTest, WrappedRingKeepsNewestRecordsWhole)
{
    // Records of 15 bytes: 10,000 of them are far more than 102,400 bytes.
    const uint32_t count = 10000;
    for (uint32_t i = 0; i < count; ++i)
        CommitNumbered(5, i);
    ASSERT_TRUE(TraceFlush());
    const std::string file = ReadFileBytes(path);
    const auto records = ParseRecords(file);
    ASSERT_FALSE(records.empty());
    EXPECT_LE(file.size(), 21 + kTraceRingCapacity);
    // Overwriting drops whole records, so the ring may end up slightly under capacity; the test
    // allows less than three records of slack.
    EXPECT_GT(file.size(), 21 + kTraceRingCapacity - 3 * 15);
    // The surviving numbers must run without a gap up to 9,999. If 6,826 records are left, the
    // first has to carry 3,174.
    uint32_t expected = count - static_cast<uint32_t>(records.size());
    for (const auto& r : records) {
        uint32_t n;
        std::memcpy(&n, r.fields.data() + 1, 4);
        ASSERT_EQ(n, expected++);
    }
}

// The text length runs from 0 to 199, so records take 18 to 217 bytes and the wrap falls at
// changing places. ParseRecords catches a record cut by it, and the newest one must survive.
TEST_F(TraceLogTest, MixedSizesWrapManyTimes)
{
    std::string text(200, 'x');
    for (uint32_t i = 0; i < 3000; ++i) {
        TraceScope event = TraceEvent(9);
        TraceAddUInt32(event.record, i);
        TraceAddString(event.record, text.data(), i % 200);
        TraceEventCommit(event);
    }
    ASSERT_TRUE(TraceFlush());
    const auto records = ParseRecords(ReadFileBytes(path));
    ASSERT_FALSE(records.empty());
    uint32_t last;
    std::memcpy(&last, records.back().fields.data() + 1, 4);
    EXPECT_EQ(last, 2999u);
}

TEST_F(TraceLogTest, LongTextsKeepHeadAndTailAndTheLengthTellsTheTruth)
{
    std::string text;
    for (int i = 0; i < 300; ++i)
        text += static_cast<char>('a' + i % 26);
    TraceRecord* record = TraceBegin(3);
    TraceAddString(record, text.data(), text.size());
    TraceCommit(record);

    std::string fits(40, 'f');
    record = TraceBegin(3);
    TraceAddString(record, fits.data(), fits.size());
    TraceCommit(record);
    ASSERT_TRUE(TraceFlush());

    const auto records = ParseRecords(ReadFileBytes(path));
    ASSERT_EQ(records.size(), 2u);
    // 126 + "(*)" + 127 bytes would overflow the 256-byte record: what fits
    // is stored and the field length says how much.
    const std::string& field = records[0].fields;
    EXPECT_EQ(records[0].length, kTraceMaxRecord);
    const uint16_t stored = Read16(field, 1);
    // With a 256-byte record, 256 - 10 - 3 = 243 text bytes are stored: 126 from the head, the 3
    // of "(*)" and 114 of the 127 tail bytes, which are text positions 173 to 286.
    EXPECT_EQ(stored, kTraceMaxRecord - 10 - 3);
    EXPECT_EQ(field.size(), 3u + stored);
    EXPECT_EQ(field.substr(3, 126), text.substr(0, 126));
    EXPECT_EQ(field.substr(3 + 126, 3), "(*)");
    EXPECT_EQ(field.substr(3 + 129), text.substr(300 - 127, stored - 129));

    EXPECT_EQ(records[1].fields, std::string("S\x28\x00", 3) + fits);
}

TEST_F(TraceLogTest, FailedFlushReleasesItsLocks)
{
    CommitNumbered(5, 1);
    TraceSetFile(L"Z:\\no\\such\\folder\\trace.ftl");
    EXPECT_FALSE(TraceFlush());
    // A commit from another thread must not block behind a lock the flush kept.
    auto done = std::async(std::launch::async, [this] { CommitNumbered(5, 2); });
    ASSERT_EQ(done.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    TraceSetFile(path.c_str());
    ASSERT_TRUE(TraceFlush());
    EXPECT_EQ(ParseRecords(ReadFileBytes(path)).size(), 2u); // the ring kept the first record
}

TEST_F(TraceLogTest, NoOutputFileNoFlush)
{
    // With no file set the flush reports failure, unlike an empty ring with a file, which succeeds
    // and writes the header.
    TraceSetFile(nullptr);
    EXPECT_FALSE(TraceFlush());
}

} // namespace
