// The patched io_context runs the handlers its own running thread posts from
// a private queue: they must keep the order and the exactly-once of posts
// through the completion port, survive a stop and a throwing handler, and
// never keep the port's completions (timers, sockets) waiting for good.
// Socket reads and writes that complete at once skip the port and go through
// the same queue: each with its own result, once, after its initiating call.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <thread>
#include <vector>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>

namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using error_code = boost::system::error_code;

TEST(IoContextPostTest, PostsFromTheRunningThreadRunOnceInTheirOrder)
{
    asio::io_context io;
    std::vector<int> order;
    asio::post(io, [&] {
        for (int i = 0; i < 100; ++i)
            asio::post(io, [&, i] {
                order.push_back(i);
                if (i % 10 == 0)
                    asio::post(io, [&, i] { order.push_back(1000 + i); }); // after every first post
            });
    });
    EXPECT_EQ(io.run(), 111u);
    ASSERT_EQ(order.size(), 110u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(order[i], i) << i;
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(order[100 + i], 1000 + 10 * i) << i;
}

// A stop, a handler's exception and run_one: every posted handler runs once,
// those not run yet at the next run, as with the port.
TEST(IoContextPostTest, HandlersPostedBeforeAStopAThrowOrTheEndOfRunOneRunLater)
{
    const struct {
        const char* name;
        std::function<void(asio::io_context&)> end; // ends the first run after its posts
    } cases[] = {
        {"stop", [](asio::io_context& io) { io.stop(); }},
        {"throw", [](asio::io_context&) { throw std::runtime_error("handler"); }},
        {"run_one", [](asio::io_context&) {}},
    };
    for (const auto& c : cases) {
        asio::io_context io;
        int ran = 0;
        asio::post(io, [&] {
            for (int i = 0; i < 5; ++i)
                asio::post(io, [&] { ++ran; });
            c.end(io);
        });
        if (std::string(c.name) == "run_one") {
            EXPECT_EQ(io.run_one(), 1u) << c.name;
        } else {
            try {
                io.run();
            } catch (const std::runtime_error&) {
            }
        }
        EXPECT_LE(ran, 5) << c.name;
        io.restart();
        io.run_for(std::chrono::seconds(30)); // bounded: a lost handler would keep its work counted
        EXPECT_EQ(ran, 5) << c.name;
    }
}

TEST(IoContextPostTest, HandlersPostedFromOtherThreadsAndTwoRunningThreadsAllRunOnce)
{
    asio::io_context io;
    std::atomic<int> ran{0};
    auto work = asio::make_work_guard(io);
    std::thread poster([&] {
        for (int i = 0; i < 1000; ++i)
            asio::post(io, [&] {
                ++ran;
                asio::post(io, [&] { ++ran; });
            });
    });
    std::thread a([&] { io.run(); });
    std::thread b([&] { io.run(); });
    poster.join();
    work.reset();
    a.join();
    b.join();
    EXPECT_EQ(ran, 2000);
}

// A handler that posts itself again and again: the timer and a socket read
// still complete (bounded: the chain gives up after a million rounds).
TEST(IoContextPostTest, AnEndlessChainOfPostsLeavesTimersAndSocketsTheirTurn)
{
    asio::io_context io;
    tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::address_v4::loopback(), 0));
    tcp::socket server(io), client(io);
    client.connect(acceptor.local_endpoint()); // completes from the listen backlog
    acceptor.accept(server);
    asio::write(server, asio::buffer("x", 1));

    bool timerFired = false, readDone = false;
    int rounds = 0;
    std::function<void()> chain = [&] {
        if (!(timerFired && readDone) && ++rounds < 1000000)
            asio::post(io, chain);
    };
    asio::post(io, chain);
    asio::steady_timer timer(io, std::chrono::milliseconds(1));
    timer.async_wait([&](error_code) { timerFired = true; });
    char byte = 0;
    client.async_read_some(asio::buffer(&byte, 1), [&](error_code ec, size_t n) { readDone = !ec && n == 1; });
    io.run();
    EXPECT_TRUE(timerFired);
    EXPECT_TRUE(readDone);
    EXPECT_LT(rounds, 1000000);
}

// A connected loopback pair, the client's end and the server's.
struct LoopbackPair
{
    explicit LoopbackPair(asio::io_context& io) : server(io), client(io)
    {
        tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::address_v4::loopback(), 0));
        client.connect(acceptor.local_endpoint()); // completes from the listen backlog
        acceptor.accept(server);
    }
    tcp::socket server, client;
};

