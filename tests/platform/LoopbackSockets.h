#pragma once
// Loopback sockets for tests: a port nothing listens on, a listener on a port
// the system chooses, and whether a port takes a connection. 127.0.0.1 only.
// Any thread; each call starts Winsock for itself (counted, so a caller's own
// start-up stays in force).
#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstdint>

// 127.0.0.1 at `port` (0: the system's choice).
inline sockaddr_in LoopbackAddress(uint16_t port = 0)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

// Winsock started for one scope.
class WinsockScope {
public:
    WinsockScope()
    {
        WSADATA data;
        m_started = ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }
    ~WinsockScope()
    {
        if (m_started)
            ::WSACleanup();
    }
    WinsockScope(const WinsockScope&) = delete;
    WinsockScope& operator=(const WinsockScope&) = delete;

private:
    bool m_started = false;
};

// A listening socket on a port the system chooses, in `port`; INVALID_SOCKET
// on failure. The caller closes it and keeps Winsock started meanwhile.
inline SOCKET ListenOnLoopback(int backlog, uint16_t& port)
{
    SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address = LoopbackAddress();
    int length = sizeof(address);
    if (s == INVALID_SOCKET || ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(s, backlog) != 0 || ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (s != INVALID_SOCKET)
            ::closesocket(s);
        return INVALID_SOCKET;
    }
    port = ntohs(address.sin_port);
    return s;
}

// A loopback port nobody listens on right now (bound once, then released):
// a connection to it is refused.
inline uint16_t FreeLoopbackPort()
{
    WinsockScope winsock;
    SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address = LoopbackAddress();
    int length = sizeof(address);
    ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
    ::closesocket(s);
    return ntohs(address.sin_port);
}

// Whether `s` has something to read (a connection to accept) within `ms`.
inline bool Readable(SOCKET s, int ms)
{
    fd_set set;
    FD_ZERO(&set);
    FD_SET(s, &set);
    timeval timeout{0, ms * 1000};
    return ::select(0, &set, nullptr, nullptr, &timeout) == 1;
}

// Whether something on 127.0.0.1 accepts a connection at `port`.
inline bool ConnectsToLoopback(uint16_t port)
{
    WinsockScope winsock;
    SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    const sockaddr_in address = LoopbackAddress(port);
    const bool connected = ::connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    ::closesocket(s);
    return connected;
}
