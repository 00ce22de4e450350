// The .torrent association and the start-with-Windows entry, read back from
// the registry: written with the path in quotes (a folder with a blank in it
// must not run another program), old unquoted values still counted and
// rewritten, and the start-up question's rules through a fake question.
#include <gtest/gtest.h>

#include <string>
#include <vector>
#include <windows.h>

#include "core/Autorun.h"
#include "core/MessageSink.h"
#include "core/Paths.h"
#include "core/RegistrySettings.h"
#include "core/TorrentAssociation.h"
#include "TestFiles.h"

namespace {

constexpr wchar_t kExtension[] = L"Software\\Classes\\.torrent";
constexpr wchar_t kIcon[] = L"Software\\Classes\\Corvane.torrent\\DefaultIcon";
constexpr wchar_t kCommand[] = L"Software\\Classes\\Corvane.torrent\\Shell\\Open\\Command";
constexpr wchar_t kRun[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

std::wstring ReadValue(const wchar_t* key, const wchar_t* name = nullptr)
{
    HKEY opened;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, key, 0, KEY_READ, &opened) != ERROR_SUCCESS)
        return L"<none>";
    std::wstring value;
    if (FAILED(QueryRegString(opened, name, value)))
        value = L"<none>";
    ::RegCloseKey(opened);
    return value;
}

// Creates the key with its missing parents if needed. The byte count includes the closing NUL, as
// REG_SZ data should. A failed ASSERT_EQ leaves only this helper, and the calling test runs on.
void WriteValue(const wchar_t* key, const std::wstring& data, const wchar_t* name = nullptr)
{
    HKEY created;
    ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &created, nullptr),
              ERROR_SUCCESS);
    ::RegSetValueExW(created, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                     static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
    ::RegCloseKey(created);
}

// One entry for each call of FakeQuestion. checkedAtStart is the state of the box as the caller
// passed it in, before the fake overwrites it with g_leaveChecked.
struct Asked {
    std::wstring text;
    UINT type;
    bool checkedAtStart;
};
// The question sink is a plain function pointer without a context argument, so the fake shares its
// log and its settings with the tests through these globals. SetUp resets them for each test.
std::vector<Asked> g_asked;
int g_answer = IDNO;
bool g_leaveChecked = true;
// Run from inside FakeQuestion, which lets a test act while the question still counts as open.
void (*g_duringQuestion)() = nullptr;

// Records the question before it runs the hook, so a nested question would show up as a further
// entry in g_asked. The answer and the box state are read after the hook.
int FakeQuestion(HWND, const std::wstring& text, UINT type, bool& checked)
{
    g_asked.push_back({text, type, checked});
    if (g_duringQuestion)
        g_duringQuestion();
    checked = g_leaveChecked;
    return g_answer;
}

