// The socket transport over POSIX sockets, with poll() watching every limit.
#include "net/SocketConnector.h"

#include "net/PosixSocket.h"
#include "net/ResolveIpv4.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <utility>

namespace brisvane {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t SmallestSegment = 536; // the least MSS an IPv4 host accepts

int RemainingMs(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

enum class Wait { Ready, Trouble, TimedOut };

// Waits until the socket is ready for `events` or the deadline passes. Trouble
// means an error or hang-up was reported with the readiness.
Wait WaitUntil(int fd, short events, Clock::time_point deadline)
{
    for (;;) {
        pollfd entry{fd, events, 0};
        const int ready = ::poll(&entry, 1, RemainingMs(deadline));
        if (ready > 0) return (entry.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0 ? Wait::Trouble : Wait::Ready;
        if (ready == 0) return Wait::TimedOut;
        if (errno != EINTR) return Wait::Trouble;
    }
}

// False on time-out; an error or hang-up is reported by the call that follows.
bool WaitFor(int fd, short events, Clock::time_point deadline)
{
    return WaitUntil(fd, events, deadline) != Wait::TimedOut;
}

Clock::time_point DeadlineAfter(std::uint32_t ms)
{
    return Clock::now() + std::chrono::milliseconds(ms);
}

class PosixConnection final : public Connection {
public:
    explicit PosixConnection(SocketFd socket) : socket_(std::move(socket)) {}

    NetStatus Send(std::string_view bytes, std::uint32_t waitMs) override
    {
        // Nagle's rule only holds back a segment that follows an unacknowledged
        // one; a request that fits the smallest segment (536 bytes) goes out at
        // once without TCP_NODELAY, so the option is set only for longer ones.
        if (bytes.size() > SmallestSegment) {
            const int one = 1;
            ::setsockopt(socket_.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        }
        while (!bytes.empty()) {
            const ssize_t sent = ::send(socket_.get(), bytes.data(), bytes.size(), SendFlags);
            if (sent > 0) {
                bytes.remove_prefix(static_cast<std::size_t>(sent));
            } else if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                if (!WaitFor(socket_.get(), POLLOUT, DeadlineAfter(waitMs))) return NetStatus::TimedOut;
            } else if (sent < 0 && errno == EINTR) {
                continue;
            } else {
                return NetStatus::Failed;
            }
        }
        return NetStatus::Ok;
    }

    NetResult Receive(std::span<char> buffer, std::uint32_t waitMs) override
    {
        const Clock::time_point deadline = DeadlineAfter(waitMs);
        // Wait first: the answer is hardly ever there yet when it is asked for,
        // and a recv that finds nothing is a wasted call on every request.
        for (;;) {
            if (!WaitFor(socket_.get(), POLLIN, deadline)) return {NetStatus::TimedOut, 0};
            const ssize_t got = ::recv(socket_.get(), buffer.data(), buffer.size(), 0);
            if (got > 0) return {NetStatus::Ok, static_cast<std::size_t>(got)};
            if (got == 0) return {NetStatus::Closed, 0};
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
            return {NetStatus::Failed, 0};
        }
    }

private:
    SocketFd socket_;
};

class PosixConnector final : public Connector {
public:
    explicit PosixConnector(NameLookup lookup) : lookup_(std::move(lookup)) {}

    std::unique_ptr<Connection> Connect(std::string_view host, std::uint16_t port, std::uint32_t connectMs) override
    {
        // One limit from here on: a name's lookup, then the connect.
        const Clock::time_point deadline = DeadlineAfter(connectMs);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        if (!ResolveIpv4(host, address.sin_addr, connectMs, lookup_)) return nullptr;

        SocketFd socket = NewNonBlockingSocket(SOCK_STREAM);
        if (!socket.valid()) return nullptr;

        if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            if (errno != EINPROGRESS && errno != EINTR) return nullptr;
            // A failed connect reports itself with the readiness (POLLERR or
            // POLLHUP), so no SO_ERROR query is needed when it went well.
            if (WaitUntil(socket.get(), POLLOUT, deadline) != Wait::Ready) return nullptr;
        }
        return std::make_unique<PosixConnection>(std::move(socket));
    }

private:
    NameLookup lookup_;
};

} // namespace

std::unique_ptr<Connector> MakeSocketConnector()
{
    return MakeSocketConnector(SystemNameLookup());
}

std::unique_ptr<Connector> MakeSocketConnector(NameLookup lookup)
{
    return std::make_unique<PosixConnector>(std::move(lookup));
}

} // namespace brisvane
