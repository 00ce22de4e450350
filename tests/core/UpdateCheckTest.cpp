// The server addresses, the version reply, the translation package check,
// and (the UpdateServer cases, run by the update_server entry beside the
// Python server of update_server.py) the requests against a real HTTP server
// on 127.0.0.1: the version reply, the installer download with its signature
// check and start, and a translation package installed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include <zlib.h>

#include "core/HttpGet.h"
#include "core/InstallerDownload.h"
#include "core/LanguageManager.h"
#include "core/MessageSink.h"
#include "core/RegistrySettings.h"
#include "core/TranslationPackage.h"
#include "core/UpdateCheck.h"
#include "platform/Handle.h"
#include "LanguageFiles.h"
#include "PayloadRecords.h"
#include "TestFiles.h"

namespace {

// "PackageServer" set for one test and removed afterwards.
class PackageServerValue {
public:
    // Creates the settings key if it is missing and keeps it open until the destructor, which
    // deletes the value but leaves the key.
    explicit PackageServerValue(const std::wstring& server)
    {
        ::RegCreateKeyExW(HKEY_CURRENT_USER, kSettingsKeyPath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &m_key,
                          nullptr);
        ::RegSetValueExW(m_key, L"PackageServer", 0, REG_SZ, reinterpret_cast<const BYTE*>(server.c_str()),
                         static_cast<DWORD>((server.size() + 1) * sizeof(wchar_t)));
    }
    ~PackageServerValue()
    {
        ::RegDeleteValueW(m_key, L"PackageServer");
        ::RegCloseKey(m_key);
    }

private:
    HKEY m_key = nullptr;
};

// The size check comes first because the subtraction would wrap round for a text shorter than the
// ending.
bool EndsWith(const std::wstring& text, const std::wstring& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

TEST(UpdateCheckTest, AddressesUseThePackageServerUnchanged)
{
    // Has to come before the value below is set, as it checks the default used when the registry
    // names no server.
    EXPECT_EQ(GetPackageServer(), kDefaultPackageServer);
    PackageServerValue value(L"http://127.0.0.1:9/x");
    EXPECT_EQ(GetReleaseNotesUrl(), L"http://127.0.0.1:9/x/bin/ReleaseNotes.txt");
    // The languages follow as bare names in the order given. This address takes no version
    // argument and carries 2.0.120, whereas the version and installer addresses carry the version
    // passed in.
    EXPECT_EQ(BuildTranslationUrl({L"rus", L"deu"}), L"http://127.0.0.1:9/x/bin/translation.php?version=2.0.120&rus&deu");
    const std::wstring query = BuildSystemInfoQuery();
    EXPECT_EQ(BuildLatestVersionUrl({2, 0, 119}, false),
              L"http://127.0.0.1:9/x/bin/version.php?version=2.0.119&" + query);
    // "&betas=on" right after the version number, before the system information.
    EXPECT_EQ(BuildLatestVersionUrl({2, 0, 119}, true),
              L"http://127.0.0.1:9/x/bin/version.php?version=2.0.119&betas=on&" + query);
    EXPECT_EQ(BuildInstallerUrl({2, 0, 121}), L"http://127.0.0.1:9/x/bin/update.php?version=2.0.121&" + query);
}

TEST(UpdateCheckTest, SystemInfoQuery)
{
    const std::wstring query = BuildSystemInfoQuery();
    EXPECT_EQ(query.compare(0, 7, L"os=nt&o"), 0) << query;
    EXPECT_NE(query.find(L"&arch=amd64"), std::wstring::npos) << query;
    EXPECT_NE(query.find(L"&scr="), std::wstring::npos) << query;
    EXPECT_LT(query.size(), 260u);
    // A short buffer cuts the query and still ends it with a NUL.
    wchar_t small[12];
    wmemset(small, L'#', 12);
    // The second argument is the end of the buffer, one past the last usable element. At most 9
    // characters and the NUL fit into the ten, and the '#' at index 10 shows that nothing was
    // written beyond.
    const size_t written = BuildSystemInfoQuery(small, small + 10);
    EXPECT_LT(written, 10u);
    EXPECT_EQ(small[written], L'\0');
    EXPECT_EQ(small[10], L'#');
    EXPECT_EQ(query.compare(0, written, small), 0);
}

// A reply must be exactly three numbers, and anything else, even a line end, gives 0.0.0. A zero
// byte ends the text, so that row passes its length of 12 to keep the junk after the zero in the
// body. The cap row has cap - 4 zeros and the five characters of "1.2.3", one more than allowed.
TEST(UpdateCheckTest, VersionReplyTable)
{
    const struct {
        const char* name;
        std::string body;
        VersionTriple version;
    } cases[] = {
        {"plain", "2.1.0", {2, 1, 0}},
        {"big numbers", "10.200.3000", {10, 200, 3000}},
        {"up to a zero byte", std::string("2.0.121\0junk", 12), {2, 0, 121}},
        {"line end", "2.1.0\r\n", {0, 0, 0}},
        {"newline", "2.1.0\n", {0, 0, 0}},
        {"blank before", " 2.1.0", {0, 0, 0}},
        {"two numbers", "2.1", {0, 0, 0}},
        {"four numbers", "2.1.0.0", {0, 0, 0}},
        {"empty part", "2..1", {0, 0, 0}},
        {"trailing dot", "2.1.", {0, 0, 0}},
        {"empty", "", {0, 0, 0}},
        {"html", "<html>2.1.0</html>", {0, 0, 0}},
        {"number past 32 bits", "99999999999.1.1", {0, 0, 0}},
        {"past the cap", std::string(kVersionReplyCap - 4, '0') + "1.2.3", {0, 0, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseVersionReply(c.body), c.version) << c.name;
}

TEST(UpdateCheckTest, NewVersionTextNamesBothVersions)
{
    // The installed version is the first argument and the new one the second. The test looks for
    // the numbers together with their labels, since swapped arguments would still leave both
    // numbers in the text.
    const std::wstring text = FormatNewVersionText({2, 0, 119}, {2, 0, 120});
    EXPECT_NE(text.find(L"Currently installed version is: 2.0.119\r\n"), std::wstring::npos) << text;
    EXPECT_NE(text.find(L"New version is available: 2.0.120\r\n"), std::wstring::npos) << text;
}

// Each row is a package of one record, checked against a request for deu and rus. A refused record
// does not fail the package: the result stays S_OK, nothing is accepted and one line is logged.
// The "compressed" row puts a text made for deu under the name rus and gets rus back, so the code
// comes from the record's name.
TEST(TranslationPackageTest, OnlyRequestedLanguageRecordsAreTaken)
{
    const std::string de = LanguageFileText("deu", "1=Eins\r\n");
    // A compressed record needs the method flag as well. The "unknown method" row sets
    // PAYLOAD_COMPRESSED alone and is refused.
    const uint16_t zlib = PAYLOAD_LANGUAGE | PAYLOAD_COMPRESSED | PAYLOAD_ZLIB;
    // Two rows below depend on what comes out of the stream: one loses its last 6 bytes and cannot
    // inflate fully, and the other inflates to one byte over kTranslationFileCap, so the cap has
    // to apply to the inflated size.
    const std::string packed = Compress(de);
    const struct {
        const char* name;
        std::string record;
        const wchar_t* code; // null: refused
    } cases[] = {
        {"plain code", Record(PAYLOAD_LANGUAGE, L"deu", de), L"deu"},
        {"with .lng", Record(PAYLOAD_LANGUAGE, L"deu.lng", de), L"deu"},
        {"upper case", Record(PAYLOAD_LANGUAGE, L"DEU.LNG", de), L"deu"},
        {"compressed", Record(zlib, L"rus", packed), L"rus"},
        {"not requested", Record(PAYLOAD_LANGUAGE, L"fra", de), nullptr},
        {"torrent", Record(PAYLOAD_TORRENT, L"deu", "d4:infoe"), nullptr},
        {"language and torrent", Record(PAYLOAD_LANGUAGE | PAYLOAD_TORRENT, L"deu", de), nullptr},
        {"banner link", Record(PAYLOAD_LANGUAGE | PAYLOAD_URL, L"deu", de), nullptr},
        {"companion file", Record(0, L"deu", de), nullptr},
        {"skipped", Record(PAYLOAD_LANGUAGE | PAYLOAD_SKIP, L"deu", de), nullptr},
        {"parent folder", Record(PAYLOAD_LANGUAGE, L"..\\deu", de), nullptr},
        {"long name", Record(PAYLOAD_LANGUAGE, L"deutsch", de), nullptr},
        {"other extension", Record(PAYLOAD_LANGUAGE, L"deu.exe", de), nullptr},
        {"cut stream", Record(zlib, L"deu", packed.substr(0, packed.size() - 6)), nullptr},
        {"unknown method", Record(PAYLOAD_LANGUAGE | PAYLOAD_COMPRESSED, L"deu", packed), nullptr},
        {"over the cap", Record(PAYLOAD_LANGUAGE, L"deu", std::string(kTranslationFileCap + 1, 'x')), nullptr},
        {"inflates over the cap", Record(zlib, L"deu", Compress(std::string(kTranslationFileCap + 1, 'x'))),
         nullptr},
    };
    for (const auto& c : cases) {
        std::vector<TTranslationFile> accepted;
        std::vector<std::wstring> refused;
        const HRESULT hr = CheckTranslationPackage(reinterpret_cast<const uint8_t*>(c.record.data()), c.record.size(),
                                                   {L"deu", L"rus"}, accepted,
                                                   [&](const std::wstring& line) { refused.push_back(line); });
        EXPECT_EQ(hr, S_OK) << c.name;
        if (c.code) {
            // Stops the test before accepted[0] is read from an empty list.
            ASSERT_EQ(accepted.size(), 1u) << c.name;
            EXPECT_EQ(accepted[0].code, c.code) << c.name;
            EXPECT_EQ(accepted[0].content, de) << c.name;
            EXPECT_TRUE(refused.empty()) << c.name;
        } else {
            EXPECT_TRUE(accepted.empty()) << c.name;
            EXPECT_EQ(refused.size(), 1u) << c.name; // every refusal is logged
        }
    }
}

// The old deu.lng is made read-only, so the installer has to get past that attribute to replace
// it. The package also holds rus twice and ends in a damaged record, which must not undo the files
// before it.
TEST(TranslationPackageTest, InstallReplacesAndWritesNothingElse)
{
    TestFolder folder;
    const std::wstring language = folder.File(L"Language\\");
    ::CreateDirectoryW(language.c_str(), nullptr);
    WriteBytes(language + L"deu.lng", "old");
    ::SetFileAttributesW((language + L"deu.lng").c_str(), FILE_ATTRIBUTE_READONLY);
    const std::string package = Record(PAYLOAD_LANGUAGE, L"deu", "new deu") +
                                Record(PAYLOAD_LANGUAGE, L"rus.lng", "first rus") + Record(0, L"x.html", "x") +
                                Record(PAYLOAD_LANGUAGE, L"rus", "second rus") + Record(0, L"y", "z", "XXXX");
    WriteBytes(folder.File(L"package.bin"), package);
    std::vector<std::wstring> refused;
    const std::vector<std::wstring> installed =
        InstallTranslationPackage(folder.File(L"package.bin"), {L"rus", L"deu"}, language,
                                  [&](const std::wstring& line) { refused.push_back(line); });
    // rus is listed once although two records carry it, and the list does not follow the order of
    // the request. The file holds the text of the later record.
    EXPECT_EQ(installed, (std::vector<std::wstring>{L"deu", L"rus"}));
    EXPECT_EQ(ReadFileBytes(language + L"deu.lng"), "new deu");
    EXPECT_EQ(ReadFileBytes(language + L"rus.lng"), "second rus");
    EXPECT_EQ(refused.size(), 2u); // the companion file and the damaged chain
    WIN32_FIND_DATAW found;
    HANDLE find = ::FindFirstFileW((language + L"*").c_str(), &found);
    // Counts files only, so the "." and ".." entries add nothing.
    int files = 0;
    if (find != INVALID_HANDLE_VALUE) {
        do
            files += (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? 0 : 1;
        while (::FindNextFileW(find, &found));
        ::FindClose(find);
    }
    EXPECT_EQ(files, 2); // no temporary file left
    // DeleteFileW refuses read-only files, so the attribute is cleared first. The files and the
    // subfolder must go by hand, because TestFolder does not clear folders inside its own.
    for (const wchar_t* name : {L"deu.lng", L"rus.lng"}) {
        ::SetFileAttributesW((language + name).c_str(), FILE_ATTRIBUTE_NORMAL);
        ::DeleteFileW((language + name).c_str());
    }
    ::RemoveDirectoryW(language.c_str());
    // An empty or missing package installs nothing, silently.
    EXPECT_TRUE(InstallTranslationPackage(folder.File(L"missing.bin"), {L"rus"}, language, nullptr).empty());
}

// ---- against update_server.py -------------------------------------------

class UpdateServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* url = std::getenv("CRV_UPDATE_SERVER");
        // GTEST_SKIP returns from SetUp here, so value stays null and no sink is installed.
        // TearDown tests value to know whether there is anything to undo.
        if (!url || !*url)
            GTEST_SKIP() << "no update server (run through update_server.py)";
        // Widens the address one byte at a time, which is right for plain ASCII.
        server = std::wstring(url, url + std::strlen(url));
        value = std::make_unique<PackageServerValue>(server);
        previousSink = SetMessageSink(&RecordMessage);
        shown.clear();
    }
    void TearDown() override
    {
        if (value) {
            SetMessageSink(previousSink);
            // The hooks are process-wide. A check that accepts everything would otherwise carry
            // over into a test that expects an unsigned installer to be refused. The registry
            // value goes later, when the fixture and its value member are destroyed.
            SetInstallerTrustCheck(nullptr);
            SetInstallerStart(nullptr);
        }
    }
    // Static because the message sink is a plain function pointer, and shown is static for the
    // same reason. It answers IDOK at once, so no dialog can hold up the run.
    static int RecordMessage(HWND, const std::wstring& text, UINT)
    {
        shown.push_back(text);
        return IDOK;
    }
    // Tells the server which reply to give to later version requests, so it must come before the
    // call under test. The server's own answer may be at most 16 bytes long.
    void SetVersionReply(const char* name)
    {
        std::string body;
        ASSERT_EQ(HttpGetBody(server + L"/set?" + std::wstring(name, name + std::strlen(name)), 16, body), S_OK);
    }
    // Returns the server's log of requests for the tests to search. The HRESULT is not checked, so
    // a failed fetch shows up as the expected text missing.
    std::string Requests()
    {
        std::string body;
        HttpGetBody(server + L"/requests", 1u << 20, body);
        return body;
    }

    static inline std::vector<std::wstring> shown;
    std::wstring server;
    std::unique_ptr<PackageServerValue> value;
    MessageSink previousSink = nullptr;
};

// CheckLatestVersion hands back what the server says without comparing it: with 2.0.120 installed,
// the "older" reply still gives 2.0.119. Deciding whether that is an update is left to the caller.
// Bad replies and server errors give 0.0.0.
TEST_F(UpdateServerTest, LatestVersionTable)
{
    const struct {
        const char* reply;
        VersionTriple version;
    } cases[] = {
        {"newer", {2, 0, 121}}, {"equal", {2, 0, 120}}, {"older", {2, 0, 119}}, {"lineend", {0, 0, 0}},
        {"empty", {0, 0, 0}},   {"huge", {0, 0, 0}},    {"error", {0, 0, 0}},   {"nul", {2, 0, 121}},
    };
    for (const auto& c : cases) {
        SetVersionReply(c.reply);
        EXPECT_EQ(CheckLatestVersion({2, 0, 120}), c.version) << c.reply;
    }
    // The request carries the installed version and the system information.
    EXPECT_NE(Requests().find("/bin/version.php?version=2.0.120&os=nt&ov="), std::string::npos);
    // A 100 KB body is never read whole: the cap is the client's.
    std::string body;
    SetVersionReply("huge");
    // A body over the cap is an error with an empty result, not a shortened text that might still
    // parse as a version.
    EXPECT_EQ(HttpGetBody(server + L"/bin/version.php", kVersionReplyCap, body), kHttpBodyTooLong);
    EXPECT_TRUE(body.empty());
    // None of the failed checks above may show a message.
    EXPECT_TRUE(shown.empty());
}

TEST_F(UpdateServerTest, UnreachableServerGivesNoVersion)
{
    // Overwrites the fixture's address with one where no server is expected to listen. This object
    // goes first and deletes the value, so the fixture's later delete finds nothing, which does no
    // harm.
    PackageServerValue closed(L"http://127.0.0.1:1");
    EXPECT_EQ(CheckLatestVersion({2, 0, 120}), (VersionTriple{0, 0, 0}));
}

// What RecordStart saw when it was called. result goes the other way: the test sets it beforehand
// to choose what the start returns. An empty path means that no start took place.
struct StartSeen {
    std::wstring path;
    std::wstring parameters;
    bool elevate = true;
    DWORD writeError = 0;  // opening the file for writing while it starts
    DWORD deleteError = 0; // deleting it
    HRESULT result = S_OK;
};
StartSeen g_start;

// Takes the place of starting the installer. While the downloader is still inside its start call,
// it tries to write to and delete the file, and it keeps the error codes, with 0 for an attempt
// that succeeded.
HRESULT RecordStart(const wchar_t* path, const wchar_t* parameters, bool elevate)
{
    g_start.path = path;
    g_start.parameters = parameters ? parameters : L"";
    g_start.elevate = elevate;
    // Shares everything, so a sharing violation can only come from a handle that someone else
    // holds on the file.
    HANDLE writer = ::CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
    g_start.writeError = writer == INVALID_HANDLE_VALUE ? ::GetLastError() : 0;
    if (writer != INVALID_HANDLE_VALUE)
        ::CloseHandle(writer);
    g_start.deleteError = ::DeleteFileW(path) ? 0 : ::GetLastError();
    return g_start.result;
}

HRESULT TrustEverything(HANDLE, const wchar_t*)
{
    return S_OK;
}

// Sets no trust check, so the signature check in place by default decides. The refusal must come
// before the start, delete the download and name its path in the one message shown.
TEST_F(UpdateServerTest, UnsignedInstallerIsRefusedAndDeleted)
{
    SetInstallerStart(&RecordStart);
    g_start = StartSeen{};
    int progressCalls = 0;
    EXPECT_FALSE(DownloadAndRunUpdate({2, 0, 121}, nullptr, [&](uint64_t, uint64_t) {
        ++progressCalls;
        // Returning true lets the download go on; false would cancel it.
        return true;
    }));
    EXPECT_TRUE(g_start.path.empty()) << "an unsigned installer was started";
    const std::wstring path = GetInstallerPath();
    EXPECT_FALSE(FileExists(path));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find(L"Unable to start installation of Corvane."), std::wstring::npos) << shown[0];
    EXPECT_NE(shown[0].find(L"\"" + path + L"\""), std::wstring::npos) << shown[0];
    EXPECT_GT(progressCalls, 0);
    EXPECT_NE(Requests().find("/bin/update.php?version=2.0.121&os=nt"), std::string::npos);
}

// Uses the accept-all check to get past the signature and looks at the start itself.
// ERROR_CANCELLED is what Windows reports when the user declines the elevation prompt, so that row
// returns false without a message, while a real failure shows one.
TEST_F(UpdateServerTest, SignedInstallerStartsByItsFullPathWhileLocked)
{
    SetInstallerTrustCheck(&TrustEverything);
    SetInstallerStart(&RecordStart);
    const struct {
        const char* name;
        HRESULT start;
        bool started;
        size_t messages;
    } cases[] = {
        {"started", S_OK, true, 0},
        {"elevation declined", HRESULT_FROM_WIN32(ERROR_CANCELLED), false, 0},
        {"start failed", E_ACCESSDENIED, false, 1},
    };
    for (const auto& c : cases) {
        g_start = StartSeen{};
        // Set after the reset above, which would put result back to S_OK.
        g_start.result = c.start;
        shown.clear();
        EXPECT_EQ(DownloadAndRunUpdate({2, 0, 121}, nullptr, nullptr), c.started) << c.name;
        EXPECT_EQ(g_start.path, GetInstallerPath()) << c.name;
        EXPECT_TRUE(EndsWith(g_start.path, L"\\CRV.$$$\\CRVSetup.exe")) << c.name;
        EXPECT_EQ(g_start.parameters, L"/S /R=1") << c.name;
        // Neither written nor deleted between the check and the start.
        EXPECT_EQ(g_start.writeError, static_cast<DWORD>(ERROR_SHARING_VIOLATION)) << c.name;
        EXPECT_EQ(g_start.deleteError, static_cast<DWORD>(ERROR_SHARING_VIOLATION)) << c.name;
        EXPECT_EQ(shown.size(), c.messages) << c.name;
    }
    ::DeleteFileW(GetInstallerPath().c_str());
}

// Both cases accept any signature, so a start could only be missing because the download did not
// finish. A failed download tells the user, and one cancelled through the progress callback stays
// silent. Neither may leave a file behind.
TEST_F(UpdateServerTest, FailedAndCancelledDownloads)
{
    SetInstallerTrustCheck(&TrustEverything);
    SetInstallerStart(&RecordStart);
    g_start = StartSeen{};
    // The server has no such version: string 532, nothing kept.
    EXPECT_FALSE(DownloadAndRunUpdate({9, 9, 9}, nullptr, nullptr));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], L"Unable to download installation components. Check Internet connection and try again.");
    // Cancelled: no message.
    shown.clear();
    EXPECT_FALSE(DownloadAndRunUpdate({2, 0, 121}, nullptr, [](uint64_t, uint64_t) { return false; }));
    EXPECT_TRUE(shown.empty());
    EXPECT_TRUE(g_start.path.empty());
    EXPECT_FALSE(FileExists(GetInstallerPath()));
}