// The tests write under HKEY_CURRENT_USER, so ForgetAll runs both before and after each one:
// before, to drop what an interrupted run left behind, and after, to leave nothing for the next.
class TorrentAssociationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A folder with a blank in it, as "Program Files" has.
        installFolder = folder.Path() + L"Corvane Client\\";
        ::CreateDirectoryW(installFolder.c_str(), nullptr);
        exe = installFolder + L"CRV.exe";
        previousSink = SetAssociationQuestionSink(&FakeQuestion);
        g_asked.clear();
        g_answer = IDNO;
        g_leaveChecked = true;
        g_duringQuestion = nullptr;
        ForgetAll();
    }
    // The executable and its subfolder have to go here, because the folder member is destroyed
    // after TearDown and its destructor deletes only files, not folders inside it.
    void TearDown() override
    {
        ForgetAll();
        SetAssociationQuestionSink(previousSink);
        ::DeleteFileW(exe.c_str());
        ::RemoveDirectoryW(installFolder.c_str());
    }
    // Results are ignored because a value that is already missing is fine. In the settings key
    // only the default value, Version and CheckAssociation are removed by name, so other settings
    // stay.
    void ForgetAll()
    {
        ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Classes\\.torrent");
        ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Classes\\Corvane.torrent");
        ::RegDeleteKeyValueW(HKEY_CURRENT_USER, kRun, L"Corvane");
        HKEY key;
        // Opened, not created, so that cleaning up does not itself add an empty settings key.
        if (::RegOpenKeyExW(HKEY_CURRENT_USER, kSettingsKeyPath, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
            ::RegDeleteValueW(key, nullptr);
            ::RegDeleteValueW(key, L"Version");
            ::RegCloseKey(key);
        }
        ::RegDeleteKeyValueW(HKEY_CURRENT_USER, (std::wstring(kSettingsKeyPath) + L"Options").c_str(),
                             L"CheckAssociation");
    }
    // An installed copy is known by the settings key's default value, which holds the folder,
    // together with Version. The executable need not exist for this: the association tests never
    // create it.
    void RegisterInstalledCopy(const std::wstring& at)
    {
        WriteValue(kSettingsKeyPath, at);
        WriteValue(kSettingsKeyPath, L"2.0.120", L"Version");
    }
    // The autorun check wants the file to be there, as the "executable is gone" row shows. The
    // temporary stream closes at the end of the statement, so the file is complete on return.
    void CreateExe() { std::ofstream(exe.c_str()) << "MZ"; }

    TestFolder folder;
    std::wstring installFolder;
    std::wstring exe;
    AssociationQuestionSink previousSink = nullptr;
};

TEST_F(TorrentAssociationTest, WithoutInstalledCopyNothingIsWrittenOrAsked)
{
    // S_FALSE counts as success for SUCCEEDED, so the test compares the exact code to tell
    // "nothing done" from S_OK.
    EXPECT_EQ(GetSettings()->AssociateTorrentFiles(), S_FALSE);
    EXPECT_EQ(ReadValue(kExtension), L"<none>");
    CheckTorrentAssociation(nullptr);
    EXPECT_TRUE(g_asked.empty());
}

TEST_F(TorrentAssociationTest, AssociationIsWrittenQuotedAndCountsAsOurs)
{
    RegisterInstalledCopy(installFolder);
    EXPECT_FALSE(GetSettings()->IsTorrentAssociatedWithUs());
    ASSERT_EQ(GetSettings()->AssociateTorrentFiles(), S_OK);
    EXPECT_EQ(ReadValue(kExtension), L"Corvane.torrent");
    EXPECT_EQ(ReadValue(kIcon), exe + L",1");
    // With the executable at C:\T\Corvane Client\CRV.exe the command reads "C:\T\Corvane
    // Client\CRV.exe" "%1", both parts quoted. The icon value above is the bare path followed by
    // ,1 and takes no quotes.
    EXPECT_EQ(ReadValue(kCommand), L"\"" + exe + L"\" \"%1\"");
    EXPECT_TRUE(GetSettings()->IsTorrentAssociationPresent());
    EXPECT_TRUE(GetSettings()->IsTorrentAssociatedWithUs());
}

