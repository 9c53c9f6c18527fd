// What the POSIX socket files share (the command transport and the find
// session's sockets): the owned descriptor, the send flags and a socket born
// non-blocking and close-on-exec. Only the _posix.cpp files include it.
#pragma once

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "base/UniqueHandle.h"

namespace brisvane {

#ifdef MSG_NOSIGNAL
inline constexpr int SendFlags = MSG_NOSIGNAL; // a peer gone away is an error, not a signal
#else
inline constexpr int SendFlags = 0;
#endif

struct SocketFdTraits {
    using Handle = int;
    static constexpr int Invalid() noexcept { return -1; }
    static void Close(int socket) noexcept { ::close(socket); }
};
using SocketFd = UniqueHandle<SocketFdTraits>;

// An IPv4 socket of `type` (SOCK_STREAM, SOCK_DGRAM). Where the system can, it
// is born non-blocking and close-on-exec: one call instead of four.
inline SocketFd NewNonBlockingSocket(int type)
{
#if defined(SOCK_NONBLOCK) && defined(SOCK_CLOEXEC)
    return SocketFd(::socket(AF_INET, type | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
#else
    SocketFd socket(::socket(AF_INET, type, 0));
    if (!socket.valid()) return socket;
    ::fcntl(socket.get(), F_SETFD, FD_CLOEXEC);
    const int flags = ::fcntl(socket.get(), F_GETFL, 0);
    if (flags < 0 || ::fcntl(socket.get(), F_SETFL, flags | O_NONBLOCK) < 0) return SocketFd();
    return socket;
#endif
}

} // namespace brisvane
