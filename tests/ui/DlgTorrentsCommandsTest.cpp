// The main window's commands that open other windows or reach the job
// manager: add peer, the report window, 1064, the menu bar's routes, the web
// links with the port test, "Show Log" and the status bar's menu.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <windows.h>
#include <commctrl.h>

#include "core/LanguageManager.h"
#include "core/MakerAddresses.h"
#include "core/RegistrySettings.h"
#include "resources/resource.h"
#include "platform/WindowImpl.h"
#include "ui/DlgTorrents.h"
#include "../core/LanguageFiles.h"
#include "FakeJobSource.h"
#include "PumpWindowMessages.h"

namespace {

// A shown main window over a fake source with two jobs. Commands are sent to it as the menus would
// send them, and the tests read what reached the source or the web opener.
class MainWindowCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        GetSettings()->SetBool(L"Options", L"EnableDHT", false);
        // Keeps the notice balloon from being made when TearDown closes the window.
        GetSettings()->SetBool(L"View", L"ShowExitNotice", false);
        source.Add(1, L"first");
        source.Add(2, L"second");
        dialog = std::make_unique<CDlgTorrents>(source);
        // Web addresses are collected, so no browser starts.
        dialog->SetWebOpener([this](const std::wstring& address) { opened.push_back(address); });
        ASSERT_NE(dialog->Create(nullptr), nullptr);
        ::ShowWindow(dialog->m_hWnd, SW_SHOWNOACTIVATE);
        // Makes the rows now. The calls recorded up to this point are then dropped, so a test sees
        // only those it caused.
        dialog->RefreshNow();
        Pump();
        source.calls.clear();
    }
    void TearDown() override
    {
        dialog.reset();
        Pump();
    }
    // Sent, not posted: the handler has finished when this returns, and checks may follow at once.
    void Command(UINT id, LPARAM sender = 0)
    {
        ::SendMessageW(dialog->m_hWnd, WM_COMMAND, MAKEWPARAM(id, 0), sender);
    }
    // Leaves out the reads made for the tooltip, which depend on where the mouse happens to be.
    // rfind with position 0 tests for the prefix only.
    std::vector<std::string> Calls() const
    {
        std::vector<std::string> calls;
        for (const std::string& call : source.calls)
            if (call.rfind("tech ", 0) != 0)
                calls.push_back(call);
        return calls;
    }

    FakeJobSource source;
    std::vector<std::wstring> opened;
    std::unique_ptr<CDlgTorrents> dialog;
};

// The dialog is replaced by a function that runs inside the command, so it can look at the
// window's state and remove the job at the moment a user would be typing.
TEST_F(MainWindowCommandsTest, AddPeerConnectsTheContextRowsJobOnlyWhenConfirmedAndStillThere)
{
    struct Case {
        const char* what;
        INT_PTR answer;
        bool jobGoes;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"confirmed", IDOK, false, {"peer 1 192.168.0.10:6881"}},
        {"cancelled", IDCANCEL, false, {}},
        {"the job went while the dialog was open", IDOK, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        source.calls.clear();
        // A case may have erased the job; putting it back keeps the cases independent of their
        // order.
        if (!source.HasJob(1))
            source.Add(1, L"first");
        int shown = 0;
        long long contextDuring = 0;
        dialog->SetAddPeerDialog([&](HWND owner, uint32_t& address, uint16_t& port) {
            ++shown;
            EXPECT_EQ(owner, dialog->m_hWnd);
            // Read while the dialog is open. A check after the command could not tell whether the
            // context row was cleared before or after it.
            contextDuring = dialog->GetContextJobId();
            if (c.jobGoes)
                source.Erase(1);
            address = 0xC0A8000A;
            port = 6881;
            return c.answer;
        });
        // Set in every round, because the command takes the context row and leaves -1.
        dialog->SetContextJobId(1);
        Command(ID_ROW_ADD_PEER);
        EXPECT_EQ(shown, 1);
        EXPECT_EQ(contextDuring, -1) << "the context row is cleared before the dialog";
        EXPECT_EQ(Calls(), c.calls);
    }
    // Without a context row nothing opens.
    int shown = 0;
    dialog->SetAddPeerDialog([&](HWND, uint32_t&, uint16_t&) -> INT_PTR {
        ++shown;
        return IDOK;
    });
    Command(ID_ROW_ADD_PEER);
    EXPECT_EQ(shown, 0);
}

TEST_F(MainWindowCommandsTest, ViewLogAndOpenTorrentWindowActOnTheContextRowOnce)
{
    dialog->SetContextJobId(2);
    Command(ID_ROW_VIEW_LOG);
    EXPECT_EQ(dialog->GetContextJobId(), -1);
    Command(ID_ROW_VIEW_LOG); // the context row was taken
    dialog->SetContextJobId(1);
    Command(ID_ROW_OPEN_TORRENT_WINDOW);
    dialog->SetContextJobId(7); // a job that is gone
    Command(ID_ROW_VIEW_LOG);
    // Four commands leave two calls: the second one found no context row and the last one named a
    // job that does not exist.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"report 2", "show 1"}));
}

