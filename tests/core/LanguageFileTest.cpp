/*
 * Checks language files at three levels: splitting a line into key and value, reading one file
 * into header, texts and code, and scanning a folder for usable files. It also checks the way
 * back, where a template is written and must be readable by the same reader once its code is
 * filled in. The file tests write exact bytes to a temporary folder, which gives them control over
 * line ends, byte-order marks and broken UTF-8. Encoding and parsing must change together, since
 * the round trips compare both.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "core/LanguageFile.h"
#include "core/LanguageManager.h"
#include "platform/StringConv.h"
#include "LanguageFiles.h"

namespace {

struct LineCase {
    const wchar_t* line;
    bool ok;
    const wchar_t* key;
    const wchar_t* value;
};

TEST(LanguageFileTest, ParseKeyValueLineCases)
{
    // The first equals sign splits, so 1=a=b gives a=b, and an empty key still makes a valid line.
    // Blanks around key and value go, then one enclosing pair of quotes, which is how a value
    // keeps its outer blanks; a lone quote is no pair and stays. The escapes for line feed,
    // carriage return and tab are decoded, other backslashes are kept.
    const LineCase cases[] = {
        {L"", false, L"", L""},
        {L"; comment=with equals", false, L"", L""},
        {L"no equals sign", false, L"", L""},
        {L"code=deu", true, L"code", L"deu"},
        {L"code = deu", true, L"code", L"deu"},
        {L"1=a=b", true, L"1", L"a=b"},
        {L"5=\"  padded  \"", true, L"5", L"  padded  "},
        {L"5=  padded  ", true, L"5", L"padded"},
        {L"6=\"", true, L"6", L"\""},
        {L"6=\"\"", true, L"6", L""},
        {L"6=say \"hi\"", true, L"6", L"say \"hi\""},
        {L"7=Line one\\nLine two", true, L"7", L"Line one\nLine two"},
        {L"7=a\\r\\nb\\tc", true, L"7", L"a\r\nb\tc"},
        {L"7=ends in \\", true, L"7", L"ends in \\"},
        {L"7=\\x stays", true, L"7", L"\\x stays"},
        {L"=value", true, L"", L"value"},
        {L"8=", true, L"8", L""},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(platform::WideToUtf8(c.line));
        // Both start as a question mark so that an output left unwritten cannot pass for an empty
        // value.
        std::wstring key = L"?";
        std::wstring value = L"?";
        EXPECT_EQ(ParseKeyValueLine(c.line, key, value), c.ok);
        if (c.ok) {
            EXPECT_EQ(key, c.key);
            EXPECT_EQ(value, c.value);
        }
    }
}

TEST(LanguageFileTest, SkipUtf8BomOnlySkipsTheFullSignature)
{
    struct Case {
        std::string bytes;
        std::string rest;
    };
    // The first literal is split because a hex escape would take the c of code as a further digit.
    // An incomplete signature must be put back whole, and similar bytes later in a line are left
    // alone.
    const Case cases[] = {
        {"\xEF\xBB\xBF" "code=x", "code=x"},
        {"; \xC3\xBB\xBF comment", "; \xC3\xBB\xBF comment"},
        {"\xEF\xBB" "x=1", "\xEF\xBB" "x=1"},
        {"abc", "abc"},
    };
    for (const Case& c : cases) {
        std::istringstream in(c.bytes);
        SkipUtf8Bom(in);
        std::string rest((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(rest, c.rest);
    }
    // With fewer bytes than the signature has, the stream ends in a state that is not good, so a
    // caller can tell that the file is too short.
    std::istringstream shortFile("ab");
    SkipUtf8Bom(shortFile);
    EXPECT_FALSE(shortFile.good());
}

class LanguageFileReadTest : public ::testing::Test {
protected:
    // Null texts ask for the header only, which lets the read end early. The same file is
    // overwritten and the same info passed on each call, so info carries over from one call to the
    // next within a test.
    bool Read(const std::string& bytes, std::map<uint32_t, std::wstring>* texts = nullptr,
              std::wstring* code = nullptr)
    {
        const std::wstring path = folder.File(L"read.lng");
        WriteBytes(path, bytes);
        return ReadLanguageFile(path, info, texts, code);
    }
    TestFolder folder;
    CLanguageManager::TLanguageInfo info;
};

TEST_F(LanguageFileReadTest, ValidFileGivesHeaderAndTexts)
{
    std::map<uint32_t, std::wstring> texts;
    std::wstring code;
    // Text numbers must be plain decimal and fit 32 bits, so abc, 0001 and 4294967296 are dropped.
    // Of the two lines for 1 the first stays, and 9= is kept as an empty text. That leaves 1, 5, 9
    // and 4294967295, four in all.
    ASSERT_TRUE(Read("\xEF\xBB\xBF" "code=deu\nname=Deutsch\nversion=1.0.0\ntranslator_note=Hans\nlocale=de\n"
                     "1=&Datei\r\n1=second\nabc=ignored\n0001=no\n5=\"  padded  \"\n4294967295=max\n"
                     "4294967296=too big\n9=\n",
                     &texts, &code));
    EXPECT_EQ(code, L"deu");
    EXPECT_EQ(info.name, L"Deutsch");
    EXPECT_EQ(info.version, (VersionTriple{1, 0, 0}));
    EXPECT_EQ(info.translatorNote, L"Hans");
    EXPECT_EQ(info.locale, L"de");
    EXPECT_EQ(texts.at(1), L"&Datei");
    EXPECT_EQ(texts.at(5), L"  padded  ");
    EXPECT_EQ(texts.at(4294967295u), L"max");
    EXPECT_EQ(texts.at(9), L"");
    EXPECT_EQ(texts.size(), 4u);
}

TEST_F(LanguageFileReadTest, VersionRules)
{
    // A version needs three parts, and 0.0.0 counts as none, so both files are refused. In the
    // next call the valid 1.2.3 line makes up for the 0.0.0.
    EXPECT_FALSE(Read(LanguageFileText("deu", "", "1.0")));
    EXPECT_FALSE(Read(LanguageFileText("deu", "", "0.0.0")));
    ASSERT_TRUE(Read(LanguageFileText("deu", "version=1.2.3\n", "0.0.0")));
    EXPECT_EQ(info.version, (VersionTriple{1, 2, 3}));
    // The first valid version stays.
    ASSERT_TRUE(Read(LanguageFileText("deu", "version=4.5.6\n", "1.2.3")));
    EXPECT_EQ(info.version, (VersionTriple{1, 2, 3}));
}

TEST_F(LanguageFileReadTest, BadFilesAreInvalidAndLeaveTheOutputs)
{
    // A marker that the failing reads must leave alone.
    info.name = L"untouched";
    // The header is valid here; a single line longer than kMaxLanguageLine makes the whole file
    // invalid.
    std::string longLine = LanguageFileText("deu", "1=" + std::string(kMaxLanguageLine + 10, 'x') + "\n");
    std::string binary(4096, '\0');
    // 131 is odd, so i * 131 runs through all 256 byte values in every 256 bytes, NUL and line
    // feed included, and gives the same file on each run.
    for (size_t i = 0; i < binary.size(); ++i)
        binary[i] = static_cast<char>((i * 131) & 0xFF);
    // Letter case counts in keys, so Code is not code, and an empty code is no code. In the last
    // case the bad bytes spoil the version line, which leaves the file without a version.
    const std::string cases[] = {
        "",
        "co",
        "name=No code\nversion=1.0.0\n",
        "Code=deu\nversion=1.0.0\n",
        "code=\nversion=1.0.0\n",
        "code=deu\nname=x\n",
        binary,
        longLine,
        "code=deu\nversion=1.0.0\xFF\xFE\n",
    };
    for (const std::string& bytes : cases) {
        SCOPED_TRACE(bytes.substr(0, 40));
        // Filled beforehand, so a reader that cleared or partly filled its outputs before it met
        // the error would be caught.
        std::map<uint32_t, std::wstring> texts{{1, L"old"}};
        std::wstring code = L"old";
        EXPECT_FALSE(Read(bytes, &texts, &code));
        EXPECT_EQ(code, L"old");
        EXPECT_EQ(texts.at(1), L"old");
        EXPECT_EQ(info.name, L"untouched");
    }
    EXPECT_FALSE(ReadLanguageFile(folder.File(L"missing.lng"), info, nullptr, nullptr));
}

TEST_F(LanguageFileReadTest, InvalidUtf8LineIsSkippedAlone)
{
    std::map<uint32_t, std::wstring> texts;
    // 0xC3 opens a two-byte character that 0x28 cannot continue, so the text for 1 is dropped; C3
    // A4 in the next line is valid.
    ASSERT_TRUE(Read(LanguageFileText("deu", "1=bad \xC3\x28 byte\n2=good \xC3\xA4\n"), &texts));
    EXPECT_EQ(texts.count(1), 0u);
    EXPECT_EQ(texts.at(2), L"good \u00E4");
}

TEST_F(LanguageFileReadTest, HeaderReadStopsOnceCodeNameAndVersionAreKnown)
{
    // No texts are wanted, so the read ends at the version line and never reaches the locale. A
    // header line counts in such a read only if it stands before the last of the three.
    ASSERT_TRUE(Read("code=deu\nname=D\nversion=1.0.0\n1=x\nlocale=late\n"));
    EXPECT_EQ(info.locale, L"");
    std::map<uint32_t, std::wstring> texts;
    // With texts wanted the same bytes are read to the end, and the late locale is found.
    ASSERT_TRUE(Read("code=deu\nname=D\nversion=1.0.0\n1=x\nlocale=late\n", &texts));
    EXPECT_EQ(info.locale, L"late");
}

TEST(LanguageFileScanTest, FixtureFolder)
{
    // Three codes survive. Left out are badversion.lng for its version, binary.lng for its
    // content, upper.LNG because the extension is compared with its case, deu.lng.txt for its last
    // extension and sub.lng because it is a folder. deu-copy.lng competes with deu.lng for one
    // code.
    TestFolder folder;
    WriteBytes(folder.File(L"deu.lng"), LanguageFileText("deu", "1=&Datei\n"));
    WriteBytes(folder.File(L"fra.lng"), "\xEF\xBB\xBF" + LanguageFileText("fra", "1=&Fichier\n"));
    WriteBytes(folder.File(L"badversion.lng"), LanguageFileText("ita", "", "1.0"));
    WriteBytes(folder.File(L"lookalike.lng"), "; \xC3\xBB\xBF\n" + LanguageFileText("spa", ""));
    WriteBytes(folder.File(L"upper.LNG"), LanguageFileText("nld", ""));
    WriteBytes(folder.File(L"deu-copy.lng"), LanguageFileText("deu", "1=Kopie\n"));
    WriteBytes(folder.File(L"deu.lng.txt"), LanguageFileText("rus", ""));
    WriteBytes(folder.File(L"binary.lng"), std::string("\x00\x01\xFF\xFE\x80", 5));
    ::CreateDirectoryW(folder.File(L"sub.lng").c_str(), nullptr);

    CLanguageManager::LanguageMap languages;
    ASSERT_TRUE(ScanLanguageFiles(folder.Path(), languages));
    ::RemoveDirectoryW(folder.File(L"sub.lng").c_str());
    ASSERT_EQ(languages.size(), 3u);
    EXPECT_EQ(languages.count(L"deu"), 1u);
    EXPECT_EQ(languages.count(L"fra"), 1u);
    EXPECT_EQ(languages.count(L"spa"), 1u);
    // The scan takes headers only: the texts stay empty although fra.lng has one.
    EXPECT_TRUE(languages.at(L"fra").texts.empty());
    EXPECT_EQ(languages.at(L"fra").info.name, L"Test fra");

    // Of two files with one code, the first the file system lists wins.
    std::wstring first;
    // The listing order is not specified and need not be alphabetical, so the test walks the
    // folder itself to learn which of the two files comes first instead of naming one.
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
        const std::wstring name = entry.path().filename().native();
        if (name == L"deu.lng" || name == L"deu-copy.lng") {
            first = entry.path().native();
            break;
        }
    }
    EXPECT_EQ(languages.at(L"deu").path, first);

    CLanguageManager::LanguageMap none;
    EXPECT_FALSE(ScanLanguageFiles(folder.File(L"missing"), none));
}

TEST(LanguageFileTemplateTest, EncodeKeepsWhatTheReaderWouldLose)
{
    struct Case {
        const wchar_t* text;
        const wchar_t* encoded;
    };
    // A text already in quotes gets a second pair because the reader takes one off; what comes
    // back then still has its own quotes. Outer blanks are wrapped for the same reason, as the
    // reader would trim them.
    const Case cases[] = {
        {L"plain", L"plain"},
        {L"a\r\nb\tc", L"a\\r\\nb\\tc"},
        {L" leading", L"\" leading\""},
        {L"trailing ", L"\"trailing \""},
        {L"\"quoted\"", L"\"\"quoted\"\""},
        {L"", L""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EncodeLanguageValue(c.text), c.encoded);
        std::wstring key;
        std::wstring value;
        ASSERT_TRUE(ParseKeyValueLine(L"1=" + EncodeLanguageValue(c.text), key, value));
        EXPECT_EQ(value, c.text);
    }
}

TEST(LanguageFileTemplateTest, TemplateRoundTrip)
{
    TestFolder folder;
    const std::wstring path = folder.File(L"template.lng");
    WriteLanguageTemplate(path);
    const std::string bytes = ReadFileBytes(path);
    ASSERT_EQ(bytes.compare(0, 3, "\xEF\xBB\xBF"), 0);
    EXPECT_NE(bytes.find("\r\n; Language pairs, keep the string ID untouched.\r\n"), std::string::npos);
    EXPECT_NE(bytes.find("\r\n; X=\" String\"\r\n"), std::string::npos);
    EXPECT_NE(bytes.find("\r\nversion=2.0.120\r\n"), std::string::npos);
    EXPECT_NE(bytes.find("\r\n1040=&Do not show this message again\r\n"), std::string::npos);
    // A number that serves two ids carries the larger id's text, once.
    struct SharedCase {
        const char* number;
        const char* larger;
        const char* smaller;
    };
    const SharedCase shared[] = {
        {"1039", "Check associations with torrent files on start-up", "&Check file associations at start-up"},
        {"1030", "&Unlimited", nullptr},
    };
    for (const SharedCase& c : shared) {
        // The leading line break ties the number to the start of a line, so 1039= is not matched
        // inside a longer number or a text.
        const std::string line = std::string("\r\n") + c.number + "=";
        const size_t at = bytes.find(line);
        ASSERT_NE(at, std::string::npos) << c.number;
        EXPECT_EQ(bytes.find(line, at + 1), std::string::npos) << c.number;
        // The slice from behind the equals sign to the next line break is the text alone.
        const size_t end = bytes.find("\r\n", at + line.size());
        EXPECT_EQ(bytes.substr(at + line.size(), end - at - line.size()), c.larger) << c.number;
        if (c.smaller) {
            EXPECT_EQ(bytes.find(c.smaller), std::string::npos) << c.number;
        }
    }
    // Line breaks inside a text are stored as escape characters; real ones would end the line and
    // cut the text short.
    EXPECT_NE(bytes.find("\r\n331=It seems like Corvane is already running, but is not responding.\\r\\n\\r\\n"),
              std::string::npos);

    // The template is a language file once it has a code.
    std::string filled = bytes;
    const size_t code = filled.find("\r\ncode=");
    ASSERT_NE(code, std::string::npos);
    // Offset 2 skips the line break found with the key, and the length runs to the next one, so
    // the code line is replaced whatever it holds and keeps its line end. For an empty code= line
    // the next break is at code + 7, and 7 - 2 = 5 characters are replaced.
    filled.replace(code + 2, filled.find("\r\n", code + 2) - code - 2, "code=tst");
    WriteBytes(path, filled);
    CLanguageManager::TLanguageInfo info;
    std::map<uint32_t, std::wstring> texts;
    std::wstring readCode;
    ASSERT_TRUE(ReadLanguageFile(path, info, &texts, &readCode));
    EXPECT_EQ(readCode, L"tst");
    EXPECT_EQ(info.version, (VersionTriple{2, 0, 120}));
    CLanguageManager manager;
    // Turning the table round merges ids that share a number, so the size of this map is the count
    // of distinct numbers. Each must have come back as one text.
    std::map<uint32_t, uint32_t> idOfNumber;
    for (const auto& [id, number] : manager.GetIdTable())
        idOfNumber[number] = id;
    EXPECT_EQ(texts.size(), idOfNumber.size());
    // The stored escapes are real line breaks again after the read.
    EXPECT_EQ(texts.at(331), L"It seems like Corvane is already running, but is not responding.\r\n\r\n"
                             L"Please close all Corvane (CRV.exe) processes and try again.");
    EXPECT_EQ(texts.at(1040), L"&Do not show this message again");
}

} // namespace
