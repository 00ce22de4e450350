/*
 * Tests four functions of the payload reader: FindImageOverlay finds the bytes appended to a PE
 * image, ReadPayloadRecords walks such bytes as a chain of records, InflateZlib unpacks data up to
 * a cap, and IsSafeRecordName judges a record's name. Most inputs are built in memory, so a case
 * can damage a single spot and leave the rest valid. The last test reads the built CRV.exe from
 * disk and therefore depends on the layout of the build folder.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>
#include <zlib.h>

#include "core/PayloadReader.h"

#include "PayloadRecords.h"

namespace {

// What the callback received, in chain order; the same index in all three vectors means the same
// record.
struct Seen {
    std::vector<std::wstring> names;
    std::vector<uint16_t> flags;
    std::vector<std::string> data;
};

// Runs the reader over a chain and copies each record it delivers into `seen`. A record named
// "refuse" is copied first and then answered with false, so it still counts: the "callback
// refuses" case expects two records and E_FAIL.
HRESULT Walk(const std::string& chain, Seen& seen)
{
    return ReadPayloadRecords(reinterpret_cast<const uint8_t*>(chain.data()), chain.size(),
                              [&seen](const PayloadRecord& r) {
                                  seen.names.push_back(r.name);
                                  seen.flags.push_back(r.flags);
                                  // Built from pointer and length, because record data may hold
                                  // zero bytes and need not end in one.
                                  seen.data.emplace_back(reinterpret_cast<const char*>(r.data), r.length);
                                  return r.name != L"refuse";
                              });
}

TEST(PayloadReaderTest, ChainTable)
{
    const std::string a = Record(PAYLOAD_TORRENT, L"t.torrent", "d4:infoe");
    const std::string b = Record(PAYLOAD_URL, L"banner.html", "<html>");
    // The length is judged before the magic: a complete record with a bad magic fails the chain,
    // but one that runs past the end is ignored whatever its magic. The length 0xFFFFFFFF guards
    // the bounds check against wrapping: added to the 74 header bytes in 32 bits it would give 73
    // and seem to fit.
    const struct {
        const char* name;
        std::string chain;
        HRESULT result;
        size_t records;
    } cases[] = {
        {"empty", "", S_OK, 0},
        {"two records", a + b, S_OK, 2},
        {"length 0 ends it", a + Record(0, L"x", "", "CRVP", 0) + "garbage after the end", S_OK, 1},
        {"bad magic mid-chain", a + Record(0, L"x", "abc", "XXXX") + b, E_FAIL, 1},
        // A truncated last record is ignored and the chain succeeds.
        {"length past the end", a + Record(0, L"x", "abc", "CRVP", 1000), S_OK, 1},
        {"length near 4 GiB", a + Record(0, L"x", "abc", "CRVP", 0xFFFFFFFF), S_OK, 1},
        {"header cut short", a + std::string("CRVP\x05", 5), S_OK, 1},
        {"data cut short", a + b.substr(0, b.size() - 1), S_OK, 1},
        {"cut record with a bad magic", a + Record(0, L"x", "abc", "XXXX", 1000), S_OK, 1},
        {"callback refuses", a + Record(0, L"refuse", "abc") + b, E_FAIL, 2},
    };
    for (const auto& c : cases) {
        Seen seen;
        EXPECT_EQ(Walk(c.chain, seen), c.result) << c.name;
        EXPECT_EQ(seen.names.size(), c.records) << c.name;
    }
}

TEST(PayloadReaderTest, RecordFields)
{
    const std::wstring full(32, L'n'); // a name filling all 32 units has no NUL
    Seen seen;
    ASSERT_EQ(Walk(Record(PAYLOAD_LANGUAGE | PAYLOAD_TORRENT, full, "xyz") + Record(PAYLOAD_SKIP, L"de.lng", "q"), seen),
              S_OK);
    ASSERT_EQ(seen.names.size(), 2u);
    EXPECT_EQ(seen.names[0], full);
    EXPECT_EQ(seen.flags[0], PAYLOAD_LANGUAGE | PAYLOAD_TORRENT);
    EXPECT_EQ(seen.data[0], "xyz");
    // A record flagged PAYLOAD_SKIP is still delivered; acting on the flag is left to the
    // callback. The name ends at its first NUL, without the padding.
    EXPECT_EQ(seen.names[1], L"de.lng");
}

TEST(PayloadReaderTest, InflateTable)
{
    std::string text;
    for (int i = 0; i < 20000; ++i)
        text += static_cast<char>('a' + i % 23);
    const std::string packed = Compress(text);
    // Success means that the stream is complete, fits the cap and uses up the input exactly. After
    // a failure the output still holds what was inflated: a zlib stream ends with a 4-byte
    // checksum, so cutting two bytes loses no text, yet the result is false.
    const struct {
        const char* name;
        std::string data;
        size_t cap;
        bool ok;
        size_t minimum; // at least this much of the text comes out
        size_t maximum;
    } cases[] = {
        {"whole stream", packed, kPayloadInflateCap, true, text.size(), text.size()},
        {"cut stream", packed.substr(0, packed.size() / 2), kPayloadInflateCap, false, 1, text.size() - 1},
        {"cut checksum", packed.substr(0, packed.size() - 2), kPayloadInflateCap, false, text.size(), text.size()},
        {"not zlib", "plain text", kPayloadInflateCap, false, 0, 0},
        {"empty", "", kPayloadInflateCap, false, 0, 0},
        {"trailing bytes", packed + "x", kPayloadInflateCap, false, text.size(), text.size()},
        {"past the cap", packed, 5000, false, 5000, 5000},
    };
    for (const auto& c : cases) {
        // Old content must go even when nothing is inflated: "not zlib" allows at most 0 bytes.
        std::string out = "untouched";
        EXPECT_EQ(InflateZlib(reinterpret_cast<const uint8_t*>(c.data.data()), c.data.size(), out, c.cap), c.ok)
            << c.name;
        EXPECT_GE(out.size(), c.minimum) << c.name;
        EXPECT_LE(out.size(), c.maximum) << c.name;
        EXPECT_EQ(out, text.substr(0, out.size())) << c.name; // what was inflated until then
    }
    // A bomb stops at the cap: the server or payload never chooses the allocation.
    const std::string bomb = Compress(std::string(5u << 20, '\0'));
    std::string out;
    EXPECT_FALSE(InflateZlib(reinterpret_cast<const uint8_t*>(bomb.data()), bomb.size(), out, 1u << 20));
    EXPECT_EQ(out.size(), 1u << 20);
}

TEST(PayloadReaderTest, RecordNameTable)
{
    // Device names are refused in any case and with any extension, but only as the whole stem, so
    // "COMPUTER.txt" passes. Windows drops a trailing dot or space, so "a." would open "a"; a
    // colon can name a drive or an alternate stream.
    const struct {
        const wchar_t* name;
        bool safe;
    } cases[] = {
        {L"banner.html", true}, {L"de.lng", true},     {L"\u0444\u0430\u0439\u043B.png", true},
        {L"", false},           {L".", false},         {L"..", false},
        {L"..\\x", false},      {L"a/b", false},       {L"C:x", false},
        {L"CON", false},        {L"con.lng", false},   {L"Nul.txt", false},
        {L"COM1", false},       {L"lpt9.html", false}, {L"COM0", true},
        {L"COMPUTER.txt", true}, {L"a.", false},       {L"a ", false},
        {L"tab\there", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsSafeRecordName(c.name), c.safe) << c.name;
}

TEST(PayloadReaderTest, OverlayTable)
{
    std::string hugeLfanew = Pe(0x8664, {{0x400, 0x200}}, 0x800);
    // These are the lowest and highest bytes of the little-endian e_lfanew. The 0x40 that Pe()
    // wrote becomes 0x7F0000FF, still positive as a signed number but far past the end of the
    // file.
    hugeLfanew[0x3C] = '\xFF';
    hugeLfanew[0x3F] = '\x7F';
    // The image ends where the section with the greatest file pointer ends: 0x600 + 0x100 = 0x700,
    // which leaves 0x100 of a 0x800 byte file. In "greatest pointer wins" the other section would
    // reach 0xA00 but does not count. S_FALSE means a valid image with nothing after it.
    const struct {
        const char* name;
        std::string file;
        HRESULT result;
        uint64_t overlay;
    } cases[] = {
        {"amd64 with overlay", Pe(0x8664, {{0x400, 0x200}, {0x600, 0x100}}, 0x800), S_OK, 0x100},
        {"i386 ends with its image", Pe(0x014C, {{0x400, 0x200}}, 0x600), S_FALSE, 0},
        {"greatest pointer wins", Pe(0x8664, {{0x600, 0x100}, {0x400, 0x600}}, 0x800), S_OK, 0x100},
        {"shorter than its image", Pe(0x8664, {{0x400, 0x800}}, 0x800), E_FAIL, 0},
        {"unknown machine", Pe(0x01C0, {{0x400, 0x200}}, 0x800), E_FAIL, 0},
        {"no sections", Pe(0x8664, {}, 0x800), E_FAIL, 0},
        {"section table past the end", Pe(0x8664, {{0x400, 0x200}}, 0x40 + 264 + 20), E_FAIL, 0},
        {"shorter than a DOS header", std::string("MZ", 2), E_FAIL, 0},
        {"huge e_lfanew", hugeLfanew, E_FAIL, 0},
        {"not PE", std::string(0x800, 'x'), E_FAIL, 0},
    };
    for (const auto& c : cases) {
        const uint8_t* overlay = nullptr;
        // A value no case expects, so the check also proves that the length is set to 0 when there
        // is no overlay.
        uint64_t length = 99;
        EXPECT_EQ(FindImageOverlay(reinterpret_cast<const uint8_t*>(c.file.data()), c.file.size(), &overlay, &length),
                  c.result)
            << c.name;
        EXPECT_EQ(length, c.overlay) << c.name;
    }
}

} // namespace

namespace {

// The built CRV.exe lies one folder above the test executables.
std::string ReadBuiltExecutable()
{
    wchar_t self[MAX_PATH];
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring path = self;
    // The first cut drops the file name, the second the folder of the test executables.
    path = path.substr(0, path.find_last_of(L'\\'));
    path = path.substr(0, path.find_last_of(L'\\')) + L"\\CRV.exe";
    std::string bytes;
    if (FILE* f = _wfopen(path.c_str(), L"rb")) {
        char block[65536];
        size_t n;
        while ((n = std::fread(block, 1, sizeof(block), f)) > 0)
            bytes.append(block, n);
        std::fclose(f);
    }
    return bytes;
}

TEST(PayloadReaderTest, RealExecutableIsStrippedAndFindsWhatIsAppended)
{
    std::string exe = ReadBuiltExecutable();
    // A file that could not be opened comes back as an empty string and is caught here.
    ASSERT_GT(exe.size(), 100000u);
    const uint8_t* overlay = nullptr;
    uint64_t length = 0;
    // A symbol table after the last section would read as a payload.
    EXPECT_EQ(FindImageOverlay(reinterpret_cast<const uint8_t*>(exe.data()), exe.size(), &overlay, &length), S_FALSE);
    const std::string appended = Record(PAYLOAD_TORRENT, L"", "d4:infoe");
    exe += appended;
    // Appending may have moved the string's buffer, and the overlay pointer points into it, so the
    // search has to run again.
    ASSERT_EQ(FindImageOverlay(reinterpret_cast<const uint8_t*>(exe.data()), exe.size(), &overlay, &length), S_OK);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(overlay), length), appended);
}

} // namespace
