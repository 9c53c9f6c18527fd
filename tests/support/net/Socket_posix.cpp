/*
 * Wraps the POSIX calls for IPv4 TCP sockets and turns their outcomes into a Socket or an
 * IoResult. Listen, Connect and both accept functions answer an empty Socket on failure, with no
 * error code, so the caller has to test the result. A non-blocking exchange alternates
 * WaitReadable or WaitWritable with ReceiveSome or SendSome, where WouldBlock means wait again.
 */
#include "net/Socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace brisvane::test::net {
namespace {

int Fd(const Socket& socket) { return static_cast<int>(socket.Handle()); }

bool MakeNonBlocking(int fd)
{
    // F_SETFL replaces the whole set of status flags, so the present ones are read first and kept.
    const int flags = ::fcntl(fd, F_GETFL, 0);
    return flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

// False means only that the time ran out. poll reports POLLERR and POLLHUP unasked, so a broken
// connection ends the wait too.
bool WaitFor(const Socket& socket, short events, int ms)
{
    pollfd entry{Fd(socket), events, 0};
    const int ready = ::poll(&entry, 1, ms);
    return ready != 0;  // errors are reported by the call that follows
}

// A dotted IPv4 address and port; false for anything else.
bool MakeAddress(const std::string& address, std::uint16_t port, sockaddr_in& where)
{
    where = {};
    where.sin_family = AF_INET;
    where.sin_port = htons(port);
    return ::inet_pton(AF_INET, address.c_str(), &where.sin_addr) == 1;
}

} // namespace

NetSession::NetSession() = default;
NetSession::~NetSession() = default;

void SocketTraits::Close(Handle socket) noexcept
{
    ::close(static_cast<int>(socket));
}

void Socket::CloseWithReset() noexcept
{
    if (!Valid()) return;
    // Lingering for 0 seconds makes close drop unsent data and send a reset instead of the normal
    // FIN. It must be set while the descriptor is still open.
    linger hard{};
    hard.l_onoff = 1;
    hard.l_linger = 0;
    ::setsockopt(static_cast<int>(Handle()), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    Close();
}

Socket Listen(const std::string& address, std::uint16_t port, int backlog, Mode mode)
{
    sockaddr_in where{};
    if (!MakeAddress(address, port, where)) return Socket{};

    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return Socket{};
    // None of the early returns below closes the descriptor itself; they leave that to this
    // object.
    Socket socket(static_cast<std::uintptr_t>(fd));
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    // Set before bind, where it counts: a port with old connections in TIME_WAIT can then be bound
    // again at once.
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&where), sizeof where) != 0) return Socket{};
    if (::listen(fd, backlog) != 0) return Socket{};
    if (mode == Mode::NonBlocking && !MakeNonBlocking(fd)) return Socket{};
    return socket;
}

Socket AcceptPending(const Socket& listener)
{
    for (;;) {
        const int fd = ::accept(Fd(listener), nullptr, nullptr);
        if (fd >= 0) {
            Socket socket(static_cast<std::uintptr_t>(fd));
            ::fcntl(fd, F_SETFD, FD_CLOEXEC);
            if (!MakeNonBlocking(fd)) return Socket{};
            return socket;
        }
        // An interrupted call, or a client that gave up while queued, leads to another try. An
        // empty queue on a non-blocking listener gives EAGAIN, and so the same empty Socket as a
        // failure.
        if (errno != EINTR && errno != ECONNABORTED) return Socket{};
    }
}

Socket Accept(const Socket& listener)
{
    for (;;) {
        const int fd = ::accept4(Fd(listener), nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) return Socket(static_cast<std::uintptr_t>(fd));
        if (errno != EINTR) return Socket{};
    }
}

Socket Connect(const std::string& address, std::uint16_t port)
{
    sockaddr_in where{};
    if (!MakeAddress(address, port, where)) return Socket{};
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return Socket{};
    Socket socket(static_cast<std::uintptr_t>(fd));
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&where), sizeof where) != 0) return Socket{};
    return socket;
}

bool WaitReadable(const Socket& socket, int ms) { return WaitFor(socket, POLLIN, ms); }
bool WaitWritable(const Socket& socket, int ms) { return WaitFor(socket, POLLOUT, ms); }

IoResult ReceiveSome(const Socket& socket, char* buffer, std::size_t size)
{
    for (;;) {
        const ssize_t got = ::recv(Fd(socket), buffer, size, 0);
        if (got > 0) return {IoState::Data, static_cast<std::size_t>(got)};
        // The size must be above 0: recv into an empty buffer also returns 0 and would pass for
        // the peer's end.
        if (got == 0) return {IoState::Closed, 0};
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return {IoState::WouldBlock, 0};
        return {IoState::Failed, 0};
    }
}

IoResult SendSome(const Socket& socket, std::string_view bytes)
{
    for (;;) {
        // Without MSG_NOSIGNAL, writing to a connection the peer has closed would raise SIGPIPE
        // and by default end the process.
        const ssize_t sent = ::send(Fd(socket), bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent >= 0) return {IoState::Data, static_cast<std::size_t>(sent)};
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return {IoState::WouldBlock, 0};
        return {IoState::Failed, 0};
    }
}

} // namespace brisvane::test::net
