// What the WinSock files share (the command transport and the find session's
// sockets): WinSock held open for an owner's lifetime, the owned socket, its
// blocking mode and lengths WinSock can take. Only the _win.cpp files include it.
#pragma once

#include <winsock2.h>

#include <climits>
#include <cstddef>

#include "base/UniqueHandle.h"

namespace brisvane {

// WinSock started on construction and cleaned up on destruction, when the
// start succeeded; an owner that holds one may open sockets while Started().
class WinSockSession {
public:
    WinSockSession() noexcept
    {
        WSADATA data{};
        started_ = ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }
    ~WinSockSession()
    {
        if (started_) ::WSACleanup();
    }
    WinSockSession(const WinSockSession&) = delete;
    WinSockSession& operator=(const WinSockSession&) = delete;

    [[nodiscard]] bool Started() const noexcept { return started_; }

private:
    bool started_ = false;
};

struct SocketHandleTraits {
    using Handle = SOCKET;
    static constexpr SOCKET Invalid() noexcept { return INVALID_SOCKET; }
    static void Close(SOCKET socket) noexcept { ::closesocket(socket); }
};
using SocketHandle = UniqueHandle<SocketHandleTraits>;

inline bool SetNonBlocking(SOCKET socket, bool nonBlocking)
{
    u_long value = nonBlocking ? 1 : 0;
    return ::ioctlsocket(socket, FIONBIO, &value) == 0;
}

// WinSock takes lengths as int: a longer buffer is used up to INT_MAX bytes.
inline int ClampedLength(std::size_t size)
{
    return size > INT_MAX ? INT_MAX : static_cast<int>(size);
}

} // namespace brisvane
