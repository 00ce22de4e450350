// The add-from-web dialog driven from a helper thread, with downloads from a
// loopback HTTP server.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include <windows.h>

#include "resources/resource.h"
#include "ui/DlgUrl.h"
#include "DialogDriver.h"
#include "../platform/LoopbackHttpServer.h"

namespace {

// Posted rather than sent, so the helper thread goes on at once. The handler may open a modal box
// or the progress dialog, and a send would return only after that had ended, too late for the
// helper to act on it.
void PostCommand(HWND dialog, int id)
{
    ::PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(::GetDlgItem(dialog, id)));
}

// GetFocus answers only for the calling thread's input queue, and the callers here are helper
// threads. Asking for the window's own thread gives the focus inside the dialog.
HWND FocusOf(HWND window)
{
    // The size must be filled in before the call. The other members start as zero, so a failed
    // call gives a null focus window.
    GUITHREADINFO info{sizeof(info)};
    ::GetGUIThreadInfo(::GetWindowThreadProcessId(window, nullptr), &info);
    return info.hwndFocus;
}

// Gives an empty string when the file cannot be opened, so a failing expectation may print it even
// for an empty path. Binary mode keeps line ends and control bytes as they were written.
std::string ReadFile(const std::wstring& path)
{
    std::ifstream in(path.c_str(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Answers the message boxes that threads other than the user-interface
// thread show (the download worker's), keeping their texts and owners.
class WorkerBoxWatcher {
public:
    struct Seen {
        std::vector<std::wstring> statics;
        // Read while the box is still open, because the owner can't be asked for once the box is
        // destroyed.
        std::wstring ownerCaption;
    };
    explicit WorkerBoxWatcher(DWORD uiThread) : m_ui(uiThread), m_thread([this] { Run(); }) {}
    ~WorkerBoxWatcher() { Stop(); }
    // May be called twice, by a test and then by the destructor: after the first join the thread
    // is no longer joinable. A box being answered is finished first, so the list no longer changes
    // once this returns.
    void Stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    // Returns a copy made under the lock, so the caller can walk it while the watcher still runs.
    std::vector<Seen> Boxes()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_seen;
    }

private:
    struct Search {
        DWORD ui;
        HWND found = nullptr;
    };
    // Called by EnumWindows for each top-level window; returning FALSE ends the walk at the first
    // match.
    static BOOL CALLBACK Find(HWND window, LPARAM param)
    {
        auto* search = reinterpret_cast<Search*>(param);
        DWORD process = 0;
        const DWORD thread = ::GetWindowThreadProcessId(window, &process);
        // The progress dialog also has the caption "Corvane" but belongs to the user-interface
        // thread, so the thread check is what keeps it from being answered as a message box.
        if (process == ::GetCurrentProcessId() && thread != search->ui && ClassOf(window) == L"#32770" &&
            ::IsWindowVisible(window) && WindowText(window) == L"Corvane") {
            search->found = window;
            return FALSE;
        }
        return TRUE;
    }
    void Run()
    {
        // The bound lets the thread end without a Stop: 3000 idle rounds of 10 ms are about 30
        // seconds. Rounds that answer a box take longer.
        for (int i = 0; i < 3000 && !m_stop; ++i) {
            Search search{m_ui};
            ::EnumWindows(Find, reinterpret_cast<LPARAM>(&search));
            if (!search.found) {
                ::Sleep(10);
                continue;
            }
            ::Sleep(100); // the box finishes its layout
            BoxView view;
            view.box = search.found;
            ::EnumChildWindows(view.box, CollectBox, reinterpret_cast<LPARAM>(&view));
            {
                std::lock_guard<std::mutex> guard(m_lock);
                // The texts are copied before IDOK is posted, since the box and its controls
                // vanish once it is answered.
                m_seen.push_back({view.statics, WindowText(::GetWindow(view.box, GW_OWNER))});
            }
            ::PostMessageW(view.box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
            // Without this wait the next round could find the same box still closing and record it
            // twice, and the failure test expects exactly one entry.
            WaitFor([&] { return !::IsWindow(view.box); });
        }
    }

    DWORD m_ui;
    std::atomic<bool> m_stop{false};
    std::mutex m_lock;
    std::vector<Seen> m_seen;
    // Declared last because members are built in declaration order: Run uses the flag, the lock
    // and the list, which must exist before the thread starts.
    std::thread m_thread;
};

class DlgUrlTest : public ::testing::Test {
protected:
    // Checked after each test of the fixture, so a dialog its driver had to end fails the test
    // even when the test's own expectations held.
    void TearDown() override { EXPECT_EQ(DrainQuit(), static_cast<WPARAM>(-1)) << "a driver had to end the dialog"; }
};

TEST_F(DlgUrlTest, EmptyAndInvalidAddressesKeepTheDialog)
{
    const struct {
        const wchar_t* typed;
        const wchar_t* shown; // the control's text afterwards
        bool invalid;
    } cases[] = {
        {L"", L"", false},
        {L"  \t ", L"", false},
        {L"torrents.example.org/a.torrent", L"torrents.example.org/a.torrent", true},
        {L"  file:///C:/windows/win.ini\t", L"file:///C:/windows/win.ini", true},
        {L"javascript:alert(1)", L"javascript:alert(1)", true},
        {L"http://", L"http://", true},
        {L"ftps://torrents.example.org/a.torrent", L"ftps://torrents.example.org/a.torrent", true}, // no download road
    };
    CDlgUrl dialog;
    dialog.SetAddress(L"http://torrents.example.org/given.torrent");
    const DWORD ui = ::GetCurrentThreadId();
    // The lambda runs on the helper thread while DoModal below blocks this one, so the driver has
    // to be set up before DoModal is called.
    DialogDriver driver(L"Add download", [&](HWND w) {
        HWND edit = ::GetDlgItem(w, IDC_URL_ADDRESS);
        HWND ok = ::GetDlgItem(w, IDOK);
        EXPECT_EQ(WindowText(edit), L"http://torrents.example.org/given.torrent");
        EXPECT_EQ(FocusOf(w), edit) << "the address has the focus first";
        // One dialog serves all cases. Each starts with the focus on the control opposite to the
        // expected one: on OK when the address should get it, on the address when OK should. Focus
        // left over from the case before can't satisfy the check.
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::PrintToString(std::wstring(c.typed)));
            ::SendMessageW(w, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(ok), TRUE);
            ::SetWindowTextW(edit, c.typed);
            if (c.invalid) {
                std::vector<std::wstring> statics;
                {
                    // Set up before the command is posted, so that it is already there when the
                    // box opens. It goes out of scope before the collected texts are looked at.
                    BoxDriver box(ui, IDOK, [&](BoxView& view) {
                        statics = view.statics;
                        EXPECT_EQ(::GetWindow(view.box, GW_OWNER), w) << "the box is the dialog's";
                    });
                    PostCommand(w, IDOK);
                }
                EXPECT_NE(std::find(statics.begin(), statics.end(), L"Invalid URL"), statics.end());
                EXPECT_TRUE(WaitFor([&] { return FocusOf(w) == edit; })) << "focus back to the address";
            } else {
                ::SendMessageW(w, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(edit), TRUE);
                PostCommand(w, IDOK);
                // The focus change also shows that the posted command was handled; searching for a
                // box earlier could miss one that was yet to open.
                EXPECT_TRUE(WaitFor([&] { return FocusOf(w) == ok; })) << "focus to OK";
                BoxSearch search;
                ::EnumThreadWindows(ui, FindCorvaneBox, reinterpret_cast<LPARAM>(&search));
                EXPECT_EQ(search.found, nullptr) << "no message for an empty address";
            }
            EXPECT_TRUE(::IsWindowVisible(w)) << "the dialog stays";
            EXPECT_EQ(WindowText(edit), c.shown);
        }
        PostCommand(w, IDCANCEL);
    });
    EXPECT_EQ(dialog.DoModal(nullptr), IDCANCEL);
    // The lambda uses locals of this test by reference, and the driver's result is read only after
    // the join.
    driver.Join();
    EXPECT_TRUE(driver.found);
    EXPECT_TRUE(dialog.GetDownloadedFile().empty());
}

TEST_F(DlgUrlTest, DownloadsTheServedFile)
{
    LoopbackHttpServer server;
    ASSERT_NE(server.Port(), 0);
    std::string bytes = "d8:announce";
    // Multiples of 7 cut to a byte run through all 256 values, since 7 and 256 share no factor.
    // The 5011 bytes thus hold NULs and line ends, and a copy that stops at a NUL or translates
    // line ends would differ.
    for (int i = 0; i < 5000; ++i)
        bytes += static_cast<char>(i * 7);
    server.Serve("/good.torrent", {bytes});
    // The third value is the address the client is redirected to, here the good file on the same
    // server.
    server.Serve("/moved.torrent", {"", false, "http://127.0.0.1:" + std::to_string(server.Port()) + "/good.torrent"});
    for (const char* path : {"/good.torrent", "/moved.torrent"}) {
        SCOPED_TRACE(path);
        CDlgUrl dialog;
        dialog.SetAddress(server.Url(path));
        WorkerBoxWatcher boxes(::GetCurrentThreadId());
        DialogDriver driver(L"Add download", [&](HWND w) { PostCommand(w, IDOK); });
        EXPECT_EQ(dialog.DoModal(nullptr), IDOK);
        driver.Join();
        // Stopped before the list is read, so that a box being answered at that moment is counted
        // too.
        boxes.Stop();
        EXPECT_TRUE(boxes.Boxes().empty());
        ASSERT_FALSE(dialog.GetDownloadedFile().empty());
        EXPECT_EQ(ReadFile(dialog.GetDownloadedFile()), bytes) << dialog.GetDownloadedFile();
    }
    // One request came directly and one through the redirect.
    EXPECT_EQ(server.Requests("/good.torrent"), 2);
}

TEST_F(DlgUrlTest, FailedDownloadTellsTheUserOverTheProgressDialogAndGivesNoFile)
{
    LoopbackHttpServer server;
    ASSERT_NE(server.Port(), 0);
    wchar_t windows[MAX_PATH] = L"";
    ::GetWindowsDirectoryW(windows, MAX_PATH);
    std::string local = "file:///";
    for (const wchar_t* p = windows; *p; ++p)
        local += *p == L'\\' ? '/' : static_cast<char>(*p);
    server.Serve("/local.torrent", {"", false, local + "/win.ini"});
    const struct {
        const char* name;
        std::wstring address;
    } cases[] = {
        {"not found", server.Url("/missing.torrent")},
        {"redirected to a local file", server.Url("/local.torrent")},
        {"refused", L"http://127.0.0.1:" + std::to_wstring(FreeLoopbackPort()) + L"/a.torrent"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CDlgUrl dialog;
        dialog.SetAddress(c.address);
        WorkerBoxWatcher boxes(::GetCurrentThreadId());
        DialogDriver driver(L"Add download", [&](HWND w) { PostCommand(w, IDOK); });
        // IDOK says only that the address was accepted. The failed download shows in the empty
        // file path and the message box.
        EXPECT_EQ(dialog.DoModal(nullptr), IDOK);
        driver.Join();
        boxes.Stop();
        EXPECT_TRUE(dialog.GetDownloadedFile().empty()) << dialog.GetDownloadedFile() << " "
                                                        << testing::PrintToString(ReadFile(dialog.GetDownloadedFile()));
        const auto seen = boxes.Boxes();
        // An assertion rather than an expectation, because the lines below index the first entry.
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_NE(std::find(seen[0].statics.begin(), seen[0].statics.end(),
                            L"Unable to download file. Check Internet connection and try again."),
                  seen[0].statics.end());
        EXPECT_EQ(seen[0].ownerCaption, L"Corvane") << "owned by the progress dialog";
    }
    EXPECT_EQ(server.Requests("/missing.torrent"), 1);
    EXPECT_EQ(server.Requests("/a.torrent"), 0) << "nothing fetched over another scheme";
}

TEST_F(DlgUrlTest, CancelDuringTheDownloadEndsBothDialogsWithNoFile)
{
    LoopbackHttpServer server;
    ASSERT_NE(server.Port(), 0);
    const std::string bytes(256 * 1000, 'x');
    // The true asks the server to trickle the 256,000 bytes, which leaves time to cancel in the
    // middle.
    server.Serve("/slow.torrent", {bytes, true});
    const std::wstring address = server.Url("/slow.torrent");
    CDlgUrl dialog;
    const DWORD ui = ::GetCurrentThreadId();
    WorkerBoxWatcher boxes(ui);
    std::wstring statusSeen, addressShown;
    DialogDriver driver(L"Add download", [&](HWND w) {
        ::SetWindowTextW(::GetDlgItem(w, IDC_URL_ADDRESS), (L"  " + address + L"\t").c_str());
        PostCommand(w, IDOK);
        HWND progress = WaitForDialog(ui, L"Corvane");
        // Leaves only the lambda when it fails; the test body carries on with DoModal and its own
        // checks.
        ASSERT_NE(progress, nullptr);
        HWND status = ::GetDlgItem(progress, IDC_PROGRESS_STATUS);
        // Waits until data is flowing and the status shows it, so the cancel hits a running
        // transfer. Searching backwards from position 0 can match only at the start, which makes
        // rfind a prefix test.
        WaitFor([&] {
            return server.TrickledBytes() > 1000 && WindowText(status).rfind(L"Downloading file (", 0) == 0;
        });
        // Both texts are taken before the cancel, while the two dialogs still exist.
        statusSeen = WindowText(status);
        addressShown = WindowText(::GetDlgItem(w, IDC_URL_ADDRESS));
        Command(progress, IDCANCEL);
        EXPECT_TRUE(WaitFor([&] { return !::IsWindow(progress); })) << "the worker ends the progress dialog";
    });
    // Cancelling the progress dialog still gives IDOK here; callers tell a cancelled download by
    // the empty file path.
    EXPECT_EQ(dialog.DoModal(nullptr), IDOK);
    driver.Join();
    boxes.Stop();
    EXPECT_EQ(addressShown, address) << "blanks and tabs trimmed and written back";
    EXPECT_EQ(dialog.GetAddress(), address);
    EXPECT_EQ(statusSeen.rfind(L"Downloading file (", 0), 0u) << testing::PrintToString(statusSeen);
    EXPECT_NE(statusSeen.find(L" done)..."), std::wstring::npos) << testing::PrintToString(statusSeen);
    EXPECT_TRUE(dialog.GetDownloadedFile().empty());
    EXPECT_TRUE(boxes.Boxes().empty()) << "no message on cancel";
    // Fewer bytes sent than the file holds shows that the transfer was cut short rather than
    // finished and thrown away.
    EXPECT_LT(server.TrickledBytes(), bytes.size()) << "the download stopped";
}

} // namespace
