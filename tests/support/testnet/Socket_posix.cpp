/*
 * Carries out the socket layer with POSIX calls, turning return values and errno into an invalid
 * Socket or an IoState. Accepting, receiving and sending start again when a signal interrupts
 * them. The wait functions only say that a call is worth trying; the call that follows finds the
 * real outcome.
 */
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "support/testnet/Native.h"

namespace brisvane::test::net {
namespace {

// Only a time-out gives false. A signal can end the wait early with true, so callers must still
// expect WouldBlock. A negative ms waits without limit.
bool WaitFor(const Socket& socket, short events, int ms)
{
    pollfd entry{Native(socket), events, 0};
    const int ready = ::poll(&entry, 1, ms);
    return ready != 0; // errors are reported by the call that follows
}

} // namespace

NetSession::NetSession() = default;
NetSession::~NetSession() = default;

void SocketTraits::Close(Handle socket) noexcept
{
    ::close(static_cast<int>(socket));
}

Socket OpenTcp()
{
    // Setting close-on-exec in the same call leaves no moment in which another thread's fork and
    // exec could inherit the descriptor.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    return fd < 0 ? Socket{} : Socket(static_cast<std::uintptr_t>(fd));
}

bool MakeNonBlocking(const Socket& socket)
{
    // The current flags are read first, because F_SETFL replaces them all.
    const int flags = ::fcntl(Native(socket), F_GETFL, 0);
    return flags >= 0 && ::fcntl(Native(socket), F_SETFL, flags | O_NONBLOCK) == 0;
}

Socket AcceptPending(const Socket& listener)
{
    for (;;) {
        const int fd = ::accept(Native(listener), nullptr, nullptr);
        if (fd >= 0) {
            // Owned from here on, so that the failure return below does not leave the descriptor
            // without an owner.
            Socket socket(static_cast<std::uintptr_t>(fd));
            ::fcntl(fd, F_SETFD, FD_CLOEXEC);
            // On Linux an accepted socket does not take over the listener's O_NONBLOCK, so it is
            // set here.
            if (!MakeNonBlocking(socket)) return Socket{};
            return socket;
        }
        // A client that gave up while queued (ECONNABORTED) is skipped and the next one tried. An
        // empty queue gives EAGAIN, which ends the loop with an invalid socket.
        if (errno != EINTR && errno != ECONNABORTED) return Socket{};
    }
}

Socket Accept(const Socket& listener)
{
    for (;;) {
        const int fd = ::accept4(Native(listener), nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) return Socket(static_cast<std::uintptr_t>(fd));
        if (errno != EINTR) return Socket{};
    }
}

bool WaitReadable(const Socket& socket, int ms)
{
    return WaitFor(socket, POLLIN, ms);
}
bool WaitWritable(const Socket& socket, int ms)
{
    return WaitFor(socket, POLLOUT, ms);
}

// The size must be above 0: recv returns 0 for an empty buffer too, which would read as Closed.
IoResult ReceiveSome(const Socket& socket, char* buffer, std::size_t size)
{
    for (;;) {
        const ssize_t got = ::recv(Native(socket), buffer, size, 0);
        if (got > 0) return {IoState::Data, static_cast<std::size_t>(got)};
        if (got == 0) return {IoState::Closed, 0};
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return {IoState::WouldBlock, 0};
        return {IoState::Failed, 0};
    }
}

IoResult SendSome(const Socket& socket, std::string_view bytes)
{
    for (;;) {
        // May take fewer bytes than offered: if 4 of 10 go out, Size is 4 and SendAll goes on with
        // the other 6. MSG_NOSIGNAL turns a write to a broken connection into Failed instead of a
        // SIGPIPE that ends the process.
        const ssize_t sent = ::send(Native(socket), bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent >= 0) return {IoState::Data, static_cast<std::size_t>(sent)};
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return {IoState::WouldBlock, 0};
        return {IoState::Failed, 0};
    }
}

} // namespace brisvane::test::net
