/*
 * Runs the language manager against small .lng files in a test folder, from its fixed tables
 * through scanning and selecting to the startup choice, change messages and threads. A test writes
 * files, lets ReloadLanguages scan the folder and then picks a language with SelectLanguage;
 * Translate answers from that language first and from the module's string table after it. The
 * startup tests add a registry key that outlives a manager, so two managers in turn can stand for
 * two program starts. Listener windows count the change messages and call back into the manager
 * while these are being sent.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "core/Application.h"
#include "core/LanguageManager.h"
#include "core/RegistrySettings.h"
#include "platform/Hresult.h"
#include "platform/ResourceString.h"
#include "platform/WindowImpl.h"
#include "resources/resource.h"
#include "LanguageFiles.h"

namespace {

HINSTANCE Module() { return ::GetModuleHandleW(nullptr); }

// The table leads from a resource id to the number used in a language file. Several ids may share
// a number, as 598 and 1069 share 1026, so it cannot be turned round into a map from number to id.
TEST(LanguageManagerTest, IdTableHasEveryPair)
{
    CLanguageManager manager;
    const auto& table = manager.GetIdTable();
    EXPECT_EQ(table.size(), 235u);
    EXPECT_EQ(table.at(129), 276u);
    EXPECT_EQ(table.at(633), 1u);
    EXPECT_EQ(table.at(598), 1026u);
    EXPECT_EQ(table.at(1069), 1026u);
    EXPECT_EQ(table.at(581), 1039u);
    EXPECT_EQ(table.at(608), 1039u);
    EXPECT_EQ(table.at(32858), 134u);
    // An id without a pair is absent, not mapped to zero. It is checked with count because at
    // throws for a missing key.
    EXPECT_EQ(table.count(128), 0u);
}

TEST(LanguageManagerTest, UiLanguageLookUps)
{
    struct Case {
        LANGID language;
        const wchar_t* code;
    };
    // The primary language alone does not decide: 0x0414 and 0x0814 have the same low ten bits,
    // 0x014, yet give nob and nno. Zero gives eng, while an unknown id gives an empty code and no
    // English fallback.
    const Case cases[] = {
        {0x0407, L"deu"}, {0x0C0A, L"spa"}, {0x0814, L"nno"}, {0x0409, L"eng"}, {0x0000, L"eng"},
        {0x01FE, L"jpn"}, {0x243B, L"smn"}, {0x7C04, L"zho"}, {0x0414, L"nob"}, {0x0031, L""},
        {0xFFFF, L""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CLanguageManager::FindLanguageCode(c.language), c.code) << std::hex << c.language;
}

TEST(LanguageManagerTest, LoadStringResourceResults)
{
    // The marker shows that a failed load leaves the caller's string alone, where an emptied one
    // would look like an empty text.
    std::wstring text = L"untouched";
    EXPECT_EQ(platform::LoadStringResource(Module(), IDS_PRODUCT_NAME, text), S_OK);
    EXPECT_EQ(text, L"Corvane");
    text = L"untouched";
    // 134 shares a block with 128 but has no text; 9999 has no block at all.
    EXPECT_TRUE(FAILED(platform::LoadStringResource(Module(), 134, text)));
    EXPECT_TRUE(FAILED(platform::LoadStringResource(Module(), 9999, text)));
    ::SetLastError(ERROR_SUCCESS);
    // LoadStringW returns 0 for an empty entry and need not set an error. With the last error
    // cleared, a result built from GetLastError alone would come out as S_OK, so this second try
    // for 134 needs a failure code that does not depend on it.
    EXPECT_TRUE(FAILED(platform::LoadStringResource(Module(), 134, text)));
    EXPECT_EQ(text, L"untouched");
}

// GoogleTest builds a new fixture for each test, so files and the selected language do not carry
// over from one to the next.
class LanguageManagerFolderTest : public ::testing::Test {
protected:
    void Write(const wchar_t* name, const std::string& bytes) { WriteBytes(folder.File(name), bytes); }
    // Drops the result code and shows a failure as "(none)", since Translate leaves the text
    // untouched then. An empty return therefore means a translation that is empty.
    std::wstring Translate(UINT id)
    {
        std::wstring text = L"(none)";
        manager.Translate(Module(), id, text);
        return text;
    }
    TestFolder folder;
    CLanguageManager manager;
};

TEST_F(LanguageManagerFolderTest, TranslateUsesTheLanguageThenTheStringTable)
{
    Write(L"deu.lng", LanguageFileText("deu", "1040=&Nicht mehr anzeigen\n1039=&Verkn\xC3\xBCpfungen\n1041=\n"));
    ASSERT_TRUE(manager.ReloadLanguages(folder.Path()));
    // A scan makes languages available but selects none, so texts still come from the string
    // table.
    EXPECT_FALSE(manager.IsLanguageLoaded());
    EXPECT_EQ(Translate(IDS_DO_NOT_SHOW_AGAIN), L"&Do not show this message again");

    ASSERT_TRUE(manager.SelectLanguage(L"deu"));
    EXPECT_TRUE(manager.IsLanguageLoaded());
    EXPECT_EQ(Translate(IDS_DO_NOT_SHOW_AGAIN), L"&Nicht mehr anzeigen");
    // Two ids, one number.
    EXPECT_EQ(Translate(581), L"&Verkn\u00FCpfungen");
    EXPECT_EQ(Translate(608), L"&Verkn\u00FCpfungen");
    // An empty translation is a translation.
    EXPECT_EQ(Translate(IDS_CHECK_FOR_UPDATES), L"");
    // Not in the file, not in the id table: the string table.
    EXPECT_EQ(Translate(IDS_VIEW_RELEASE_NOTES), L"View more information about this version");
    EXPECT_EQ(Translate(IDS_PRODUCT_NAME), L"Corvane");
    // Nowhere: failure, text untouched.
    std::wstring text = L"keep";
    EXPECT_TRUE(FAILED(manager.Translate(Module(), 9999, text)));
    EXPECT_EQ(text, L"keep");

    manager.ClearLanguage();
    EXPECT_EQ(Translate(IDS_DO_NOT_SHOW_AGAIN), L"&Do not show this message again");
}

// SelectLanguage opens the file again instead of relying on the scan, so it can fail for a code
// that the scan accepted. The new language has to be read completely before it replaces the
// current one, or a failure would leave no texts.
TEST_F(LanguageManagerFolderTest, SelectionFailuresKeepThePreviousLanguage)
{
    Write(L"deu.lng", LanguageFileText("deu", "1040=deutsch\n"));
    // The literal is split because a hex escape takes in as many hex digits as follow: the "a" of
    // "ais" would become part of \xA7.
    Write(L"fra.lng", LanguageFileText("fra", "1040=fran\xC3\xA7" "ais\n"));
    ASSERT_TRUE(manager.ReloadLanguages(folder.Path()));
    ASSERT_TRUE(manager.SelectLanguage(L"deu"));
    // This code was not found by the scan, so there is no file to try.
    EXPECT_FALSE(manager.SelectLanguage(L"xxx"));
    // A file that turned bad or vanished after the scan.
    Write(L"fra.lng", "garbage");
    EXPECT_FALSE(manager.SelectLanguage(L"fra"));
    // The file is well formed again, but its code line says ita while the scan listed it as fra.
    // The two must agree for a selection to succeed.
    Write(L"fra.lng", LanguageFileText("ita", "1040=italiano\n"));
    EXPECT_FALSE(manager.SelectLanguage(L"fra"));
    ::DeleteFileW(folder.File(L"fra.lng").c_str());
    EXPECT_FALSE(manager.SelectLanguage(L"fra"));
    // Four failed selections later, both the code and the texts are still those of deu.
    EXPECT_EQ(manager.GetCurrentCode(), L"deu");
    EXPECT_EQ(Translate(IDS_DO_NOT_SHOW_AGAIN), L"deutsch");
}

// The list keeps an entry for a language that is no longer selected but drops its texts; they are
// read from the file again when it is selected the next time.
TEST_F(LanguageManagerFolderTest, OnlyTheSelectedLanguageKeepsTexts)
{
    Write(L"deu.lng", LanguageFileText("deu", "1040=deutsch\n"));
    Write(L"fra.lng", LanguageFileText("fra", "1040=francais\n"));
    ASSERT_TRUE(manager.ReloadLanguages(folder.Path()));
    ASSERT_TRUE(manager.SelectLanguage(L"deu"));
    ASSERT_TRUE(manager.SelectLanguage(L"fra"));
    const auto languages = manager.GetLanguages();
    EXPECT_TRUE(languages.at(L"deu").texts.empty());
    EXPECT_EQ(languages.at(L"fra").texts.size(), 1u);
    EXPECT_EQ(Translate(IDS_DO_NOT_SHOW_AGAIN), L"francais");
}

// A reload remembers the current code, scans again and selects that code from the new files, which
// is how "zwei" replaces "eins" without a call to SelectLanguage.
TEST_F(LanguageManagerFolderTest, ReloadReselectsOrFallsBack)
{
    Write(L"deu.lng", LanguageFileText("deu", "1040=eins\n"));
    ASSERT_TRUE(manager.ReloadLanguages(folder.Path()));
    ASSERT_TRUE(manager.SelectLanguage(L"deu"));
    Write(L"deu.lng", LanguageFileText("deu", "1040=zwei\n"));
    ASSERT_TRUE(manager.ReloadLanguages(folder.Path()));
    EXPECT_EQ(Translate(IDS_DO_NOT_SHOW_AGAIN), L"zwei");

    // A folder that cannot be scanned fails the reload and leaves the language as it was. That
    // differs from the case below, where the folder exists but has no language file: the reload
    // succeeds and the selection is lost.
    EXPECT_FALSE(manager.ReloadLanguages(folder.File(L"missing")));
    EXPECT_EQ(manager.GetCurrentCode(), L"deu");

    ::DeleteFileW(folder.File(L"deu.lng").c_str());
    ASSERT_TRUE(manager.ReloadLanguages(folder.Path()));
    EXPECT_EQ(manager.GetCurrentCode(), L"");
    EXPECT_FALSE(manager.IsLanguageLoaded());
    EXPECT_EQ(Translate(IDS_DO_NOT_SHOW_AGAIN), L"&Do not show this message again");
}

// These tests use the real registry under the current user, so the key has to go after each of
// them; a value left behind would turn the next first start into a later one.
class StartupLanguageTest : public LanguageManagerFolderTest {
protected:
    void TearDown() override { ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\CorvaneLangTest"); }
    // Keeps a missing value apart from a stored empty code. The two mean different things at
    // startup: the first lets detection run, the second stands for a choice already made.
    std::wstring Stored()
    {
        std::wstring value = L"(absent)";
        settings.GetString(L"View", L"Language", value);
        return value;
    }
    CRegistrySettings settings{HKEY_CURRENT_USER, L"Software\\CorvaneLangTest\\"};
};

// Were an empty code stored here, a later start that does find language files would no longer
// detect anything.
TEST_F(StartupLanguageTest, NoLanguagesNothingReadOrStored)
{
    ASSERT_TRUE(manager.ReloadLanguages(folder.Path()));
    SelectStartupLanguage(manager, settings, 0x0407);
    EXPECT_EQ(Stored(), L"(absent)");
}

// The first start stores what it detected for a German user interface (an
// empty code where no file matches, keeping the built-in texts); a later
// start with a French one keeps it.
TEST_F(StartupLanguageTest, FirstStartDetectsAndStoresOnce)
{
    const struct {
        const wchar_t* file;
        const char* language;
        const wchar_t* detected;
    } cases[] = {
        {L"deu.lng", "deu", L"deu"},
        {L"fra.lng", "fra", L""},
    };
    for (const auto& c : cases) {
        Write(c.file, LanguageFileText(c.language, "1040=text\n"));
        // A new manager stands for a new program run, so what the later one knows of the first can
        // come only from the registry.
        CLanguageManager first;
        ASSERT_TRUE(first.ReloadLanguages(folder.Path()));
        SelectStartupLanguage(first, settings, 0x0407);
        EXPECT_EQ(first.GetCurrentCode(), c.detected) << c.file;
        EXPECT_EQ(Stored(), c.detected) << c.file;

        CLanguageManager later;
        ASSERT_TRUE(later.ReloadLanguages(folder.Path()));
        // In the second row the French file is present and the interface is now French, yet the
        // stored empty code wins and no language is selected. Testing the value for emptiness
        // instead of absence would select fra here.
        SelectStartupLanguage(later, settings, 0x040C);
        EXPECT_EQ(later.GetCurrentCode(), c.detected) << c.file;
        ::DeleteFileW(folder.File(c.file).c_str());
        ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\CorvaneLangTest");
    }
}

// The stored deu has no file, and fra would match the interface language. Neither is fra selected
// in its place nor is the stored code overwritten.
TEST_F(StartupLanguageTest, StoredCodeThatIsNotLoadedIsLeftAlone)
{
    Write(L"fra.lng", LanguageFileText("fra", "1040=francais\n"));
    ASSERT_TRUE(manager.ReloadLanguages(folder.Path()));
    settings.SetString(L"View", L"Language", L"deu");
    SelectStartupLanguage(manager, settings, 0x040C);
    EXPECT_EQ(manager.GetCurrentCode(), L"");
    EXPECT_EQ(Stored(), L"deu");
}

// A window that counts WM_LANGUAGE_CHANGED and may act on the manager then.
class Listener : public platform::CWindowImpl<Listener> {
public:
    BEGIN_MSG_MAP(Listener)
        MESSAGE_HANDLER(WM_LANGUAGE_CHANGED, OnLanguageChanged)
    END_MSG_MAP()

    CLanguageManager* manager = nullptr;
    // Handle to take off the manager's list during the next change message; null for none.
    HWND unregisterOnChange = nullptr;
    // Handle to put on the list during the next change message; null for none.
    HWND registerOnChange = nullptr;
    int changes = 0;
    std::wstring textSeen;

private:
    LRESULT OnLanguageChanged(UINT, WPARAM, LPARAM, BOOL&)
    {
        ++changes;
        // Reading a text from inside the handler shows which language is active at that moment:
        // the switch must be complete before the message goes out. It also means that the sender
        // must be able to take calls back into the manager.
        manager->Translate(::GetModuleHandleW(nullptr), IDS_DO_NOT_SHOW_AGAIN, textSeen);
        // The exchange clears the member before the call, so a second message does not repeat the
        // step.
        if (unregisterOnChange)
            manager->UnregisterWindow(std::exchange(unregisterOnChange, nullptr));
        if (registerOnChange)
            manager->RegisterWindow(std::exchange(registerOnChange, nullptr));
        return 0;
    }
};

TEST_F(LanguageManagerFolderTest, BroadcastReachesWindowsThatStayRegistered)
{
    Write(L"deu.lng", LanguageFileText("deu", "1040=deutsch\n"));
    ASSERT_TRUE(manager.ReloadLanguages(folder.Path()));
    // Sized once and never grown, so a listener keeps its address for as long as its window
    // exists.
    std::vector<Listener> listeners(4);
    for (Listener& listener : listeners) {
        listener.manager = &manager;
        // Message-only windows do not receive messages sent to HWND_BROADCAST, so the manager has
        // to address their handles.
        ASSERT_NE(listener.Create(HWND_MESSAGE), nullptr);
    }
    for (int i = 0; i < 3; ++i) {
        manager.RegisterWindow(listeners[i]);
        manager.RegisterWindow(listeners[i]); // once only
    }
    // Every registered window unregisters all three others and registers the fourth.
    for (int i = 0; i < 3; ++i) {
        // Window 0 takes off 1, 1 takes off 2 and 2 takes off 0. In the order 0, 1, 2, window 0 is
        // told and takes off 1, which is then skipped, and window 2 is told and takes off 0. That
        // makes two messages, and the other orders give two as well.
        listeners[i].unregisterOnChange = listeners[(i + 1) % 3];
        listeners[i].registerOnChange = listeners[3];
    }
    ASSERT_TRUE(manager.SelectLanguage(L"deu"));
    int total = 0;
    for (int i = 0; i < 3; ++i)
        total += listeners[i].changes;
    // Whatever the handle order, the window unregistered by the first one
    // gets nothing, the one registered meanwhile waits for the next switch.
    EXPECT_EQ(total, 2);
    EXPECT_EQ(listeners[3].changes, 0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_LE(listeners[i].changes, 1);
        // The skipped window never ran its handler, so its textSeen is still empty.
        if (listeners[i].changes) {
            EXPECT_EQ(listeners[i].textSeen, L"deutsch");
        }
    }
    EXPECT_TRUE(manager.IsWindowRegistered(listeners[3]));

    // Both selected windows hear of the next switch before it returns.
    for (Listener& listener : listeners)
        listener.changes = 0;
    // Clearing is a switch too. No message loop runs in this test, so a count of 1 right after the
    // call means that the message was sent, not posted.
    manager.ClearLanguage();
    EXPECT_EQ(listeners[3].changes, 1);
    EXPECT_EQ(listeners[3].textSeen, L"&Do not show this message again");

    // Unregistered or destroyed windows get nothing.
    manager.UnregisterWindow(listeners[3]);
    for (Listener& listener : listeners)
        listener.changes = 0;
    EXPECT_FALSE(manager.SelectLanguage(L"xxx"));
    ASSERT_TRUE(manager.SelectLanguage(L"deu"));
    EXPECT_EQ(listeners[3].changes, 0);
    for (Listener& listener : listeners) {
        // Some of these handles left the list earlier, so UnregisterWindow has to accept a handle
        // that it does not hold.
        manager.UnregisterWindow(listener);
        listener.DestroyWindow();
    }
}

TEST_F(LanguageManagerFolderTest, EverySwitchTellsAWindowOnce)
{
    Write(L"deu.lng", LanguageFileText("deu", "1040=deutsch\n"));
    Listener listener;
    listener.manager = &manager;
    ASSERT_NE(listener.Create(HWND_MESSAGE), nullptr);
    manager.RegisterWindow(listener);
    // The rows run in order and build on each other: the third reload case needs the selection
    // made by the second row, and the last one needs it cleared by the fourth.
    struct Case {
        const char* what;
        std::function<void()> run;
    } cases[] = {
        {"first scan", [&] { manager.ReloadLanguages(folder.Path()); }},
        {"select", [&] { manager.SelectLanguage(L"deu"); }},
        {"reload re-selecting", [&] { manager.ReloadLanguages(folder.Path()); }},
        {"clear", [&] { manager.ClearLanguage(); }},
        {"reload without a language", [&] { manager.ReloadLanguages(folder.Path()); }},
    };
    for (const Case& c : cases) {
        // Counting starts afresh for each row. A reload that selects again does two things but
        // must send one message, not one for the scan and another for the selection.
        listener.changes = 0;
        c.run();
        EXPECT_EQ(listener.changes, 1) << c.what;
    }
    manager.UnregisterWindow(listener);
    listener.DestroyWindow();
}

TEST_F(LanguageManagerFolderTest, WorkersTranslateWhileTheLanguageSwitches)
{
    Write(L"deu.lng", LanguageFileText("deu", "1040=deutsch\n"));
    Write(L"fra.lng", LanguageFileText("fra", "1040=francais\n"));
    ASSERT_TRUE(manager.ReloadLanguages(folder.Path()));
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    // No ASSERT belongs between here and the join: it would return from the test and destroy a
    // thread that is still joinable, which ends the process.
    std::thread worker([&] {
        while (!stop) {
            std::wstring text;
            manager.Translate(Module(), IDS_DO_NOT_SHOW_AGAIN, text);
            // Three answers are right, depending on the moment: either language, or the string
            // table while none is selected. The string is new in each round, so a failed call
            // leaves it empty and counts as bad.
            if (text != L"deutsch" && text != L"francais" && text != L"&Do not show this message again")
                ++bad;
        }
    });
    // Even rounds select deu and odd ones fra. Reloads fall on multiples of 5 and clears on
    // multiples of 7, so round 0 does all three in a row and the mix of steps keeps shifting.
    for (int i = 0; i < 30; ++i) {
        manager.SelectLanguage(i % 2 ? L"fra" : L"deu");
        if (i % 5 == 0)
            manager.ReloadLanguages(folder.Path());
        if (i % 7 == 0)
            manager.ClearLanguage();
    }
    // Must come before the join, since the worker's loop ends on nothing else.
    stop = true;
    worker.join();
    EXPECT_EQ(bad.load(), 0);
}

TEST(ApplicationTest, UserAgentUsesTheProductName)
{
    // Two version numbers are part of the expected text, so a change of either in the user agent
    // has to be repeated here.
    EXPECT_EQ(GetUserAgent(), "Corvane/2.0.120 libtorrent/2.0.8");
}

} // namespace
