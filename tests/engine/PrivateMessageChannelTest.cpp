/*
 * Checks CPrivateMessageChannel, which holds a request in the process while the window gets only a
 * ticket for it in WM_JM_PRIVATE. ChannelWindow plays the receiver: its Proc redeems the ticket
 * with Take(), records the request and answers with its wParam plus one. A posted request is taken
 * once Pump() runs on the thread that made the window, while Send() waits for the answer. The
 * tests also try tickets that name nothing and windows that do not exist.
 */
#include <gtest/gtest.h>

#include <thread>
#include <windows.h>

#include "core/JobManagerMessages.h"
#include "engine/PrivateMessageChannel.h"

namespace {

// A window that takes whatever its tickets name.
struct ChannelWindow {
    ChannelWindow()
    {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = Proc;
        wc.hInstance = ::GetModuleHandleW(nullptr);
        wc.lpszClassName = L"CrvChannelTest";
        ::RegisterClassW(&wc);
        window = ::CreateWindowW(L"CrvChannelTest", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    ~ChannelWindow() { ::DestroyWindow(window); }

    static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
    {
        // Null for messages that arrive while CreateWindowW still runs, before the constructor
        // stores the pointer; those go to DefWindowProcW.
        auto* self = reinterpret_cast<ChannelWindow*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (self && message == WM_JM_PRIVATE) {
            CPrivateMessageChannel::Request request;
            if (!self->channel.Take(wParam, request))
                return 0;
            self->taken.push_back(request);
            self->tickets.push_back(wParam);
            // Adding one keeps an answered request apart from the 0 of an unknown ticket: 41 comes
            // back as 42.
            return static_cast<LRESULT>(request.wParam) + 1;
        }
        return ::DefWindowProcW(hwnd, message, wParam, lParam);
    }
    void Pump()
    {
        MSG msg;
        // PeekMessageW also runs messages sent from other threads, which is how a waiting Send()
        // gets served.
        while (::PeekMessageW(&msg, window, 0, 0, PM_REMOVE))
            ::DispatchMessageW(&msg);
    }

    HWND window = nullptr;
    CPrivateMessageChannel channel;
    std::vector<CPrivateMessageChannel::Request> taken;
    std::vector<WPARAM> tickets; // of the requests taken
};

TEST(PrivateMessageChannelTest, RequestsStayInTheProcessAndAreTakenOnce)
{
    ChannelWindow w;
    ASSERT_TRUE(w.channel.Post(w.window, WM_JM_REMOVE_JOB, 3, 1));
    EXPECT_EQ(w.channel.PendingCount(), 1u);
    w.Pump();
    ASSERT_EQ(w.taken.size(), 1u);
    EXPECT_EQ(w.taken[0].message, static_cast<UINT>(WM_JM_REMOVE_JOB));
    EXPECT_EQ(w.taken[0].wParam, 3u);
    EXPECT_EQ(w.taken[0].lParam, 1);
    EXPECT_EQ(w.channel.PendingCount(), 0u);

    // Replayed or invented tickets name nothing.
    for (WPARAM ticket : {WPARAM{0}, WPARAM{1}, WPARAM{2}, ~WPARAM{0}})
        EXPECT_EQ(::SendMessageW(w.window, WM_JM_PRIVATE, ticket, 0), 0) << ticket;
    EXPECT_EQ(w.taken.size(), 1u);

    // A send from another thread carries its result back.
    LRESULT result = 0;
    std::thread sender([&] { result = w.channel.Send(w.window, WM_JM_ADD_TORRENT_FILE, 41); });
    // Waits about two seconds at most, 200 rounds of 10 ms. Proc runs on this thread, so reading
    // taken here needs no lock.
    for (int i = 0; i < 200 && w.taken.size() < 2; ++i) {
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_SENDMESSAGE);
        w.Pump();
    }
    sender.join();
    EXPECT_EQ(result, 42);
    EXPECT_EQ(w.channel.PendingCount(), 0u);
}

// A process that saw one ticket (or counts from 1) names none of the
// requests still pending: tickets are drawn at random, far apart.
TEST(PrivateMessageChannelTest, PendingTicketsCannotBeGuessedFromOneSeen)
{
    ChannelWindow w;
    ASSERT_TRUE(w.channel.Post(w.window, WM_JM_ADD_TORRENT_FILES, 1));
    w.Pump();
    ASSERT_EQ(w.tickets.size(), 1u);
    const WPARAM seen = w.tickets[0];
    constexpr int kPending = 16;
    for (int i = 0; i < kPending; ++i)
        ASSERT_TRUE(w.channel.Post(w.window, WM_JM_ADD_TORRENT_FILES, 2 + i));
    for (WPARAM step = 1; step <= 256; ++step) {
        for (WPARAM guess : {seen + step, seen - step, step})
            EXPECT_EQ(::SendMessageW(w.window, WM_JM_PRIVATE, guess, 0), 0) << "guessed " << guess;
    }
    EXPECT_EQ(w.taken.size(), 1u);
    w.Pump();
    ASSERT_EQ(w.taken.size(), 1u + kPending);
    for (size_t i = 0; i < w.tickets.size(); ++i) {
        for (size_t j = i + 1; j < w.tickets.size(); ++j) {
            // Compares all 136 pairs of the 17 tickets. The smaller is subtracted from the larger
            // because WPARAM is unsigned; a gap above 0xFFFFFFFF needs a 64-bit WPARAM.
            const WPARAM a = w.tickets[i], b = w.tickets[j];
            EXPECT_GT(a > b ? a - b : b - a, WPARAM{0xFFFFFFFFu}) << a << " and " << b;
        }
    }
}

TEST(PrivateMessageChannelTest, NothingIsKeptWhenTheWindowIsGone)
{
    CPrivateMessageChannel channel;
    // PostMessageW accepts a null window and posts to the calling thread, so its result alone
    // would not give this false.
    EXPECT_FALSE(channel.Post(nullptr, WM_JM_QUIT));
    EXPECT_EQ(channel.Send(reinterpret_cast<HWND>(0x1234), WM_JM_QUIT), 0);
    EXPECT_EQ(channel.PendingCount(), 0u);
}

} // namespace
