// The firewall exception: the entry's own rules over a fake profile, the
// administrator's and the standard user's ways through the seams (profile,
// elevated start, shield question, administrator test), the elevated copy's
// "--firewall" run, and Wine's real firewall objects once.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <objbase.h>
#include <string>
#include <vector>

#include "core/CommandLineOptions.h"
#include "core/FirewallException.h"
#include "core/MessageSink.h"
#include "core/Paths.h"
#include "core/RegistrySettings.h"
#include "core/UserAdmin.h"
#include "platform/Hresult.h"

namespace {

// The state behind the fake profile, shared by every profile it opens.
struct FakeFirewall {
    bool refuseOpen = false;          // the firewall service is not there
    HRESULT listFailure = S_OK;       // the list cannot be had
    // A failure set here leaves the entry as it was; only a success marks it enabled in the map.
    HRESULT enableResult = S_OK;
    HRESULT addResult = S_OK;
    std::map<std::wstring, bool> entries; // image path -> enabled
    // Both lists record the call itself, so an add or enable that is refused still shows up in
    // them.
    std::vector<std::wstring> added;      // "name|path"
    std::vector<std::wstring> enabled;
    int opened = 0;
};

// The seams take plain function pointers and captureless lambdas, which carry no state, so the
// fakes reach the current test's state through this global. SetUp points it at the fixture's
// member and TearDown clears it; a fake called outside that span would dereference null.
FakeFirewall* g_firewall = nullptr;

// Holds no state of its own: a profile made directly in a test and one handed out by
// OpenFakeProfile see the same entries.
class FakeProfile final : public IFirewallProfile {
public:
    HRESULT FindApplication(const std::wstring& imagePath, bool& enabled) override
    {
        // A failing list hides the entries altogether: the caller gets this failure even for a
        // path that is in the map, and enabled is not written.
        if (FAILED(g_firewall->listFailure))
            return g_firewall->listFailure;
        const auto it = g_firewall->entries.find(imagePath);
        // Not found is a different answer from a failing list. The lookup under test turns it into
        // S_FALSE, while a list failure comes back unchanged.
        if (it == g_firewall->entries.end())
            return platform::kNotFound;
        enabled = it->second;
        return S_OK;
    }
    HRESULT EnableApplication(const std::wstring& imagePath) override
    {
        g_firewall->enabled.push_back(imagePath);
        // The map changes only on success, so a lookup after a refused call still sees the old
        // state.
        if (SUCCEEDED(g_firewall->enableResult))
            g_firewall->entries[imagePath] = true;
        return g_firewall->enableResult;
    }
    HRESULT AddApplication(const std::wstring& name, const std::wstring& imagePath) override
    {
        g_firewall->added.push_back(name + L"|" + imagePath);
        if (SUCCEEDED(g_firewall->addResult))
            g_firewall->entries[imagePath] = true;
        return g_firewall->addResult;
    }
};

HRESULT OpenFakeProfile(FirewallProfile& profile)
{
    // Counted before the refusal, so failed attempts count too.
    ++g_firewall->opened;
    if (g_firewall->refuseOpen)
        return HRESULT_FROM_WIN32(ERROR_SERVICE_DOES_NOT_EXIST);
    profile = std::make_unique<FakeProfile>();
    return S_OK;
}

// The elevated copy: what it was started with, what it does.
struct ElevatedRun {
    std::wstring file, parameters;
    bool waited; // given an event to wait on
};
std::vector<ElevatedRun> g_elevated;
HRESULT g_elevatedResult = S_OK;
// Kept apart from g_elevatedResult because a start can succeed while the copy itself fails: S_OK
// there and false here give that case.
bool g_elevatedCopyAdds = true; // the copy ran and added the entry

// Plays both halves of the elevation: it records how the copy was started and, on success, makes
// the entry appear under the started file's path. Starting anything but the test program's own
// full path would therefore leave the entry the tests look up absent.
HRESULT FakeElevatedStart(const wchar_t* file, const wchar_t* parameters, HANDLE waitEvent)
{
    // parameters may be null, and a std::wstring must not be built from a null pointer.
    g_elevated.push_back({file, parameters ? parameters : L"", waitEvent != nullptr});
    if (SUCCEEDED(g_elevatedResult) && g_elevatedCopyAdds)
        g_firewall->entries[file] = true;
    return g_elevatedResult;
}

std::vector<std::wstring> g_questions;
std::vector<UINT> g_questionTypes;
int g_answer = IDYES;

int FakeShieldQuestion(HWND, const std::wstring& text, UINT type)
{
    g_questions.push_back(text);
    g_questionTypes.push_back(type);
    return g_answer;
}

std::vector<std::wstring> g_messages;
// Keeps the text so that a test can tell a silent failure from one that was shown.
int RecordMessage(HWND, const std::wstring& text, UINT)
{
    g_messages.push_back(text);
    return IDOK;
}

bool g_admin = true;
bool FakeAdmin() { return g_admin; }

// A null module asks for the running executable, here the test program, so this is the path under
// which the code under test looks for and adds its own entry.
std::wstring SelfPath()
{
    std::wstring path;
    GetModulePath(nullptr, path);
    return path;
}

// Replaces the opener, the elevated starter, the question, the message sink and the administrator
// check with the fakes above, so a test touches the machine's firewall only if it takes a fake out
// again.
class FirewallExceptionTest : public ::testing::Test {
protected:
    // Table tests call this again for each row, so the recorded calls and the prepared answers
    // must be reset here; otherwise the questions or elevated runs of one row would be counted in
    // the next.
    void SetUp() override
    {
        firewall = FakeFirewall{};
        g_firewall = &firewall;
        g_elevated.clear();
        g_elevatedResult = S_OK;
        g_elevatedCopyAdds = true;
        g_questions.clear();
        g_questionTypes.clear();
        g_answer = IDYES;
        g_messages.clear();
        g_admin = true;
        SetFirewallProfileOpener(&OpenFakeProfile);
        SetFirewallElevatedStarter(&FakeElevatedStart);
        previousShield = SetShieldQuestionSink(&FakeShieldQuestion);
        previousSink = SetMessageSink(&RecordMessage);
        SetUserAdminCheck(&FakeAdmin);
    }
    void TearDown() override
    {
        // Null puts the real opener back, which RealFirewallObjectsFailCleanly relies on as well.
        SetFirewallProfileOpener(nullptr);
        SetFirewallElevatedStarter(nullptr);
        SetShieldQuestionSink(previousShield);
        SetMessageSink(previousSink);
        SetUserAdminCheck(nullptr);
        // The option lives in the user's stored settings and outlasts a test; a row that turned it
        // off must not leave it off for whatever runs next.
        GetSettings()->SetBool(L"Options", L"AddFirewallException", true);
        g_firewall = nullptr;
    }
    FakeFirewall firewall;
    ShieldQuestionSink previousShield = nullptr;
    MessageSink previousSink = nullptr;
};

// Runs lookup and add directly on a profile. The lookup gives S_OK for an enabled entry and
// S_FALSE for a missing or disabled one, and the add picks its call by the entry's state. The
// disabled row, for example, starts with entries[path] = false, gives S_FALSE, and ends with one
// enable and no add.
TEST_F(FirewallExceptionTest, EntryRules)
{
    const std::wstring path = L"C:\\Program Files\\Corvane\\CRV.exe";
    struct Case {
        const char* name;
        int entry;            // -1 none, 0 disabled, 1 enabled
        HRESULT listFailure;
        HRESULT addResult;
        HRESULT expectedFind;
        HRESULT expectedAdd;
        size_t adds, enables;
    };
    const Case cases[] = {
        {"missing: added once", -1, S_OK, S_OK, S_FALSE, S_OK, 1, 0},
        {"disabled: enabled, not added a second time", 0, S_OK, S_OK, S_FALSE, S_OK, 0, 1},
        {"enabled: left alone", 1, S_OK, S_OK, S_OK, S_OK, 0, 0},
        {"list refused: the lookup's failure, then an add is tried", -1, E_ACCESSDENIED, S_OK, E_ACCESSDENIED, S_OK, 1,
         0},
        {"add refused: its failure comes back", -1, S_OK, E_ACCESSDENIED, S_FALSE, E_ACCESSDENIED, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Assigned in place, so the address held in g_firewall stays valid.
        firewall = FakeFirewall{};
        if (c.entry >= 0)
            firewall.entries[path] = c.entry == 1;
        firewall.listFailure = c.listFailure;
        firewall.addResult = c.addResult;
        FakeProfile profile;
        // The lookup has to come first: a successful add changes the entry, and the lookup would
        // then say S_OK.
        EXPECT_EQ(FindAuthorizedApplication(profile, path), c.expectedFind);
        EXPECT_EQ(AddFirewallException(profile, L"Corvane", path), c.expectedAdd);
        EXPECT_EQ(firewall.added.size(), c.adds);
        EXPECT_EQ(firewall.enabled.size(), c.enables);
        // Rows that expect no add leave the list empty, and indexing it would be undefined.
        if (!firewall.added.empty()) {
            EXPECT_EQ(firewall.added[0], L"Corvane|" + path);
        }
    }
}

// The start-up check and the interactive way, for an administrator and a
// standard user, with the profile present, absent or refused.
TEST_F(FirewallExceptionTest, StartupDecisionTable)
{
    enum Option { missing, on, off };
    enum Entry { absent, disabled, present, refused };
    struct Case {
        const char* name;
        bool admin;
        Option option;
        Entry entry;
        int answer;
        HRESULT elevatedResult;
        // Feeds g_elevatedCopyAdds; false together with a successful start is a copy that ran and
        // failed.
        bool copyAdds;
        // expected
        bool asked;
        bool elevatedStarted;
        bool presentAfter;
    };
    const Case cases[] = {
        {"admin, absent: added directly, never asked", true, on, absent, IDYES, S_OK, true, false, false, true},
        {"admin, disabled: enabled", true, on, disabled, IDYES, S_OK, true, false, false, true},
        {"admin, present: nothing", true, on, present, IDYES, S_OK, true, false, false, true},
        {"option missing counts as on", true, missing, absent, IDYES, S_OK, true, false, false, true},
        {"option off: nothing", true, off, absent, IDYES, S_OK, true, false, false, false},
        {"user, absent, yes: the elevated copy adds it", false, on, absent, IDYES, S_OK, true, true, true, true},
        {"user, absent, no: no copy started", false, on, absent, IDNO, S_OK, true, true, false, false},
        {"user, present: not asked", false, on, present, IDYES, S_OK, true, false, false, true},
        {"user, profile refused: nothing, no message", false, on, refused, IDYES, S_OK, true, false, false, false},
        {"user declines the elevation: no message", false, on, absent, IDYES, HRESULT_FROM_WIN32(ERROR_CANCELLED),
         false, true, true, false},
        {"elevated copy fails: no message, start-up goes on", false, on, absent, IDYES, S_OK, false, true, true,
         false},
        {"elevated start fails: no message", false, on, absent, IDYES, E_FAIL, false, true, true, false},
    };
    const std::wstring self = SelfPath();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        g_admin = c.admin;
        g_answer = c.answer;
        g_elevatedResult = c.elevatedResult;
        g_elevatedCopyAdds = c.copyAdds;
        // A disabled entry is stored as false and a present one as true; the absent and refused
        // rows store nothing.
        if (c.entry == disabled || c.entry == present)
            firewall.entries[self] = c.entry == present;
        firewall.refuseOpen = c.entry == refused;
        ::RegDeleteKeyValueW(HKEY_CURRENT_USER, (std::wstring(kSettingsKeyPath) + L"Options").c_str(),
                             L"AddFirewallException");
        // The stored value was just deleted, so the missing row runs with no value at all instead
        // of one left by the row before.
        if (c.option != missing)
            GetSettings()->SetBool(L"Options", L"AddFirewallException", c.option == on);

        CheckFirewallExceptionAtStartup();

        // Starts as false, so the missing row proves that the check itself stored true: no value
        // going in, S_OK and true coming out.
        bool option = false;
        EXPECT_EQ(GetSettings()->GetBool(L"Options", L"AddFirewallException", &option), S_OK) << "written back";
        EXPECT_EQ(option, c.option != off);
        EXPECT_EQ(g_questions.size(), c.asked ? 1u : 0u);
        if (!g_questions.empty()) {
            EXPECT_NE(g_questions[0].find(L"Windows Firewall exception list"), std::wstring::npos);
            EXPECT_EQ(g_questionTypes[0], static_cast<UINT>(MB_ICONWARNING | MB_YESNO));
        }
        // Asserted, not just expected, because the lines below index the first run. A declined or
        // failing start is recorded too, so those rows also count one start.
        ASSERT_EQ(g_elevated.size(), c.elevatedStarted ? 1u : 0u);
        if (c.elevatedStarted) {
            EXPECT_EQ(g_elevated[0].file, self) << "the full path, never a bare name";
            // This is the switch that ElevatedCopyRun parses, so the two sides must change
            // together.
            EXPECT_EQ(g_elevated[0].parameters, L"--firewall=true");
            EXPECT_TRUE(g_elevated[0].waited);
        }
        const auto it = firewall.entries.find(self);
        // A disabled entry counts as not present. When the user answers no, nothing is stored and
        // the find comes up empty; when the answer is yes and the copy works, the fake copy has
        // set the entry to true.
        EXPECT_EQ(it != firewall.entries.end() && it->second, c.presentAfter);
        EXPECT_TRUE(g_messages.empty()) << "failures are never shown";
        // The fake copy writes to the map without AddApplication, so this list has content only
        // where the process adds the entry directly.
        for (const std::wstring& added : firewall.added)
            EXPECT_EQ(added, L"Corvane|" + self);
    }
}

TEST_F(FirewallExceptionTest, EntryAddedMeanwhileStartsNoCopy)
{
    // A standard user cannot add the entry directly, so this takes the way with the question and
    // the elevated copy.
    g_admin = false;
    // The question's modal loop: another instance added the entry meanwhile.
    SetShieldQuestionSink([](HWND, const std::wstring&, UINT) {
        // The state changes while the question is open, so only a second lookup after the answer
        // can notice it. Without that lookup the Yes would start a needless elevated copy.
        g_firewall->entries[SelfPath()] = true;
        return IDYES;
    });
    EXPECT_TRUE(AddFirewallExceptionInteractive());
    EXPECT_TRUE(g_elevated.empty());
}

// The elevated copy's own run: it adds the entry or says why it cannot, and
// always ends without going on to the single-instance step.
TEST_F(FirewallExceptionTest, ElevatedCopyRun)
{
    for (const bool admin : {true, false}) {
        SCOPED_TRACE(admin ? "administrator" : "standard user");
        SetUp();
        g_admin = admin;
        CommandLineOptions options;
        ParseArguments({"--firewall=true"}, options);
        EXPECT_FALSE(options.Execute());
        // The administrator's run goes through the fake profile and adds one entry; the standard
        // user's run has to stop before any add.
        EXPECT_EQ(firewall.added.size(), admin ? 1u : 0u);
        if (admin) {
            EXPECT_TRUE(g_messages.empty());
        } else {
            ASSERT_EQ(g_messages.size(), 1u);
            EXPECT_EQ(g_messages[0], L"Only administrators can change firewall's exceptions.");
        }
    }
}

// Wine's firewall objects are stubs: the real path must fail or succeed
// quietly, never crash, and the elevated copy's run still ends.
TEST_F(FirewallExceptionTest, RealFirewallObjectsFailCleanly)
{
    // Null brings back the real opener and the real administrator check. The message sink stays
    // replaced, so the last check can still count messages.
    SetFirewallProfileOpener(nullptr);
    SetUserAdminCheck(nullptr);
    ::CoInitialize(nullptr);
    FirewallProfile profile;
    const HRESULT opened = OpenFirewallProfile(profile);
    // Printed and not compared, because the result depends on how much the Wine in use implements.
    std::printf("OpenFirewallProfile: 0x%08lX\n", static_cast<unsigned long>(opened));
    if (SUCCEEDED(opened)) {
        ASSERT_TRUE(profile);
        const HRESULT find = FindAuthorizedApplication(*profile, SelfPath());
        const HRESULT add = AddFirewallException(*profile, kFirewallEntryName, SelfPath());
        std::printf("FindAuthorizedApplication: 0x%08lX, AddFirewallException: 0x%08lX, present: %d\n",
                    static_cast<unsigned long>(find), static_cast<unsigned long>(add),
                    IsFirewallExceptionPresent(*profile) ? 1 : 0);
    } else {
        // A failed open must leave the pointer empty, so it agrees with the result.
        EXPECT_FALSE(profile);
    }
    // Any COM objects the profile holds must be released before the CoUninitialize at the end.
    profile.reset();
    // True is expected whether or not the firewall objects above could be opened.
    EXPECT_TRUE(AddFirewallExceptionForSelf());
    CommandLineOptions options;
    ParseArguments({"--firewall=true"}, options);
    EXPECT_FALSE(options.Execute());
    EXPECT_TRUE(g_messages.empty()) << "a Wine user is an administrator: nothing to say";
    ::CoUninitialize();
}

} // namespace