// Reads and writes that complete at the call (the bytes already there, the
// peer's end already closed) and one that waits: each handler runs once,
// after the call returned, with the operation's own byte count and error.
TEST(IoContextPostTest, SocketOperationsCompletedAtTheCallGetTheirOwnResults)
{
    enum class Before { Bytes, BytesThenClose, Close, Nothing };
    const struct {
        const char* name;
        Before before;     // what the server's end did before the read
        bool write;        // the client writes instead of reading
        size_t bytes;      // the expected count
        error_code error;  // and error
    } cases[] = {
        {"bytes waiting", Before::Bytes, false, 3000, {}},
        {"bytes then the end", Before::BytesThenClose, false, 3000, {}},
        {"the end", Before::Close, false, 0, asio::error::eof},
        {"a read that waits", Before::Nothing, false, 3000, {}},
        {"a write", Before::Nothing, true, 3000, {}},
    };
    for (const auto& c : cases) {
        asio::io_context io;
        LoopbackPair pair(io);
        std::vector<char> out(3000, 'x');
        if (c.before == Before::Bytes || c.before == Before::BytesThenClose)
            asio::write(pair.server, asio::buffer(out));
        if (c.before == Before::BytesThenClose || c.before == Before::Close)
            pair.server.shutdown(tcp::socket::shutdown_send);
        std::this_thread::sleep_for(std::chrono::milliseconds(50)); // the bytes and the end reach the client
        std::vector<char> in(100000);
        int calls = 0;
        bool started = false, afterTheCall = false;
        error_code error;
        size_t bytes = 0;
        auto handler = [&](error_code ec, size_t n) {
            ++calls;
            afterTheCall = started;
            error = ec;
            bytes = n;
        };
        asio::post(io, [&] {
            if (c.write)
                pair.client.async_write_some(asio::buffer(out), handler);
            else
                pair.client.async_read_some(asio::buffer(in), handler);
            started = true;
            if (c.before == Before::Nothing && !c.write)
                asio::write(pair.server, asio::buffer(out));
        });
        io.run_for(std::chrono::seconds(30)); // bounded: a lost completion keeps its work counted
        EXPECT_EQ(calls, 1) << c.name;
        EXPECT_TRUE(afterTheCall) << c.name;
        EXPECT_EQ(error, c.error) << c.name << ": " << error.message();
        EXPECT_EQ(bytes, c.bytes) << c.name;
        if (!c.write) {
            EXPECT_EQ(std::string(in.data(), bytes), std::string(bytes, 'x')) << c.name;
        }
    }
}

// A read completed at the call by a handler that then stops the loop: when
// its handler did not run before the stop, it runs at the next run, here on
// another thread, with its result unchanged.
TEST(IoContextPostTest, AReadCompletedAtTheCallBeforeAStopKeepsItsResult)
{
    asio::io_context io;
    LoopbackPair pair(io);
    asio::write(pair.server, asio::buffer("abcde", 5));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    char in[16] = {};
    int calls = 0;
    error_code error;
    size_t bytes = 0;
    asio::post(io, [&] {
        pair.client.async_read_some(asio::buffer(in), [&](error_code ec, size_t n) {
            ++calls;
            error = ec;
            bytes = n;
        });
        io.stop();
    });
    io.run();
    EXPECT_LE(calls, 1);
    io.restart();
    std::thread other([&] { io.run_for(std::chrono::seconds(30)); });
    other.join();
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(error) << error.message();
    EXPECT_EQ(bytes, 5u);
    EXPECT_EQ(std::string(in, bytes), "abcde");
}

// 16 MiB through a loopback connection whose handlers each post the next
// operation: every byte arrives, in order.
TEST(IoContextPostTest, ALoopbackStreamDrivenByPostsArrivesWhole)
{
    asio::io_context io;
    tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::address_v4::loopback(), 0));
    tcp::socket server(io), client(io);
    acceptor.async_accept(server, [](error_code ec) { ASSERT_FALSE(ec) << ec.message(); });
    client.connect(acceptor.local_endpoint());
    io.run();
    io.restart();

    constexpr size_t kTotal = 16u << 20;
    std::vector<unsigned char> out(1 << 16), in(1 << 16);
    size_t sent = 0, received = 0, wrong = 0;
    std::function<void()> send = [&] {
        if (sent == kTotal) {
            client.shutdown(tcp::socket::shutdown_send);
            return;
        }
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = static_cast<unsigned char>((sent + i) * 7);
        asio::async_write(client, asio::buffer(out), [&](error_code ec, size_t n) {
            sent += n;
            if (!ec)
                asio::post(io, send);
        });
    };
    std::function<void()> receive = [&] {
        server.async_read_some(asio::buffer(in), [&](error_code ec, size_t n) {
            for (size_t i = 0; i < n; ++i)
                wrong += in[i] != static_cast<unsigned char>((received + i) * 7);
            received += n;
            if (!ec)
                asio::post(io, receive);
        });
    };
    send();
    receive();
    io.run();
    EXPECT_EQ(received, kTotal);
    EXPECT_EQ(wrong, 0u);
}

} // namespace
