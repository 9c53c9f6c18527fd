// The system's sockets over POSIX: every call is non-blocking; the state of a
// connect is looked at with a zero-timeout poll(), and a driver's wait is a
// poll() on the one socket.
#include "net/Sockets.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <utility>

#include "net/PosixSocket.h"
#include "net/ResolveIpv4.h"
#include "net/SocketAddress.h"

namespace brisvane {
namespace {

using SteadyTime = std::chrono::steady_clock;

#ifdef MSG_TRUNC
constexpr int ReceiveFlags = MSG_TRUNC; // the datagram's real length, so that a cut one is known as such
#else
constexpr int ReceiveFlags = 0; // the buffer holds the largest IPv4 datagram anyway
#endif

constexpr std::size_t SmallestSegment = 536; // the least MSS an IPv4 host accepts

bool WouldBlock(int error)
{
    return error == EAGAIN || error == EWOULDBLOCK || error == EINTR;
}

int RemainingMs(SteadyTime::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyTime::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Asks for a receive queue of SearchReceiveBufferBytes. Linux caps SO_RCVBUF
// at net.core.rmem_max (about 208 KiB by default); a privileged process may
// pass it with SO_RCVBUFFORCE, anyone else keeps what was granted.
void EnlargeReceiveBuffer(int fd)
{
    const int wanted = SearchReceiveBufferBytes;
    (void)::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &wanted, sizeof wanted);
#ifdef SO_RCVBUFFORCE
    int granted = 0;
    socklen_t size = sizeof granted;
    // Linux reports twice the size asked for (its bookkeeping included).
    if (::getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &granted, &size) == 0 && granted / 2 < wanted) {
        (void)::setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &wanted, sizeof wanted);
    }
#endif
}

class PosixSearchSocket final : public SearchSocket {
public:
    explicit PosixSearchSocket(SocketFd socket) : socket_(std::move(socket)) {}

    bool SendTo(std::string_view datagram, std::uint32_t address, std::uint16_t port) override
    {
        const sockaddr_in to = Ipv4SocketAddress(address, port);
        const ssize_t sent = ::sendto(socket_.get(), datagram.data(), datagram.size(), SendFlags,
                                      reinterpret_cast<const sockaddr*>(&to), sizeof to);
        return sent == static_cast<ssize_t>(datagram.size());
    }

    DatagramStatus Receive(std::span<char> buffer, std::size_t& size, std::string& sender) override
    {
        sockaddr_in from{};
        socklen_t fromSize = sizeof from;
        const ssize_t got = ::recvfrom(socket_.get(), buffer.data(), buffer.size(), ReceiveFlags,
                                       reinterpret_cast<sockaddr*>(&from), &fromSize);
        if (got < 0) return WouldBlock(errno) ? DatagramStatus::None : DatagramStatus::Dropped;
        if (static_cast<std::size_t>(got) > buffer.size() || from.sin_family != AF_INET) return DatagramStatus::Dropped;
        char text[INET_ADDRSTRLEN] = {};
        if (::inet_ntop(AF_INET, &from.sin_addr, text, sizeof text) == nullptr) return DatagramStatus::Dropped;
        sender.assign(text);
        size = static_cast<std::size_t>(got);
        return DatagramStatus::Got;
    }

private:
    SocketFd socket_;
};

class PosixTcpSocket final : public TcpSocket {
public:
    PosixTcpSocket(SocketFd socket, bool connected) : socket_(std::move(socket)), connected_(connected) {}

