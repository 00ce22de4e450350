#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "core/CommandLineOptions.h"
#include "core/SingleInstance.h"
#include "core/JobManagerMessages.h"

namespace {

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
        m_release = true;
        ::PostMessageW(m_window, WM_CLOSE, 0, 0);
        m_thread.join();
    }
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
// leaving it abandoned, as a process' end does).
class FakeEndingInstance {
public:
    FakeEndingInstance(bool withWindow, bool releases) : m_withWindow(withWindow), m_releases(releases)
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
        while (!m_go) {
            MSG msg;
            while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
                ::DispatchMessageW(&msg);
            ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        }
        if (window) {
            ::DestroyWindow(window);
            ::UnregisterClassW(kJobManagerWindowClass, wc.hInstance);
        }
        if (m_releases)
            ::ReleaseMutex(mutex);
        ::CloseHandle(mutex);
    }

    bool m_withWindow;
    bool m_releases;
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
    CommandLineOptions options;
    EXPECT_EQ(FindFirstInstanceWindow(), nullptr);
    EXPECT_FALSE(HandOffToFirstInstance(options, 2000));
    EXPECT_TRUE(MutexIsOwnedHere());
    ReleaseSingleInstance();
}

// The second instance waits for an ending first instance and then runs as
// the first with the mutex; one that does not go within the bound leaves the
// second to exit as before.
TEST(SingleInstanceTest, EndingFirstInstanceTable)
{
    const struct {
        const char* name;
        bool withWindow;
        bool releases;
        bool goes;
        bool handedOff;
    } cases[] = {
        {"ending, answers its ping, abandons the mutex", true, false, true, false},
        {"ending, answers its ping, releases the mutex", true, true, true, false},
        {"window gone already, mutex still held", false, false, true, false},
        {"ending and never going within the bound", true, false, false, true},
    };
    for (const auto& c : cases) {
        FakeEndingInstance first(c.withWindow, c.releases);
        std::thread going;
        if (c.goes) {
            going = std::thread([&first, withWindow = c.withWindow] {
                // Gone only after the second start has heard it is ending.
                for (int i = 0; i < 1000 && withWindow && first.Pings() == 0; ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                first.Go();
            });
        }
        const bool handedOff = HandOffToFirstInstance(CommandLineOptions{}, c.goes ? 60000 : 1500);
        if (going.joinable())
            going.join();
        EXPECT_EQ(handedOff, c.handedOff) << c.name;
        EXPECT_EQ(MutexIsOwnedHere(), !c.handedOff) << c.name;
        if (c.withWindow) {
            EXPECT_GE(first.Pings(), 1) << c.name;
        }
        ReleaseSingleInstance();
    }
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
    for (const auto& c : cases) {
        FakeFirstInstance first;
        EXPECT_TRUE(HandOffToFirstInstance(c.options)) << c.name;
        EXPECT_EQ(first.Received(), c.expected) << c.name;
    }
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

TEST(SingleInstanceTest, MutexIsClaimedOnce)
{
    EXPECT_TRUE(ClaimSingleInstance());
    // A second claim in the same session finds it taken, as a second process would.
    HANDLE again = ::CreateMutexW(nullptr, TRUE, kSingleInstanceMutexName);
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    ::CloseHandle(again);
}

} // namespace