TEST_F(UpdateServerTest, TranslationPackageOfTwoLanguages)
{
    TestFolder folder;
    const std::wstring packagePath = folder.File(L"package.bin");
    {
        // Opened without sharing, so the inner block must close the handle before
        // InstallTranslationPackage reads the package.
        platform::CFileHandle file(::CreateFileW(packagePath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                                 FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(file);
        ASSERT_EQ(HttpDownloadToFile(BuildTranslationUrl({L"rus", L"deu"}), file.Get(), 1u << 20, nullptr), S_OK);
    }
    EXPECT_NE(Requests().find("/bin/translation.php?version=2.0.120&rus&deu"), std::string::npos);
    // Not created by the test: here the installation itself has to make the folder, unlike in
    // InstallReplacesAndWritesNothingElse.
    const std::wstring language = folder.File(L"Language\\");
    std::vector<std::wstring> refused;
    const std::vector<std::wstring> installed = InstallTranslationPackage(
        packagePath, {L"rus", L"deu"}, language, [&](const std::wstring& line) { refused.push_back(line); });
    EXPECT_EQ(installed, (std::vector<std::wstring>{L"rus", L"deu"}));
    EXPECT_EQ(refused.size(), 3u); // the torrent, "..\evil" and the language not asked for
    // The literal is split after \xBF because a hex escape takes in all hex digits that follow,
    // and the c of "code" is one.
    const std::string deuStart = "\xEF\xBB\xBF" "code=deu\r\n"; // inflated from its compressed record
    EXPECT_EQ(ReadFileBytes(language + L"deu.lng").compare(0, deuStart.size(), deuStart), 0);
    EXPECT_TRUE(FileExists(language + L"rus.lng"));
    EXPECT_FALSE(FileExists(language + L"fra.lng"));
    // Loads the folder the way the language manager does, which shows that the installed files are
    // usable language files and not merely present.
    CLanguageManager manager;
    ASSERT_TRUE(manager.ReloadLanguages(language));
    EXPECT_EQ(manager.GetLanguages().size(), 2u);
    for (const wchar_t* name : {L"deu.lng", L"rus.lng"})
        ::DeleteFileW((language + name).c_str());
    ::RemoveDirectoryW(language.c_str());
}

} // namespace
