#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/CommandLineOptions.h"
#include "core/JobManagerMessages.h"
#include "core/MessageSink.h"
#include "core/RegistrySettings.h"
#include "core/SingleInstance.h"
#include "TestFiles.h"

namespace {

// The temporary folder moved to a fresh one while it lives, so settings built
// meanwhile have a data folder (and its lock file) apart from GetSettings()'s.
class PrivateTemp {
public:
    PrivateTemp()
    {
        for (int i = 0; i < 2; ++i) {
            wchar_t old[MAX_PATH] = L"";
            m_had[i] = ::GetEnvironmentVariableW(kNames[i], old, MAX_PATH) > 0;
            m_old[i] = old;
            ::SetEnvironmentVariableW(kNames[i], m_folder.Path().c_str());
        }
    }
    ~PrivateTemp()
    {
        for (int i = 0; i < 2; ++i)
            ::SetEnvironmentVariableW(kNames[i], m_had[i] ? m_old[i].c_str() : nullptr);
        ::RemoveDirectoryW(m_folder.File(L"Corvane\\Torrents").c_str());
        ::RemoveDirectoryW(m_folder.File(L"Corvane").c_str());
    }
    std::wstring LockFile() const { return m_folder.File(L"Corvane\\Torrents\\.torrent"); }

private:
    static constexpr const wchar_t* kNames[2] = {L"TMP", L"TEMP"};
    TestFolder m_folder;
    bool m_had[2] = {};
    std::wstring m_old[2];
};

constexpr wchar_t kTestSettingsKey[] = L"Software\\CorvaneTest\\SingleInstance\\";

// A stand-in for the first instance: a window of the job manager's class on a
// thread of its own, which records what reaches it.
class FakeFirstInstance {
public:
    explicit FakeFirstInstance(bool hung = false) : m_hung(hung)
    {
        m_thread = std::thread([this] { Run(); });
        while (!m_ready)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ~FakeFirstInstance()
    {
        Release();
        ::PostMessageW(m_window, WM_CLOSE, 0, 0);
        m_thread.join();
    }
    // A hung one runs its message loop from now on.
    void Release() { m_release = true; }
    std::vector<UINT> Received()
    {
        // Posted messages arrive in order: once a marker posted now is seen,
        // everything posted before it has been seen too.
        m_marker = false;
        ::PostMessageW(m_window, kMarker, 0, 0);
        for (int i = 0; i < 500 && !m_marker; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::lock_guard<std::mutex> guard(m_lock);
        return m_received;
    }

private:
    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        auto* self = reinterpret_cast<FakeFirstInstance*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
        if (self && message >= WM_JM_QUIT && message <= WM_JM_UP_TO_DATE) {
            std::lock_guard<std::mutex> guard(self->m_lock);
            self->m_received.push_back(message);
        }
        if (self && message == kMarker)
            self->m_marker = true;
        if (self && message == WM_JM_PING)
            return static_cast<LRESULT>(::GetCurrentProcessId());
        if (message == WM_CLOSE) {
            ::DestroyWindow(window);
            return 0;
        }
        if (message == WM_DESTROY)
            ::PostQuitMessage(0);
        return ::DefWindowProcW(window, message, wParam, lParam);
    }
    void Run()
    {
        WNDCLASSW wc{};
        wc.lpfnWndProc = Proc;
        wc.hInstance = ::GetModuleHandleW(nullptr);
        wc.lpszClassName = kJobManagerWindowClass;
        ::RegisterClassW(&wc);
        m_window = ::CreateWindowW(kJobManagerWindowClass, L"", 0, 0, 0, 0, 0, nullptr, nullptr, wc.hInstance, nullptr);
        ::SetWindowLongPtrW(m_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        m_ready = true;
        if (m_hung) {
            while (!m_release)
                std::this_thread::sleep_for(std::chrono::milliseconds(20)); // pumps nothing
        }
        MSG msg;
        while (::GetMessageW(&msg, nullptr, 0, 0) > 0)
            ::DispatchMessageW(&msg);
        ::UnregisterClassW(kJobManagerWindowClass, wc.hInstance);
    }

    static constexpr UINT kMarker = WM_APP + 100;
    bool m_hung;
    std::atomic<bool> m_marker{false};
    std::atomic<bool> m_ready{false};
    std::atomic<bool> m_release{false};
    HWND m_window = nullptr;
    std::thread m_thread;
    std::mutex m_lock;
    std::vector<UINT> m_received;
};

// A first instance that is ending: it holds the mutex on a thread of its own,
// answers its ping as ending (while it still has its window) and, once told
// to go, closes its window and then ends its thread (releasing the mutex or
// leaving it abandoned, as a process' end does). Its settings' lock file
// closes before the mutex goes, or a moment after it is released. One that
// goes while asked reads no more messages: it closes its window and goes
// while a sent ping waits for it.
class FakeEndingInstance {
public:
    FakeEndingInstance(bool withWindow, bool releases, std::unique_ptr<CRegistrySettings> settings = nullptr,
                       bool lockGoesLast = false, bool goesWhileAsked = false)
        : m_withWindow(withWindow), m_releases(releases), m_settings(std::move(settings)), m_lockGoesLast(lockGoesLast),
          m_goesWhileAsked(goesWhileAsked)
    {
        m_thread = std::thread([this] { Run(); });
        while (!m_ready)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ~FakeEndingInstance()
    {
        Go();
        m_thread.join();
    }
    void Go() { m_go = true; }
    int Pings() const { return m_pings; }

private:
    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        auto* self = reinterpret_cast<FakeEndingInstance*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
        if (self && message == WM_JM_PING) {
            ++self->m_pings;
            return kPingReplyStopping;
        }
        return ::DefWindowProcW(window, message, wParam, lParam);
    }
    void Run()
    {
        HANDLE mutex = ::CreateMutexW(nullptr, TRUE, kSingleInstanceMutexName);
        WNDCLASSW wc{};
        wc.lpfnWndProc = Proc;
        wc.hInstance = ::GetModuleHandleW(nullptr);
        wc.lpszClassName = kJobManagerWindowClass;
        HWND window = nullptr;
        if (m_withWindow) {
            ::RegisterClassW(&wc);
            window = ::CreateWindowW(kJobManagerWindowClass, L"", 0, 0, 0, 0, 0, nullptr, nullptr, wc.hInstance,
                                     nullptr);
            ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        }
        m_ready = true;
        for (int i = 0; m_goesWhileAsked && i < 2000; ++i) {
            if (HIWORD(::GetQueueStatus(QS_SENDMESSAGE)) & QS_SENDMESSAGE)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        while (!m_go && !m_goesWhileAsked) {
            MSG msg;
            while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
                ::DispatchMessageW(&msg);
            ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        }
        if (window) {
            ::DestroyWindow(window);
            ::UnregisterClassW(kJobManagerWindowClass, wc.hInstance);
        }
        if (!m_lockGoesLast)
            m_settings.reset();
        if (m_releases)
            ::ReleaseMutex(mutex);
        ::CloseHandle(mutex);
        if (m_lockGoesLast) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            m_settings.reset();
        }
    }

    bool m_withWindow;
    bool m_releases;
    std::unique_ptr<CRegistrySettings> m_settings;
    bool m_lockGoesLast;
    bool m_goesWhileAsked;
    std::atomic<bool> m_ready{false};
    std::atomic<bool> m_go{false};
    std::atomic<int> m_pings{0};
    std::thread m_thread;
};

bool MutexIsOwnedHere()
{
    // Taken for another thread, yet free for this one: this thread owns it.
    HANDLE mutex = ::OpenMutexW(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, kSingleInstanceMutexName);
    if (!mutex)
        return false;
    DWORD elsewhere = WAIT_FAILED;
    std::thread([&] {
        elsewhere = ::WaitForSingleObject(mutex, 0);
        if (elsewhere == WAIT_OBJECT_0 || elsewhere == WAIT_ABANDONED)
            ::ReleaseMutex(mutex);
    }).join();
    bool here = false;
    if (elsewhere == WAIT_TIMEOUT && ::WaitForSingleObject(mutex, 0) == WAIT_OBJECT_0) {
        here = true;
        ::ReleaseMutex(mutex); // the count this check added
    }
    ::CloseHandle(mutex);
    return here;
}

TEST(SingleInstanceTest, NoFirstInstanceLeftMeansThisOneRunsAsTheFirst)
{
    PrivateTemp temp;
    CRegistrySettings settings(HKEY_CURRENT_USER, kTestSettingsKey);
    CommandLineOptions options;
    EXPECT_EQ(FindFirstInstanceWindow(), nullptr);
    EXPECT_FALSE(HandOffToFirstInstance(options, settings, 2000));
    EXPECT_TRUE(MutexIsOwnedHere());
    EXPECT_TRUE(settings.HoldsFolderLock());
    ReleaseSingleInstance();
}

std::vector<std::wstring> g_reported;

int RecordReport(HWND, const std::wstring& text, UINT)
{
    g_reported.push_back(text);
    return IDOK;
}

// The second instance waits for an ending first instance and then runs as
// the first with the mutex and the data folder's lock file; one that does not
// go within the bound leaves the second to exit as before.
TEST(SingleInstanceTest, EndingFirstInstanceTable)
{
    const struct {
        const char* name;
        bool withWindow;
        bool releases;
        bool goes;
        bool lockGoesLast;
        bool handedOff;
        bool goesWhileAsked;
    } cases[] = {
        {"ending, answers its ping, abandons the mutex", true, false, true, false, false, false},
        {"ending, answers its ping, releases the mutex", true, true, true, false, false, false},
        {"window gone already, mutex still held", false, false, true, false, false, false},
        {"releases the mutex before its lock file closes", true, true, true, true, false, false},
        {"ending and never going within the bound", true, false, false, false, true, false},
        {"closes its window while the ping waits for it", true, false, true, false, false, true},
    };
    g_reported.clear();
    const MessageSink previous = SetMessageSink(&RecordReport);
    PrivateTemp temp;
    for (const auto& c : cases) {
        auto firstSettings = std::make_unique<CRegistrySettings>(HKEY_CURRENT_USER, kTestSettingsKey);
        ASSERT_TRUE(firstSettings->HoldsFolderLock()) << c.name;
        // Built at the second start, while the first still holds the lock.
        CRegistrySettings settings(HKEY_CURRENT_USER, kTestSettingsKey);
        EXPECT_FALSE(settings.HoldsFolderLock()) << c.name;
        FakeEndingInstance first(c.withWindow, c.releases, std::move(firstSettings), c.lockGoesLast,
                                 c.goesWhileAsked);
        std::thread going;
        if (c.goes && !c.goesWhileAsked) {
            going = std::thread([&first, withWindow = c.withWindow] {
                // Gone only after the second start has heard it is ending.
                for (int i = 0; i < 1000 && withWindow && first.Pings() == 0; ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                first.Go();
            });
        }
        const bool handedOff = HandOffToFirstInstance(CommandLineOptions{}, settings, c.goes ? 60000 : 1500);
        if (going.joinable())
            going.join();
        EXPECT_EQ(handedOff, c.handedOff) << c.name;
        EXPECT_EQ(MutexIsOwnedHere(), !c.handedOff) << c.name;
        if (!c.handedOff) {
            // The lock file is there (hidden, delete-on-close) and cannot be opened: it is held.
            EXPECT_TRUE(settings.HoldsFolderLock()) << c.name;
            EXPECT_TRUE(FileExists(temp.LockFile())) << c.name;
            HANDLE again = ::CreateFileW(temp.LockFile().c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
            EXPECT_EQ(again, INVALID_HANDLE_VALUE) << c.name;
            if (again != INVALID_HANDLE_VALUE)
                ::CloseHandle(again);
        }
        if (c.withWindow && !c.goesWhileAsked) {
            EXPECT_GE(first.Pings(), 1) << c.name;
        }
        EXPECT_TRUE(g_reported.empty()) << c.name << ": reported as not responding";
        g_reported.clear();
        ReleaseSingleInstance();
    }
    SetMessageSink(previous);
}

// The processes given the right to come to the foreground, and how many
// show requests the first instance had seen by then.
std::vector<DWORD> g_granted;
std::vector<size_t> g_shownWhenGranted;
FakeFirstInstance* g_grantWatched = nullptr;

BOOL WINAPI RecordGrant(DWORD processId)
{
    g_granted.push_back(processId);
    const auto seen = g_grantWatched->Received();
    g_shownWhenGranted.push_back(std::count(seen.begin(), seen.end(), WM_JM_SHOW_MAIN_WINDOW));
    return TRUE;
}

TEST(SingleInstanceTest, HandOffTable)
{
    const struct {
        const char* name;
        CommandLineOptions options;
        std::vector<UINT> expected;
    } cases[] = {
        {"plain start", {}, {WM_JM_PING, WM_JM_SHOW_MAIN_WINDOW}},
        {"autorun", {true, L"", L"", L"", false, false, false}, {WM_JM_PING}},
        {"torrent", {false, L"C:\\t.torrent", L"", L"", false, false, false}, {WM_JM_PING}},
        {"sfx", {false, L"", L"C:\\d.exe", L"", false, false, false}, {WM_JM_PING}},
        {"restart", {false, L"", L"", L"", false, true, false}, {WM_JM_PING, WM_JM_SHOW_MAIN_WINDOW}},
    };
    SetForegroundGrant(&RecordGrant);
    PrivateTemp temp;
    CRegistrySettings settings(HKEY_CURRENT_USER, kTestSettingsKey);
    for (const auto& c : cases) {
        FakeFirstInstance first;
        g_grantWatched = &first;
        g_granted.clear();
        g_shownWhenGranted.clear();
        EXPECT_TRUE(HandOffToFirstInstance(c.options, settings)) << c.name;
        const auto received = first.Received();
        EXPECT_EQ(received, c.expected) << c.name;
        // The first instance may come to the front (its process id is the
        // ping's reply), granted before it is asked to show its window.
        const bool shows = std::count(received.begin(), received.end(), WM_JM_SHOW_MAIN_WINDOW) > 0;
        EXPECT_EQ(g_granted, shows ? std::vector<DWORD>{::GetCurrentProcessId()} : std::vector<DWORD>{}) << c.name;
        EXPECT_EQ(g_shownWhenGranted, shows ? std::vector<size_t>{0} : std::vector<size_t>{}) << c.name;
    }
    g_grantWatched = nullptr;
    SetForegroundGrant(nullptr);
}

TEST(SingleInstanceTest, SendToAHungInstanceIsBounded)
{
    FakeFirstInstance hung(true);
    HWND window = FindFirstInstanceWindow();
    ASSERT_NE(window, nullptr);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(SendToFirstInstance(window, WM_JM_PING, 0, 0, nullptr));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8));
}

TEST(SingleInstanceTest, AFirstInstanceStillStartingPastTheHungLimitIsWaitedForWithinTheBound)
{
    // Its window exists, but it has read no message for longer than the 5 s
    // after which Wine calls a thread hung: a start before the message loop
    // that long (under load, or with many torrents). Its loop runs soon after
    // the ping is sent, well inside the ping's bound.
    FakeFirstInstance starting(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(5500));
    std::thread loop([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        starting.Release();
    });
    g_reported.clear();
    const MessageSink previous = SetMessageSink(&RecordReport);
    PrivateTemp temp;
    CRegistrySettings settings(HKEY_CURRENT_USER, kTestSettingsKey);
    EXPECT_TRUE(HandOffToFirstInstance({}, settings));
    SetMessageSink(previous);
    loop.join();
    EXPECT_TRUE(g_reported.empty()) << "reported as not responding";
    EXPECT_EQ(starting.Received(), (std::vector<UINT>{WM_JM_PING, WM_JM_SHOW_MAIN_WINDOW}));
}

TEST(SingleInstanceTest, MutexIsClaimedOnce)
{
    EXPECT_TRUE(ClaimSingleInstance());
    // A second claim in the same session finds it taken, as a second process would.
    HANDLE again = ::CreateMutexW(nullptr, TRUE, kSingleInstanceMutexName);
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    ::CloseHandle(again);
}

} // namespace