    NetStatus Connected() override
    {
        if (connected_) return NetStatus::Ok;
        pollfd entry{socket_.get(), POLLOUT, 0};
        const int ready = ::poll(&entry, 1, 0);
        if (ready == 0 || (ready < 0 && errno == EINTR)) return NetStatus::Pending;
        if (ready < 0) return NetStatus::Failed;
        int error = 0;
        socklen_t errorSize = sizeof error;
        if (::getsockopt(socket_.get(), SOL_SOCKET, SO_ERROR, &error, &errorSize) != 0 || error != 0 ||
            (entry.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
            return NetStatus::Failed;
        }
        connected_ = true;
        return NetStatus::Ok;
    }

    NetResult Send(std::string_view bytes) override
    {
        // Nagle's rule only holds back a segment that follows an unacknowledged
        // one; a request that fits the smallest segment (536 bytes) goes out at
        // once without TCP_NODELAY, so the option is set only for longer ones.
        if (bytes.size() > SmallestSegment && !noDelay_) {
            const int one = 1;
            ::setsockopt(socket_.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            noDelay_ = true;
        }
        const ssize_t sent = ::send(socket_.get(), bytes.data(), bytes.size(), SendFlags);
        if (sent >= 0) return {NetStatus::Ok, static_cast<std::size_t>(sent)};
        return {WouldBlock(errno) ? NetStatus::Pending : NetStatus::Failed, 0};
    }

    NetResult Receive(std::span<char> buffer) override
    {
        const ssize_t got = ::recv(socket_.get(), buffer.data(), buffer.size(), 0);
        if (got > 0) return {NetStatus::Ok, static_cast<std::size_t>(got)};
        if (got == 0) return {NetStatus::Closed, 0};
        return {WouldBlock(errno) ? NetStatus::Pending : NetStatus::Failed, 0};
    }

    // An error or hang-up reported with the readiness is left to the call that
    // follows (Connected, Send or Receive), which reports it.
    NetStatus Wait(Readiness readiness, std::uint32_t waitMs) override
    {
        const SteadyTime::time_point deadline = SteadyTime::now() + std::chrono::milliseconds(waitMs);
        const short events = readiness == Readiness::Readable ? POLLIN : POLLOUT;
        for (;;) {
            pollfd entry{socket_.get(), events, 0};
            const int ready = ::poll(&entry, 1, RemainingMs(deadline));
            if (ready > 0) return NetStatus::Ok;
            if (ready == 0) return NetStatus::TimedOut;
            if (errno != EINTR) return NetStatus::Ok;
        }
    }

private:
    SocketFd socket_;
    bool connected_;
    bool noDelay_ = false;
};

class PosixNetwork final : public Network {
public:
    explicit PosixNetwork(NameLookup lookup) : lookup_(std::move(lookup)) {}

    std::unique_ptr<SearchSocket> OpenSearchSocket(std::string_view interfaceAddress) override
    {
        sockaddr_in local{};
        if (!ToSocketAddress(interfaceAddress, 0, local)) return nullptr;
        SocketFd socket = NewNonBlockingSocket(SOCK_DGRAM);
        if (!socket.valid()) return nullptr;
        const int fd = socket.get();
        const int ttl = 2;
        const int loop = 1;
        const int broadcast = 1; // the B-SEARCH goes to the interface's directed broadcast address
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
            ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &broadcast, sizeof broadcast) != 0 ||
            ::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &local.sin_addr, sizeof local.sin_addr) != 0 ||
            ::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl) != 0 ||
            ::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_LOOP, &loop, sizeof loop) != 0) {
            return nullptr;
        }
        EnlargeReceiveBuffer(fd);
        return std::make_unique<PosixSearchSocket>(std::move(socket));
    }

    std::unique_ptr<TcpSocket> StartConnect(std::string_view host, std::uint16_t port, std::uint32_t connectMs) override
    {
        sockaddr_in remote = Ipv4SocketAddress(0, port);
        if (!ResolveIpv4(host, remote.sin_addr, connectMs, lookup_)) return nullptr;
        SocketFd socket = NewNonBlockingSocket(SOCK_STREAM);
        if (!socket.valid()) return nullptr;
        if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&remote), sizeof remote) == 0) {
            return std::make_unique<PosixTcpSocket>(std::move(socket), true);
        }
        if (errno != EINPROGRESS && errno != EINTR) return nullptr;
        return std::make_unique<PosixTcpSocket>(std::move(socket), false);
    }

private:
    NameLookup lookup_;
};

} // namespace

std::unique_ptr<Network> MakeSystemNetwork(NameLookup lookup)
{
    return std::make_unique<PosixNetwork>(std::move(lookup));
}

} // namespace brisvane