// IsTorrentAssociatedWithUs does more than read: when it finds our association with an unquoted
// path it rewrites the command. So each row checks the answer and then the command left in the
// registry. Rows that are not ours must keep their command untouched.
TEST_F(TorrentAssociationTest, WhoseAssociationTable)
{
    RegisterInstalledCopy(installFolder);
    // This folder is never created; the rows only need a path that differs from the installed one.
    const std::wstring other = folder.Path() + L"Elsewhere\\CRV.exe";
    struct Case {
        const char* name;
        std::wstring progId, icon, command;
        bool ours;
        std::wstring commandAfter; // empty: unchanged
    };
    const Case cases[] = {
        {"ours, quoted", L"Corvane.torrent", exe + L",1", L"\"" + exe + L"\" \"%1\"", true, L""},
        {"an older copy's bare path: ours, rewritten quoted", L"Corvane.torrent", exe + L",1", exe + L" \"%1\"", true,
         L"\"" + exe + L"\" \"%1\""},
        {"another program's class", L"Other.torrent", exe + L",1", L"\"" + exe + L"\" \"%1\"", false, L""},
        {"the client at another folder", L"Corvane.torrent", other + L",1", L"\"" + other + L"\" \"%1\"", false, L""},
        {"the command is the path alone", L"Corvane.torrent", exe + L",1", exe, false, L""},
        {"no icon", L"Corvane.torrent", L"", L"\"" + exe + L"\" \"%1\"", false, L""},
        {"class name in other case", L"corvane.torrent", exe + L",1", L"\"" + exe + L"\" \"%1\"", false, L""},
    };
    // The class key is dropped for each row, since the "no icon" row writes no icon and would
    // otherwise find the one left by the row before it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Classes\\Corvane.torrent");
        WriteValue(kExtension, c.progId);
        if (!c.icon.empty())
            WriteValue(kIcon, c.icon);
        WriteValue(kCommand, c.command);
        EXPECT_EQ(GetSettings()->IsTorrentAssociatedWithUs(), c.ours);
        EXPECT_EQ(ReadValue(kCommand), c.commandAfter.empty() ? c.command : c.commandAfter);
    }
}

