/*
 * Serves canned replies from a thread that lives from the constructor to the destructor. A test
 * registers replies by path, hands out the URL and later reads the counters, all while the server
 * runs. The thread polls the listener, reads one request, picks the reply and sends it before it
 * accepts the next connection.
 */
#pragma once
// A tiny HTTP server on 127.0.0.1 for download tests: one connection at a
// time, GET only. A path serves its body at once, trickles it in small
// pieces or redirects (a path without a query also answers it with any
// query); any other path is 404. Replies are never cached. Every wait is
// bounded and the destructor stops the server within a moment.
#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "LoopbackSockets.h"

class LoopbackHttpServer {
public:
    struct Reply {
        std::string body;
        bool trickle = false; // 256 bytes every 20 ms, for at most about 20 seconds
        std::string location;  // not empty: a 302 redirect there
    };

    LoopbackHttpServer()
    {
        WSADATA data;
        ::WSAStartup(MAKEWORD(2, 2), &data);
        m_listener = ListenOnLoopback(4, m_port);
        // Without a listener no thread starts and the port stays 0.
        if (m_listener == INVALID_SOCKET)
            return;
        m_thread = std::thread([this] { Run(); });
    }
    ~LoopbackHttpServer()
    {
        // The order matters: the thread polls m_listener until it sees the flag, so the socket may
        // be closed only after the join.
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_listener != INVALID_SOCKET)
            ::closesocket(m_listener);
        ::WSACleanup();
    }
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    uint16_t Port() const { return m_port; }
    void Serve(const std::string& path, Reply reply)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_replies[path] = std::move(reply);
    }
    std::wstring Url(const std::string& path) const
    {
        // Widens character by character, which is right for ASCII paths only.
        return L"http://127.0.0.1:" + std::to_wstring(m_port) + std::wstring(path.begin(), path.end());
    }
    // GET requests seen for a path.
    int Requests(const std::string& path)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // The key is the path as requested, query included, so "/a?x=1" does not count for "/a".
        // Asking for an unseen path adds an entry with 0.
        return m_requests[path];
    }
    // Bytes of trickled bodies sent so far.
    size_t TrickledBytes() const { return m_trickled.load(); }

private:
    static bool SendAll(SOCKET s, const char* data, size_t size)
    {
        while (size > 0) {
            // send may take only part: of 1000 bytes it might accept 600, and the next round
            // offers the other 400.
            const int sent = ::send(s, data, static_cast<int>(size), 0);
            if (sent <= 0)
                return false;
            data += sent;
            size -= static_cast<size_t>(sent);
        }
        return true;
    }

    void Run()
    {
        while (!m_stop) {
            // A short wait instead of a blocking accept, so that m_stop is noticed within about 50
            // ms when no client comes.
            if (!Readable(m_listener, 50))
                continue;
            SOCKET client = ::accept(m_listener, nullptr, nullptr);
            if (client == INVALID_SOCKET)
                continue;
            Answer(client);
            ::shutdown(client, SD_SEND);
            ::closesocket(client);
        }
    }

    void Answer(SOCKET client)
    {
        std::string request;
        // Reads until the blank line that ends the headers. A silent client is dropped after 100
        // waits of 50 ms, about 5 seconds, and the size limit bounds one that keeps sending.
        for (int i = 0; i < 100 && !m_stop && request.find("\r\n\r\n") == std::string::npos && request.size() < 8192;
             ++i) {
            if (!Readable(client, 50))
                continue;
            char buffer[1024];
            const int got = ::recv(client, buffer, sizeof(buffer), 0);
            if (got <= 0)
                return;
            request.append(buffer, static_cast<size_t>(got));
        }
        if (request.compare(0, 4, "GET ") != 0)
            return;
        // For "GET /a.torrent HTTP/1.1" the second space is at 14, so 10 characters are taken from
        // position 4.
        const std::string path = request.substr(4, request.find(' ', 4) - 4);
        Reply reply;
        bool found = false;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            // Counted before the lookup, so requests answered with 404 count too.
            ++m_requests[path];
            auto it = m_replies.find(path);
            if (it == m_replies.end()) // a path served without a query takes any query (a tracker's announce)
                it = m_replies.find(path.substr(0, path.find('?')));
            if (it != m_replies.end()) {
                // Copied so that the lock is not held while sending; a slow trickle would
                // otherwise block Serve and Requests.
                reply = it->second;
                found = true;
            }
        }
        // no-store makes repeated downloads reach the server and its counters; close fits the
        // single request read per connection.
        const std::string common = "Cache-Control: no-store\r\nConnection: close\r\n";
        if (!found) {
            const std::string body = "not here";
            const std::string head = "HTTP/1.1 404 Not Found\r\nContent-Type: text/plain\r\nContent-Length: " +
                                     std::to_string(body.size()) + "\r\n" + common + "\r\n";
            // The joined temporary lives until the call returns, so data() stays valid.
            SendAll(client, (head + body).data(), head.size() + body.size());
            return;
        }
        if (!reply.location.empty()) {
            const std::string head = "HTTP/1.1 302 Found\r\nLocation: " + reply.location +
                                     "\r\nContent-Length: 0\r\n" + common + "\r\n";
            SendAll(client, head.data(), head.size());
            return;
        }
        const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/x-bittorrent\r\nContent-Length: " +
                                 std::to_string(reply.body.size()) + "\r\n" + common + "\r\n";
        if (!SendAll(client, head.data(), head.size()))
            return;
        if (!reply.trickle) {
            SendAll(client, reply.body.data(), reply.body.size());
            return;
        }
        // A body of 600 bytes goes out as 256, 256 and 88. The header already promised the full
        // length, so a client sees a short body if the server stops midway.
        for (size_t at = 0; at < reply.body.size() && !m_stop; at += 256) {
            const size_t piece = std::min<size_t>(256, reply.body.size() - at);
            if (!SendAll(client, reply.body.data() + at, piece))
                return;
            m_trickled += piece;
            ::Sleep(20);
        }
    }

    SOCKET m_listener = INVALID_SOCKET;
    uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<size_t> m_trickled{0};
    // Guards m_replies and m_requests, which the test's thread and the server thread share.
    std::mutex m_lock;
    std::map<std::string, Reply> m_replies;
    std::map<std::string, int> m_requests;
    std::thread m_thread;
};