TEST_F(MainWindowCommandsTest, AddPeerIsEnabledWhileTheTorrentTakesPeersAndOpenTorrentWindowIsTheDefault)
{
    // A separate copy of the menu is enough, since the window sets the item states on whichever
    // popup handle comes with WM_INITMENUPOPUP.
    HMENU menus = ::LoadMenuW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDR_POPUP_MENUS));
    ASSERT_NE(menus, nullptr);
    HMENU rowMenu = ::GetSubMenu(menus, CDlgTorrents::kRowMenuPopup);
    ::InsertMenuW(rowMenu, 0, MF_BYPOSITION | MF_STRING, ID_ROW_OPEN_TORRENT_WINDOW, L"open");
    struct Case {
        int libraryState;
        bool enabled;
    };
    // States 2 to 5 enable the item; 0, 1, 6 and 7 gray it.
    const Case cases[] = {{0, false}, {1, false}, {2, true}, {3, true}, {4, true}, {5, true}, {6, false}, {7, false}};
    for (const Case& c : cases) {
        source.jobs[1].libraryState = c.libraryState;
        dialog->SetContextJobId(1);
        ::SendMessageW(dialog->m_hWnd, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(rowMenu), 0);
        // For a missing item GetMenuState returns -1, which has the grayed bit set, so a lost item
        // fails the enabled cases.
        EXPECT_EQ((::GetMenuState(rowMenu, ID_ROW_ADD_PEER, MF_BYCOMMAND) & MF_GRAYED) == 0, c.enabled)
            << "state " << c.libraryState;
        EXPECT_EQ((::GetMenuState(rowMenu, ID_ROW_VIEW_LOG, MF_BYCOMMAND) & MF_GRAYED), 0u);
        EXPECT_EQ(::GetMenuDefaultItem(rowMenu, FALSE, 0), static_cast<UINT>(ID_ROW_OPEN_TORRENT_WINDOW));
    }
    ::DestroyMenu(menus);
}

TEST_F(MainWindowCommandsTest, MenuBarCommandsReachTheJobManagerAndTheWebLinksTheSite)
{
    for (UINT id : {ID_HELP_ABOUT, ID_TOOLS_OPTIONS, ID_HELP_CHECK_UPDATES, ID_DOWNLOAD_TRANSLATIONS})
        Command(id);
    EXPECT_EQ(source.managerCommands, (std::vector<UINT>{ID_HELP_ABOUT, ID_TOOLS_OPTIONS, ID_HELP_CHECK_UPDATES,
                                                         ID_DOWNLOAD_TRANSLATIONS}));
    // The port is taken from the session when the command runs, and becomes the end of the last
    // address.
    source.session.listenPort = 6881;
    for (UINT id : {ID_HELP_ON_WEB, ID_HELP_TERMS, ID_TOOLS_WEB_SITE, ID_STATUS_PORT_TEST})
        Command(id);
    const std::wstring site = kWebSiteAddress;
    EXPECT_EQ(opened, (std::vector<std::wstring>{kHomePageAddress, kTermsAddress, site,
                                                 site + L"test_port.php?port=6881"}));
}

TEST_F(MainWindowCommandsTest, ShowLogIsAddedToToolsOnceAndOnlyWhileStoreLogIsOn)
{
    HMENU tools = ::GetSubMenu(::GetMenu(dialog->m_hWnd), 1);
    ASSERT_NE(tools, nullptr);
    // The low word of the last argument is the popup's position in the menu bar, 1 as in the
    // GetSubMenu call above.
    auto open = [&] { ::SendMessageW(dialog->m_hWnd, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(tools), 1); };
    auto count = [&] {
        int found = 0;
        // Counts by command id, which finds a second copy wherever it was inserted.
        for (int i = 0; i < ::GetMenuItemCount(tools); ++i)
            found += ::GetMenuItemID(tools, i) == ID_TOOLS_SHOW_LOG;
        return found;
    };
    GetSettings()->SetBool(L"Options", L"StoreLog", false);
    open();
    EXPECT_EQ(count(), 0);
    GetSettings()->SetBool(L"Options", L"StoreLog", true);
    open();
    // Opening the menu again must find the item already there and not add another.
    open();
    EXPECT_EQ(count(), 1);
    wchar_t text[32] = L"";
    ::GetMenuStringW(tools, ID_TOOLS_SHOW_LOG, text, 32, MF_BYCOMMAND);
    EXPECT_STREQ(text, L"Show Log");
    // The setting outlives the window, so it is put back for the tests that follow.
    GetSettings()->SetBool(L"Options", L"StoreLog", false);
}