// Each row sets up the registry, runs the start-up check once, then compares the question, the
// resulting association and the stored option. For "No with the box cleared" the option starts as
// 1, the fake answers IDNO and clears the box, so the association stays with the other program and
// the option becomes 0.
TEST_F(TorrentAssociationTest, StartupQuestionTable)
{
    struct Case {
        const char* name;
        bool installed;
        int storedCheck;      // -1 missing, else the stored value
        bool ours;            // the association is already ours
        bool otherOwner;      // another program owns .torrent
        int answer;
        bool leaveChecked;
        // expected
        bool asked;
        bool defaultNo;
        bool associatedAfter;
        int storedAfter; // -1 missing
    };
    const Case cases[] = {
        {"downloader: never asked", false, -1, false, true, IDYES, true, false, false, false, -1},
        {"installed, no owner: Yes is the default", true, -1, false, false, IDYES, true, true, false, true, 1},
        {"installed, another owner: No is the default", true, -1, false, true, IDNO, true, true, true, false, 1},
        {"No with the box cleared: stored false", true, 1, false, true, IDNO, false, true, true, false, 0},
        {"check turned off: not asked", true, 0, false, true, IDYES, true, false, false, false, 0},
        {"already ours: not asked", true, 1, true, false, IDYES, true, false, false, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp runs once for the whole table, so the rows clean up between themselves. The
        // Other.torrent class outlives its row, but nothing points to it once the .torrent key is
        // gone.
        ForgetAll();
        g_asked.clear();
        if (c.installed)
            RegisterInstalledCopy(installFolder);
        // With -1 the option is left unwritten, which the check treats as turned on: such a row
        // with an installed copy is still asked.
        if (c.storedCheck >= 0)
            GetSettings()->SetBool(L"Options", L"CheckAssociation", c.storedCheck == 1);
        if (c.otherOwner) {
            WriteValue(kExtension, L"Other.torrent");
            WriteValue(L"Software\\Classes\\Other.torrent\\Shell\\Open\\Command", L"\"C:\\other.exe\" \"%1\"");
        }
        // Must follow RegisterInstalledCopy, because without an installed copy this call writes
        // nothing and returns S_FALSE.
        if (c.ours)
            GetSettings()->AssociateTorrentFiles();
        g_answer = c.answer;
        g_leaveChecked = c.leaveChecked;

        CheckTorrentAssociation(nullptr);

        // An ASSERT, because the lines below index g_asked[0].
        ASSERT_EQ(g_asked.size(), c.asked ? 1u : 0u);
        if (c.asked) {
            EXPECT_EQ(g_asked[0].text, L"Would you like to use Corvane as the default application for opening .torrent files?");
            EXPECT_TRUE(g_asked[0].checkedAtStart) << "the box starts ticked";
            // MB_DEFBUTTON2 makes No the default button, so pressing Enter does not take .torrent
            // away from the program that owns it.
            EXPECT_EQ(g_asked[0].type, static_cast<UINT>(MB_YESNO | MB_ICONQUESTION | (c.defaultNo ? MB_DEFBUTTON2 : 0)));
        }
        EXPECT_EQ(GetSettings()->IsTorrentAssociatedWithUs(), c.associatedAfter);
        bool stored = false;
        const HRESULT hr = GetSettings()->GetBool(L"Options", L"CheckAssociation", &stored);
        // The HRESULT separates a missing option (-1) from a stored false (0), which the bool
        // alone could not do.
        EXPECT_EQ(SUCCEEDED(hr) ? (stored ? 1 : 0) : -1, c.storedAfter);
    }
    ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Classes\\Other.torrent");
}

// The hook calls the check again while the first question is open. Were the nested call to ask
// too, it would run the hook again and recurse without end. The last call can ask because the
// default fake answer is No with the box left ticked, so neither the association nor the option
// prevents it.
TEST_F(TorrentAssociationTest, SecondCheckWhileTheQuestionIsOpenAsksNothing)
{
    RegisterInstalledCopy(installFolder);
    g_duringQuestion = [] { CheckTorrentAssociation(nullptr); };
    CheckTorrentAssociation(nullptr);
    EXPECT_EQ(g_asked.size(), 1u);
    g_duringQuestion = nullptr;
    CheckTorrentAssociation(nullptr);
    EXPECT_EQ(g_asked.size(), 2u) << "the flag is cleared after the question";
}

TEST_F(TorrentAssociationTest, AutorunValueTable)
{
    CreateExe();
    struct Case {
        const char* name;
        std::wstring value;
        bool enabled;
        std::wstring after; // empty: unchanged
    };
    const Case cases[] = {
        {"quoted", L"\"" + exe + L"\" --autorun", true, L""},
        {"an older copy's bare path: enabled, rewritten quoted", exe + L" --autorun", true,
         L"\"" + exe + L"\" --autorun"},
        {"extra blanks before the option", L"\"" + exe + L"\"    --autorun", true, L""},
        {"without the option", L"\"" + exe + L"\"", false, L""},
        {"the executable is gone", L"\"" + installFolder + L"Gone.exe\" --autorun", false, L""},
        {"empty", L"", false, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteValue(kRun, c.value, L"Corvane");
        EXPECT_EQ(IsAutorunEnabled(GetSettings()), c.enabled);
        EXPECT_EQ(ReadValue(kRun, L"Corvane"), c.after.empty() ? c.value : c.after);
    }
}

// The three stages build on each other: with no installed copy the Run value names the test
// executable, after registration and CreateExe it names the client, and turning autorun off
// removes the value altogether.
TEST_F(TorrentAssociationTest, SetAutorunWritesTheClientOrThisExecutableQuoted)
{
    std::wstring self;
    GetModulePath(nullptr, self);
    SetAutorun(GetSettings(), true);
    EXPECT_EQ(ReadValue(kRun, L"Corvane"), L"\"" + self + L"\" --autorun") << "no installed client: this executable";
    EXPECT_TRUE(IsAutorunEnabled(GetSettings()));

    RegisterInstalledCopy(installFolder);
    CreateExe();
    SetAutorun(GetSettings(), true);
    EXPECT_EQ(ReadValue(kRun, L"Corvane"), L"\"" + exe + L"\" --autorun");
    EXPECT_TRUE(IsAutorunEnabled(GetSettings()));

    SetAutorun(GetSettings(), false);
    EXPECT_EQ(ReadValue(kRun, L"Corvane"), L"<none>");
    EXPECT_FALSE(IsAutorunEnabled(GetSettings()));
    SetAutorun(GetSettings(), false); // a missing value is no error
}

} // namespace
