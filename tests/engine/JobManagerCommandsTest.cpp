// The job manager's own commands with a hermetic session: Exit and its
// confirmation, the global pause and the speed limits with their saved
// "session.state", and the tray icon's clicks.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include <windows.h>

#include <libtorrent/session.hpp>

#include "core/RegistrySettings.h"
#include "engine/JobManager.h"
#include "engine/SessionState.h"
#include "platform/StringConv.h"
#include "resources/resource.h"
#include "FakeJobManagerUi.h"
#include "HermeticSession.h"
#include "PumpMessages.h"
#include "SeedingJob.h"

namespace {

// Drives the job manager through its window the way menus and the tray do: a command id is posted
// or a tray message sent, then the effects are checked in the session, the registry, the saved
// state file or the fake user interface. A posted command does nothing until this thread's
// messages are pumped, so a pump stands between posting and checking. The exit test builds and
// deletes a manager for each case, while the fixture tests use one manager per test. The registry
// and the state file outlive a manager, so the tests put back or delete what they changed.
std::string ReadAll(const std::wstring& path)
{
    std::ifstream in(path.c_str(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class PlainJobManager : public CJobManager {
public:
    // The base class takes a factory rather than a finished session; passing the hermetic one here
    // is what keeps these tests on that session.
    PlainJobManager() : CJobManager([] { return MakeHermeticSession(); }) {}
};

class JobManagerCommandsTest : public SeedingJobManagerTest<PlainJobManager> {
protected:
    void SetUp() override { manager = new PlainJobManager; }
    // Serves the manager's window for a while; true when the loop was told to quit.
    bool Pump(DWORD ms = 300)
    {
        bool sawQuit = false;
        PumpMessages(ms, &sawQuit);
        return sawQuit;
    }
};

TEST(JobManagerExitTest, TheConfirmationAnswersTicksAndAbsence)
{
    enum class Stored { absent, shown, hidden };
    struct Case {
        const char* what;
        Stored stored;
        FakeJobManagerUi::Answer answer;
        bool asked;
        bool quits;
        bool storedAfter; // "ShowExitConfirmation" afterwards (absent reads true)
        bool storedExists;
    };
    // Each row runs against a fresh manager. Take "No with the box ticked": the question is asked,
    // the answer keeps the loop running, yet the stored value turns false, so the tick counts
    // whichever button is pressed.
    const Case cases[] = {
        {"Yes quits", Stored::shown, {IDYES, false}, true, true, true, true},
        {"No stays", Stored::shown, {IDNO, false}, true, false, true, true},
        {"Yes with the box ticked quits and asks no more", Stored::shown, {IDYES, true}, true, true, false, true},
        {"No with the box ticked stays and asks no more", Stored::shown, {IDNO, true}, true, false, false, true},
        {"an absent value asks", Stored::absent, {IDYES, false}, true, true, true, false},
        {"no confirmation quits at once", Stored::hidden, {IDNO, false}, false, true, false, true},
    };
    for (const Case& c : cases) {
        FakeJobManagerUi ui;
        CJobManager* manager = new PlainJobManager;
        // SetBool can store true or false but cannot make the value absent, so this case removes
        // it from the registry directly.
        if (c.stored == Stored::absent)
            ::RegDeleteKeyValueW(HKEY_CURRENT_USER, L"Software\\CorvaneWorks\\Corvane\\View", L"ShowExitConfirmation");
        else
            GetSettings()->SetBool(L"View", L"ShowExitConfirmation", c.stored == Stored::shown);
        // Queued for the "hidden" case too, where it is No: the program quitting there shows that
        // no answer was consulted.
        ui.answers.push_back(c.answer);
        manager->PostCommand(ID_FILE_EXIT);
        bool sawQuit = false;
        PumpMessages(300, &sawQuit);
        EXPECT_EQ(ui.questions.size(), c.asked ? 1u : 0u) << c.what;
        if (c.asked && !ui.questions.empty()) {
            EXPECT_EQ(ui.questions[0].text, L"Are you sure you want to close Corvane?") << c.what;
            EXPECT_EQ(ui.questions[0].type, static_cast<UINT>(MB_TOPMOST | MB_ICONQUESTION | MB_YESNO)) << c.what;
        }
        EXPECT_EQ(sawQuit, c.quits) << c.what;
        // Starts as true because the absent case expects the read to fail and still finds true
        // here. That case also shows that a plain Yes without the tick writes nothing.
        bool value = true;
        const HRESULT hr = GetSettings()->GetBool(L"View", L"ShowExitConfirmation", &value);
        EXPECT_EQ(SUCCEEDED(hr), c.storedExists) << c.what;
        EXPECT_EQ(value, c.storedAfter) << c.what;
        manager->Shutdown();
        DeleteJobManager();
    }
    // The last case leaves the value false, which would silence the question for whatever runs
    // next.
    GetSettings()->SetBool(L"View", L"ShowExitConfirmation", true);
}

TEST_F(JobManagerCommandsTest, PauseResumeAndSpeedLimitsAreSavedAtOnce)
{
    struct Step {
        UINT command;
        const char* saved;
        bool paused;
    };
    // The steps build on one another, so each string holds the results of the earlier commands
    // too. The file is bencoded with its keys in sorted order; unlimited is -1, and a preset is
    // saved in bytes, so 50 gives 50 * 1024 = 51200 and 2000 gives 2048000.
    const Step steps[] = {
        {ID_PAUSE_RESUME_ALL, "d19:download_rate_limiti-1e6:pausedi1e17:upload_rate_limiti-1ee", true},
        {ID_UPLOAD_LIMIT_50, "d19:download_rate_limiti-1e6:pausedi1e17:upload_rate_limiti51200ee", true},
        {ID_PAUSE_RESUME_ALL, "d19:download_rate_limiti-1e6:pausedi0e17:upload_rate_limiti51200ee", false},
        {ID_DOWNLOAD_LIMIT_2000, "d19:download_rate_limiti2048000e6:pausedi0e17:upload_rate_limiti51200ee", false},
        {ID_UPLOAD_LIMIT_UNLIMITED, "d19:download_rate_limiti2048000e6:pausedi0e17:upload_rate_limiti-1ee", false},
        {ID_DOWNLOAD_LIMIT_UNLIMITED, "d19:download_rate_limiti-1e6:pausedi0e17:upload_rate_limiti-1ee", false},
    };
    const std::wstring path = SessionStatePath();
    for (const Step& step : steps) {
        // Gone before each command: only the command's own save can bring it back
        // (the ten-second timer is far off).
        ::DeleteFileW(path.c_str());
        manager->PostCommand(step.command);
        Pump(200);
        // A missing file reads as an empty string, so a command that saved nothing fails here.
        EXPECT_EQ(ReadAll(path), step.saved) << step.command;
        EXPECT_EQ(manager->GetSession()->is_paused(), step.paused) << step.command;
    }
    ::DeleteFileW(path.c_str());
}

TEST_F(JobManagerCommandsTest, TheTrayIconsDoubleClickTogglesTheMainWindow)
{
    // Stands in for the shell call and reports success, so the manager believes its icon was
    // placed and gives it an id.
    manager->GetTray().SetShell([](DWORD, NOTIFYICONDATAW*) { return TRUE; });
    ASSERT_TRUE(manager->EnsureTrayIcon());
    const UINT icon = manager->GetTrayIconId();
    ASSERT_NE(icon, 0u);
    const HWND window = manager->m_hWnd;

    ::SendMessageW(window, WM_APP, icon, WM_LBUTTONDBLCLK);
    EXPECT_EQ(ui.mainWindowShows, 1);
    EXPECT_NE(ui.GetMainWindow(), nullptr);
    ::SendMessageW(window, WM_APP, icon, WM_LBUTTONDBLCLK);
    EXPECT_EQ(ui.GetMainWindow(), nullptr) << "the second double click closes it";
    // Another icon's notifications are not ours.
    ::SendMessageW(window, WM_APP, icon + 1, WM_LBUTTONDBLCLK);
    // A third click that was accepted would have opened the window again and made this 2.
    EXPECT_EQ(ui.mainWindowShows, 1);
}

} // namespace
