// Fuzzers of core's parsers: the payload chain with the overlay finder and
// inflate, language files, internet shortcuts and the copy-data message.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <zlib.h>

#include <libtorrent/bencode.hpp>
#include <libtorrent/create_torrent.hpp>

#include "core/InfoHash.h"
#include "core/Format.h"
#include "core/InternetShortcut.h"
#include "core/LanguageFile.h"
#include "core/MessageSink.h"
#include "core/PayloadExtractor.h"
#include "core/PayloadReader.h"
#include "core/TranslationPackage.h"
#include "core/UpdateCheck.h"
#include "../core/PayloadRecords.h"
#include "FuzzFolder.h"
#include "Fuzzer.h"

namespace {

// The stream is a temporary, so the file is complete and closed when this returns and the reader
// under test can open it. Earlier content is replaced.
void WriteBytes(const std::wstring& path, const std::string& bytes)
{
    std::ofstream(path.c_str(), std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The smallest PE image the overlay finder takes: NT headers at 0x40, one
// section ending the image at 0x180.
std::string SmallImage(uint16_t machine)
{
    // The section takes 0x170 to 0x180, the last 0x10 bytes of the image, so whatever a test
    // appends begins at offset 0x180 and counts as overlay.
    return Pe(machine, {{0x170, 0x180 - 0x170}}, 0x180);
}

bool IsHashText(const std::wstring& text)
{
    if (text.size() != 40)
        return false;
    for (wchar_t c : text)
        if (!((c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F')))
            return false;
    return true;
}

int CountMessage(HWND, const std::wstring&, UINT) { return IDOK; }

// What the extractor may leave: torrents named by their hash in the data
// folder, their files in the folder of that name, language files.
bool IsAllowedPayloadEntry(const std::wstring& entry)
{
    if (entry == L"data\\" || entry == L"lang\\")
        return true;
    if (entry.compare(0, 5, L"lang\\") == 0) {
        const std::wstring name = entry.substr(5);
        // The length test comes before the pointer arithmetic, which needs four characters, and it
        // also refuses a bare ".lng".
        return IsSafeRecordName(name) && name.size() > 4 && _wcsicmp(name.c_str() + name.size() - 4, L".lng") == 0;
    }
    if (entry.compare(0, 5, L"data\\") != 0)
        return false;
    const std::wstring rest = entry.substr(5);
    // 40 digits and the 8 characters of ".torrent" make 48. A file in a hash folder can also be 48
    // long, but it has a backslash at index 40 and goes on to the next test.
    if (rest.size() == 48 && rest.compare(40, 8, L".torrent") == 0)
        return IsHashText(rest.substr(0, 40));
    if (rest.size() < 41 || !IsHashText(rest.substr(0, 40)) || rest[40] != L'\\')
        return false;
    const std::wstring name = rest.substr(41);
    return name.empty() || IsSafeRecordName(name);
}

TEST(CoreFuzz, PayloadChain)
{
    // The sink is replaced for the whole run and restored at the end, so later tests get the
    // earlier one back.
    const MessageSink previous = SetMessageSink(&CountMessage);
    CFuzzFolder folder;
    const std::wstring data = folder.File(L"data\\"), language = folder.File(L"lang\\");
    const std::string torrent = MakeTorrent("a.bin");
    const std::string chain = Record(PAYLOAD_TORRENT, L"a.torrent", torrent) +
                              Record(PAYLOAD_LANGUAGE | PAYLOAD_COMPRESSED | PAYLOAD_ZLIB, L"de",
                                     Compress("code=de\r\nversion=1.0.0\r\nname=Deutsch\r\n1=Eins\r\n")) +
                              Record(PAYLOAD_URL, L"before.html", "<html>1</html>") +
                              Record(PAYLOAD_URLPOST | PAYLOAD_COMPRESSED | PAYLOAD_ZLIB, L"after.html",
                                     Compress("<html>2</html>")) +
                              Record(PAYLOAD_SKIP, L"skip", "xyz") + Record(0, L"", "");
    FuzzTarget target;
    target.name = "payload";
    target.corpus = {SmallImage(0x8664) + chain, SmallImage(0x014C) + torrent,
                     SmallImage(0x8664) + Record(PAYLOAD_LANGUAGE, L"fr.lng", "code=fr\nversion=1.0.0\n"),
                     SmallImage(0x0200) + Record(PAYLOAD_TORRENT | PAYLOAD_COMPRESSED | PAYLOAD_ZLIB, L"",
                                                 Compress(torrent)) + Record(PAYLOAD_URL, L"x.gif", "GIF89a")};
    // Record names are wide, so the path pieces "..", "NUL", "\" and "C:" have a zero byte after
    // each character.
    target.dictionary = {"CRVP", std::string("\0\0\0\0", 4), "PE\0\0", std::string("\x78\x9C", 2),
                         std::string("\x01\x00", 2), std::string("\x20\x00", 2), std::string("\x00\x01", 2),
                         std::string("\x00\x04", 2), std::string("\x31\x80", 2), std::string(".\0.\0", 4),
                         std::string("N\0U\0L\0", 6), std::string("\\\0", 2), std::string("C\0:\0", 4)};
    target.maxLength = 8192;
    target.run = [&](const std::string& input, CFuzzCheck& check) {
        // Leftovers of an earlier input would be blamed on this one. Only the data folder is made
        // again; the language folder is absent when the extractor starts.
        folder.Clear();
        ::CreateDirectoryW(data.c_str(), nullptr);
        const auto* file = reinterpret_cast<const uint8_t*>(input.data());
        const uint8_t* overlay = nullptr;
        uint64_t length = 0;
        const HRESULT found = FindImageOverlay(file, input.size(), &overlay, &length);
        check.Feature(static_cast<uint32_t>(found));
        // An overlay reaches exactly to the end of the file: behind an image of 0x180 bytes, a
        // chain of 100 bytes must come back as offset 0x180 and length 100.
        if (found == S_OK && (overlay < file || overlay > file + input.size() || overlay + length != file + input.size()))
            return check.Fail("overlay outside the file");
        if (found != S_OK)
            return;
        // The reader on its own: records inside the chain, inflate bounded.
        int records = 0;
        const HRESULT read = ReadPayloadRecords(overlay, length, [&](const PayloadRecord& record) {
            if (record.data < overlay || record.data + record.length > overlay + length)
                check.Fail("record data outside the chain");
            if (record.name.size() > kPayloadNameUnits)
                check.Fail("record name longer than its field");
            // Tags above bit 31 keep the three kinds of value apart from each other and from the
            // plain 32-bit result reported first: flags of 1 become 0x100000001.
            check.Feature(0x100000000ull | record.flags);
            if (record.flags & PAYLOAD_COMPRESSED) {
                std::string out;
                // Deflate can grow data about a thousandfold, so 8 KB of input could reach some 8
                // MB; the cap is 1 MiB. The size is checked even when inflating failed, as out may
                // hold a part by then.
                const bool inflated = InflateZlib(record.data, record.length, out, 1u << 20);
                check.Feature(0x200000000ull | inflated);
                if (out.size() > (1u << 20))
                    check.Fail("inflated past the cap");
            }
            ++records;
            return true;
        });
        // The shift is done in 32 bits, so the top byte of the result falls off and tag 3 stays
        // intact; the record count is held to 8 to fit below. 0x80070057 with 2 records gives
        // 0x307005702.
        check.Feature(0x300000000ull | (static_cast<uint32_t>(read) << 8) | std::min(records, 8));
        CPayloadExtractor::ClearCurrentTorrent(); // each input as in a fresh process
        CPayloadExtractor extractor(data, language);
        // The extractor gets the overlay whatever the reader made of it, and its verdict is not
        // looked at: only what it leaves on disk counts.
        extractor.StoreOverlay(overlay, length);
        for (const std::wstring& entry : folder.List()) {
            if (!IsAllowedPayloadEntry(entry))
                return check.Fail("the extractor left " + WideToBytes(entry));
        }
    };
    const FuzzFigures figures = RunFuzzer(target);
    EXPECT_GT(figures.inputs, target.corpus.size());
    SetMessageSink(previous);
}

TEST(CoreFuzz, LanguageFile)
{
    CFuzzFolder folder;
    const std::wstring path = folder.File(L"x.lng");
    FuzzTarget target;
    target.name = "language";
    // The literals are split after the byte escapes because a hex escape takes in each hex digit
    // that follows, such as the "c" of "code". 4294967295 is the largest id a uint32_t holds, and
    // the dictionary has the number one above it.
    target.corpus = {"\xEF\xBB\xBF" "code=de\r\nversion=1.2.3\r\nname=Deutsch\r\nlocale=de-DE\r\n"
                     "translator_note=\"Hallo \"\r\n; a comment\r\n100=Datei\\töffnen\r\n4294967295=x\r\n",
                     "code=fr\nversion=0.0.1\nname=\"Fran\xC3\xA7" "ais\"\n1 = \"un\\r\\n\"\n",
                     "version=9.9.9\ncode=xx\n"};
    target.dictionary = {"code=", "version=", "name=", "locale=", "translator_note=", "\r\n", "\n", "=", "\"",
                         "\\r", "\\n", "\\t", ";", "\xEF\xBB\xBF", "\xC3\xA7", "\xF0\x9F\x98\x80", "\xED\xA0\x80",
                         "4294967296", "1.0.0", "0.0.0", "65535.65535.65535"};
    target.maxLength = 16 * 1024;
    target.run = [&](const std::string& input, CFuzzCheck& check) {
        WriteBytes(path, input);
        CLanguageManager::TLanguageInfo info;
        std::map<uint32_t, std::wstring> texts;
        std::wstring code;
        const bool valid = ReadLanguageFile(path, info, &texts, &code);
        // 0 means refused and 1 valid without texts; 3 texts give 4, and from 16 texts on it is
        // 17.
        check.Feature(valid ? 1 + std::min<size_t>(texts.size(), 16) : 0);
        if (valid && code.empty())
            check.Fail("valid without a code");
        CLanguageManager::LanguageMap languages;
        // A broken file may add no language, but the scan itself must still succeed.
        if (!ScanLanguageFiles(folder.Path(), languages))
            check.Fail("the folder was not scanned");
        if (languages.size() > 1)
            check.Fail("one file gave more than one language");
        if (folder.List() != std::vector<std::wstring>{L"x.lng"})
            check.Fail("reading changed the folder");
    };
    RunFuzzer(target);
}

TEST(CoreFuzz, InternetShortcut)
{
    CFuzzFolder folder;
    const std::wstring path = folder.File(L"x.url");
    FuzzTarget target;
    target.name = "shortcut";
    target.corpus = {"[InternetShortcut]\r\nURL=C:\\data\\0123\\before.html\r\nURLPost=C:\\data\\0123\\after.html\r\n",
                     "[InternetShortcut]\nURL=\"http://127.0.0.1/\"\n[Other]\nURLPost=x\n",
                     "\xFF\xFE[\0I\0n\0t\0e\0r\0n\0e\0t\0S\0h\0o\0r\0t\0c\0u\0t\0]\0\r\0\n\0U\0R\0L\0=\0a\0\r\0\n\0"};
    target.dictionary = {"[InternetShortcut]", "URL=", "URLPost=", "[", "]", "\r\n", "=", "\"", ";",
                         std::string(600, 'x'), "\xFF\xFE", "\xEF\xBB\xBF"};
    target.maxLength = 8192;
    target.run = [&](const std::string& input, CFuzzCheck& check) {
        WriteBytes(path, input);
        const InternetShortcut shortcut = ReadInternetShortcut(path);
        check.Feature((shortcut.url.empty() ? 0 : 1) | (shortcut.urlPost.empty() ? 0 : 2));
        for (const std::wstring* value : {&shortcut.url, &shortcut.urlPost}) {
            if (value->size() > 519)
                check.Fail("a value longer than 519 characters");
            // A wstring can hold a NUL, but a Windows call given c_str() would see only the part
            // before it.
            if (value->find(L'\0') != std::wstring::npos)
                check.Fail("a value with a NUL");
        }
        if (folder.List() != std::vector<std::wstring>{L"x.url"})
            check.Fail("reading changed the folder");
    };
    RunFuzzer(target);
}

TEST(CoreFuzz, CopyDataHash)
{
    // The first byte is dwData, the rest the block.
    const std::string hashText = "0123456789abcdefABCDEF0123456789abcdef01";
    // Byte 0 is dwData, then come 80 bytes of UTF-16 text and a 2-byte terminator: 83 bytes in
    // all, of which 82 become cbData.
    std::string valid(1, '\0');
    for (char c : hashText) {
        valid += c;
        valid += '\0';
    }
    valid += std::string(2, '\0');
    FuzzTarget target;
    target.name = "copydata";
    target.corpus = {valid};
    target.dictionary = {std::string("\0\0", 2), std::string("g\0", 2), std::string("F\0", 2),
                         std::string("\x30\x06", 2)};
    target.maxLength = 256;
    target.run = [&](const std::string& input, CFuzzCheck& check) {
        if (input.empty())
            return;
        // Copied to a wchar_t buffer for its alignment, rounded up so that an odd count fits: 3
        // bytes get 2 units, 82 bytes get 42.
        std::vector<wchar_t> block((input.size() - 1) / 2 + 1, L'\0');
        std::memcpy(block.data(), input.data() + 1, input.size() - 1);
        COPYDATASTRUCT copy{};
        // Through unsigned char, so 0xFF becomes 255 and is not sign-extended.
        copy.dwData = static_cast<unsigned char>(input[0]);
        copy.cbData = static_cast<DWORD>(input.size() - 1);
        copy.lpData = input.size() > 1 ? block.data() : nullptr;
        lt::sha1_hash hash;
        const bool ok = ReadCopyDataHash(copy, hash);
        check.Feature(ok);
        if (!ok)
            return;
        // Reads 40 units without looking at cbData, so an accepted block must hold at least that
        // many. The comparison ignores case, as a hash keeps no letter case.
        const std::wstring text(block.data(), 40);
        if (_wcsicmp(TorrentHashText(hash).c_str(), text.c_str()) != 0)
            check.Fail("the hash differs from its text");
    };
    RunFuzzer(target);
}

TEST(CoreFuzz, VersionReply)
{
    FuzzTarget target;
    target.name = "version";
    target.corpus = {"2.0.121", "2.1.0\r\n", std::string("10.20.30\0x", 10), "0.0.0", "4294967295.1.1"};
    target.dictionary = {".", "0", "9", "\r\n", std::string("\0", 1), "999999999", " ", "-", "+"};
    target.maxLength = 256;
    target.run = [&](const std::string& input, CFuzzCheck& check) {
        const VersionTriple version = ParseVersionReply(input);
        // 0.0.0 is the answer for no version, so a reply of "0.0.0" looks the same as an
        // unreadable one.
        const bool found = version != VersionTriple{0, 0, 0};
        check.Feature(found ? 1 + (input.find('\0') != std::string::npos) : 0);
        if (!found)
            return;
        if (input.size() > kVersionReplyCap)
            check.Fail("a version from a reply past the cap");
        // Only the part before the first NUL counts; without one, npos takes the whole reply. A
        // line end is among the other characters, so "2.1.0\r\n" must give no version.
        const std::string text = input.substr(0, input.find('\0'));
        if (text.find_first_not_of("0123456789.") != std::string::npos)
            check.Fail("a version from a reply with other characters");
        // Written out and parsed again, the triple must be the same. The triples are compared and
        // not the texts, as the reply may have more behind a NUL. The digits and dots are ASCII,
        // so narrowing them loses nothing.
        const std::wstring written = VersionToString(version[0], version[1], version[2]);
        if (ParseVersionReply(std::string(written.begin(), written.end())) != version)
            check.Fail("the version does not read back");
    };
    RunFuzzer(target);
}

TEST(CoreFuzz, TranslationPackage)
{
    const MessageSink previous = SetMessageSink(&CountMessage);
    CFuzzFolder folder;
    const std::wstring language = folder.File(L"Language\\");
    const std::string rus = "\xEF\xBB\xBF" "code=rus\r\nname=Russian\r\nversion=2.0.120\r\n343=x\r\n";
    FuzzTarget target;
    target.name = "translation";
    // Besides two records with requested names there are wrong kinds, a path that climbs out, a
    // record with two kinds at once and "fra", which is not in the requested list.
    target.corpus = {Record(PAYLOAD_LANGUAGE, L"rus.lng", rus) +
                         Record(PAYLOAD_LANGUAGE | PAYLOAD_COMPRESSED | PAYLOAD_ZLIB, L"deu", Compress(rus)),
                     Record(PAYLOAD_TORRENT, L"rus", "d4:infoe") + Record(0, L"deu", "x") +
                         Record(PAYLOAD_LANGUAGE, L"..\\rus", rus),
                     Record(PAYLOAD_LANGUAGE | PAYLOAD_URL, L"rus", rus) + Record(PAYLOAD_LANGUAGE, L"fra", rus)};
    target.dictionary = {"CRVP", std::string("\0\0\0\0", 4), std::string("\x78\x9C", 2),
                         std::string("\x20\x00", 2), std::string("\x21\x80", 2), std::string("\x00\x01", 2),
                         std::string("r\0u\0s\0", 6), std::string("d\0e\0u\0", 6), std::string(".\0l\0n\0g\0", 8),
                         std::string(".\0.\0\\\0", 6), std::string("N\0U\0L\0", 6)};
    target.maxLength = 8192;
    const std::vector<std::wstring> requested = {L"rus", L"deu"};
    target.run = [&](const std::string& input, CFuzzCheck& check) {
        folder.Clear();
        std::vector<TTranslationFile> accepted;
        int refusals = 0;
        const HRESULT hr = CheckTranslationPackage(reinterpret_cast<const uint8_t*>(input.data()), input.size(),
                                                   requested, accepted, [&](const std::wstring&) { ++refusals; });
        // Refusals take bits 0 to 3, accepted files bits 4 and 5, the result the bits from 8 up:
        // S_OK with 2 accepted and 1 refused gives 0x21.
        check.Feature((static_cast<uint32_t>(hr) << 8) | (std::min<size_t>(accepted.size(), 3) << 4) |
                      std::min(refusals, 15));
        for (const TTranslationFile& file : accepted) {
            if (file.code != L"rus" && file.code != L"deu")
                check.Fail("a language that was not requested");
            if (file.content.size() > kTranslationFileCap)
                check.Fail("a file past the cap");
        }
        // The same bytes then go through a file to the installer, whose result is not used:
        // whatever it says, only the package, the language folder and the two requested language
        // files may be there afterwards.
        WriteBytes(folder.File(L"package.bin"), input);
        InstallTranslationPackage(folder.File(L"package.bin"), requested, language, nullptr);
        for (const std::wstring& entry : folder.List()) {
            if (entry != L"package.bin" && entry != L"Language\\" && entry != L"Language\\rus.lng" &&
                entry != L"Language\\deu.lng")
                return check.Fail("the package left " + WideToBytes(entry));
        }
    };
    RunFuzzer(target);
    SetMessageSink(previous);
}

} // namespace
