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

TEST(SingleInstanceTest, NoFirstInstanceWindowMeansSilentExit)
{
    CommandLineOptions options;
    EXPECT_EQ(FindFirstInstanceWindow(), nullptr);
    EXPECT_EQ(HandOffToFirstInstance(options), 0);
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
        EXPECT_EQ(HandOffToFirstInstance(c.options), 0) << c.name;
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