// Counts WM_LANGUAGE_CHANGED.
class LanguageListener : public platform::CWindowImpl<LanguageListener> {
public:
    BEGIN_MSG_MAP(LanguageListener)
        MESSAGE_HANDLER(WM_LANGUAGE_CHANGED, OnLanguageChanged)
    END_MSG_MAP()

    int changes = 0;

private:
    LRESULT OnLanguageChanged(UINT, WPARAM, LPARAM, BOOL&)
    {
        ++changes;
        return 0;
    }
};

// Chooses a language through its menu item and follows the change to a registered window and to
// the stored setting.
TEST_F(MainWindowCommandsTest, ALanguageChosenFromTheMenuTellsEveryWindowOnce)
{
    TestFolder folder;
    WriteBytes(folder.File(L"deu.lng"), LanguageFileText("deu", "1040=deutsch\n"));
    CLanguageManager* languages = GetLanguageManager();
    ASSERT_TRUE(languages->ReloadLanguages(folder.Path()));
    LanguageListener listener;
    // A message-only window does not receive broadcasts, so the message can arrive only through
    // the registration with the language manager.
    ASSERT_NE(listener.Create(HWND_MESSAGE), nullptr);
    languages->RegisterWindow(listener);
    HMENU tools = ::GetSubMenu(::GetMenu(dialog->m_hWnd), 1);
    ::SendMessageW(dialog->m_hWnd, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(tools), 1);
    // Item ids are given out when the menu is built, so the one for the pack is looked up by its
    // code. It stays 0 if the pack is missing.
    UINT id = 0;
    for (const auto& [item, code] : dialog->GetLanguageMenu().GetIds())
        if (code == L"deu")
            id = item;
    ASSERT_NE(id, 0u);
    Command(id);
    EXPECT_EQ(listener.changes, 1);
    std::wstring stored;
    EXPECT_EQ(GetSettings()->GetString(L"View", L"Language", stored), S_OK);
    EXPECT_EQ(stored, L"deu");
    // Unregistered before its window is destroyed, so the manager keeps no dead window.
    languages->UnregisterWindow(listener);
    languages->ClearLanguage();
    listener.DestroyWindow();
}

// Waits for the popup menu of this process, reads its first item and
// closes it with Escape; 0 when none came.
UINT ReadAndCloseMenu(DWORD thread, std::atomic<bool>& stop)
{
    // Looks 200 times at 25 ms intervals, about five seconds at most. It has to run on another
    // thread, because the thread that opened the menu stays in the menu's own loop until the menu
    // closes.
    for (int i = 0; i < 200 && !stop; ++i, ::Sleep(25)) {
        HWND menu = nullptr;
        ::EnumThreadWindows(
            thread,
            [](HWND window, LPARAM found) {
                // #32768 is the system's window class for popup menus.
                wchar_t name[16] = L"";
                ::GetClassNameW(window, name, 16);
                if (::IsWindowVisible(window) && std::wstring(name) == L"#32768") {
                    *reinterpret_cast<HWND*>(found) = window;
                    return FALSE;
                }
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&menu));
        if (!menu)
            continue;
        HMENU popup = reinterpret_cast<HMENU>(::SendMessageW(menu, MN_GETHMENU, 0, 0));
        // A menu without a readable handle gives 1, which is neither "no menu" nor the expected
        // command, so the check fails.
        const UINT item = popup ? ::GetMenuItemID(popup, 0) : 1;
        ::PostMessageW(menu, WM_KEYDOWN, VK_ESCAPE, 0);
        return item;
    }
    return 0;
}

TEST_F(MainWindowCommandsTest, TheStatusBarsPortPartHasThePortTestMenu)
{
    HWND bar = dialog->GetStatusBar();
    ASSERT_NE(bar, nullptr);
    // The two parts without a menu come first, then the one that has it.
    for (const DWORD part : {0u, 2u, 1u}) {
        SCOPED_TRACE(part);
        std::atomic<bool> stop{false}; // a menu that should not come is closed too
        UINT item = 0;
        // The thread id is taken in the capture, which is evaluated on the test's thread. Inside
        // the body it would name the reader itself.
        std::thread reader([&, thread = ::GetCurrentThreadId()] { item = ReadAndCloseMenu(thread, stop); });
        NMMOUSE click{};
        click.hdr.hwndFrom = bar;
        click.hdr.idFrom = IDC_MAIN_STATUS_BAR;
        click.hdr.code = NM_RCLICK;
        click.dwItemSpec = part;
        click.pt = {10, 5};
        ::SendMessageW(dialog->m_hWnd, WM_NOTIFY, IDC_MAIN_STATUS_BAR, reinterpret_cast<LPARAM>(&click));
        // Ends the reader's wait at once where no menu came. The join that follows is what makes
        // the plain variable item readable here.
        stop = true;
        reader.join();
        EXPECT_EQ(item, part == 1 ? static_cast<UINT>(ID_STATUS_PORT_TEST) : 0u);
    }
}

} // namespace
