// The system's sockets over WinSock: every call is non-blocking. A connect is
// followed on an event, and a driver's wait for answer data is a blocking
// peek bounded by SO_RCVTIMEO; a full send buffer is awaited in select().
#include "net/Sockets.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <utility>

#include "base/UniqueHandle.h"
#include "net/ResolveIpv4.h"
#include "net/SocketAddress.h"
#include "net/WinSocket.h"

namespace brisvane {
namespace {

constexpr std::size_t SmallestSegment = 536; // the least MSS an IPv4 host accepts

struct EventTraits {
    using Handle = WSAEVENT;
    static constexpr WSAEVENT Invalid() noexcept { return WSA_INVALID_EVENT; }
    static void Close(WSAEVENT event) noexcept { ::WSACloseEvent(event); }
};
using EventHandle = UniqueHandle<EventTraits>;

SocketHandle NewNonBlockingSocket(int type, int protocol)
{
    SocketHandle socket(::socket(AF_INET, type, protocol));
    if (!socket.valid()) return socket;
    if (!SetNonBlocking(socket.get(), true)) return SocketHandle();
    return socket;
}

bool WouldBlock(int error)
{
    return error == WSAEWOULDBLOCK || error == WSAEINTR;
}

class WinSockSearchSocket final : public SearchSocket {
public:
    explicit WinSockSearchSocket(SocketHandle socket) : socket_(std::move(socket)) {}

    bool SendTo(std::string_view datagram, std::uint32_t address, std::uint16_t port) override
    {
        const sockaddr_in to = Ipv4SocketAddress(address, port);
        const int sent = ::sendto(socket_.get(), datagram.data(), ClampedLength(datagram.size()), 0,
                                  reinterpret_cast<const sockaddr*>(&to), sizeof to);
        return sent == ClampedLength(datagram.size());
    }

    DatagramStatus Receive(std::span<char> buffer, std::size_t& size, std::string& sender) override
    {
        sockaddr_in from{};
        int fromSize = sizeof from;
        const int got = ::recvfrom(socket_.get(), buffer.data(), ClampedLength(buffer.size()), 0,
                                   reinterpret_cast<sockaddr*>(&from), &fromSize);
        if (got == SOCKET_ERROR) {
            // WSAEMSGSIZE: the datagram did not fit and is gone; WSAECONNRESET:
            // an earlier search met a closed port. Neither ends the search.
            return WouldBlock(::WSAGetLastError()) ? DatagramStatus::None : DatagramStatus::Dropped;
        }
        if (from.sin_family != AF_INET) return DatagramStatus::Dropped;
        const auto* bytes = reinterpret_cast<const unsigned char*>(&from.sin_addr);
        char text[16] = {};
        std::snprintf(text, sizeof text, "%u.%u.%u.%u", bytes[0], bytes[1], bytes[2], bytes[3]);
        sender.assign(text);
        size = static_cast<std::size_t>(got);
        return DatagramStatus::Got;
    }

private:
    SocketHandle socket_;
};

// Waits in select() until the socket is ready or waitMs have passed. A failure
// shows in the exception set and is reported by the call that follows.
NetStatus WaitInSelect(SOCKET socket, Readiness readiness, std::uint32_t waitMs)
{
    fd_set ready;
    fd_set failed;
    FD_ZERO(&ready);
    FD_ZERO(&failed);
    FD_SET(socket, &ready);
    FD_SET(socket, &failed);
    timeval wait{};
    wait.tv_sec = static_cast<long>(waitMs / 1000);
    wait.tv_usec = static_cast<long>((waitMs % 1000) * 1000);
    fd_set* readSet = readiness == Readiness::Readable ? &ready : nullptr;
    fd_set* writeSet = readiness == Readiness::Writable ? &ready : nullptr;
    // The first argument is ignored by WinSock.
    return ::select(0, readSet, writeSet, &failed, &wait) == 0 ? NetStatus::TimedOut : NetStatus::Ok;
}

class WinSockTcpSocket final : public TcpSocket {
public:
    // `connecting` is the event the connect reports on, or none when it completed at once.
    WinSockTcpSocket(SocketHandle socket, EventHandle connecting)
        : connecting_(std::move(connecting)), socket_(std::move(socket)), connected_(!connecting_.valid())
    {
    }

    NetStatus Connected() override
    {
        if (connected_) return NetStatus::Ok;
        WSANETWORKEVENTS events{};
        if (::WSAEnumNetworkEvents(socket_.get(), connecting_.get(), &events) != 0) return NetStatus::Failed;
        if ((events.lNetworkEvents & FD_CONNECT) == 0) return NetStatus::Pending;
        if (events.iErrorCode[FD_CONNECT_BIT] != 0) return NetStatus::Failed;
        // Detached from the event; the socket stays non-blocking.
        if (::WSAEventSelect(socket_.get(), nullptr, 0) != 0) return NetStatus::Failed;
        connected_ = true;
        return NetStatus::Ok;
    }

    NetResult Send(std::string_view bytes) override
    {
        if (!NonBlocking()) return {NetStatus::Failed, 0};
        // Nagle's rule only holds back a segment that follows an unacknowledged
        // one; a request that fits the smallest segment (536 bytes) goes out at
        // once without TCP_NODELAY, so the option is set only for longer ones.
        if (bytes.size() > SmallestSegment && !noDelay_) {
            const BOOL one = TRUE;
            ::setsockopt(socket_.get(), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
            noDelay_ = true;
        }
        const int sent = ::send(socket_.get(), bytes.data(), ClampedLength(bytes.size()), 0);
        if (sent != SOCKET_ERROR) return {NetStatus::Ok, static_cast<std::size_t>(sent)};
        return {WouldBlock(::WSAGetLastError()) ? NetStatus::Pending : NetStatus::Failed, 0};
    }

    NetResult Receive(std::span<char> buffer) override
    {
        if (!NonBlocking()) return {NetStatus::Failed, 0};
        const int got = ::recv(socket_.get(), buffer.data(), ClampedLength(buffer.size()), 0);
        if (got > 0) return {NetStatus::Ok, static_cast<std::size_t>(got)};
        if (got == 0) return {NetStatus::Closed, 0};
        return {WouldBlock(::WSAGetLastError()) ? NetStatus::Pending : NetStatus::Failed, 0};
    }

    NetStatus Wait(Readiness readiness, std::uint32_t waitMs) override
    {
        if (!connected_) {
            // The connect is awaited on its event rather than in select():
            // under Wine select() and WSAPoll see a connect complete
            // milliseconds after it did (2-3 ms on a quiet machine, over 10 ms
            // on a busy one), on every request, while the event is set at once.
            if (readiness == Readiness::Readable) return NetStatus::Ok; // nothing to read before the connect
            return ::WaitForSingleObject(connecting_.get(), waitMs) == WAIT_TIMEOUT ? NetStatus::TimedOut
                                                                                    : NetStatus::Ok;
        }
        if (readiness == Readiness::Writable) return WaitInSelect(socket_.get(), readiness, waitMs);
        return WaitReadable(waitMs);
    }

private:
    // Answer data is awaited in a blocking peek bounded by SO_RCVTIMEO rather
    // than in select(): under Wine a select() wait for data wakes about 2 ms
    // after the data came, on every request, while a blocking recv wakes at
    // once. A wait that times out ends the exchange, so the state WinSock
    // leaves the socket in after such a time-out does not matter. Where the
    // socket cannot be set up for that, select() still bounds the wait.
    NetStatus WaitReadable(std::uint32_t waitMs)
    {
        if (nonBlocking_) {
            if (!SetNonBlocking(socket_.get(), false)) return WaitInSelect(socket_.get(), Readiness::Readable, waitMs);
            nonBlocking_ = false;
        }
        const DWORD timeout = waitMs == 0 ? 1 : waitMs; // 0 would mean no limit at all
        if (timeout != receiveTimeout_) {
            if (::setsockopt(socket_.get(), SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout),
                             sizeof timeout) != 0) {
                return WaitInSelect(socket_.get(), Readiness::Readable, waitMs);
            }
            receiveTimeout_ = timeout;
        }
        char peeked = 0;
        const int got = ::recv(socket_.get(), &peeked, 1, MSG_PEEK);
        if (got == SOCKET_ERROR && ::WSAGetLastError() == WSAETIMEDOUT) return NetStatus::TimedOut;
        return NetStatus::Ok; // data, the peer's end or an error: the receive that follows tells
    }

    // Back to the non-blocking mode of every call but a wait for data.
    bool NonBlocking()
    {
        if (nonBlocking_) return true;
        if (!SetNonBlocking(socket_.get(), true)) return false;
        nonBlocking_ = true;
        return true;
    }

    EventHandle connecting_; // closed after the socket
    SocketHandle socket_;
    bool connected_;
    bool nonBlocking_ = true; // WSAEventSelect, or the network, made it so
    bool noDelay_ = false;
    DWORD receiveTimeout_ = 0; // SO_RCVTIMEO as last set; 0 is the system's "none"
};

class WinSockNetwork final : public Network {
public:
    explicit WinSockNetwork(NameLookup lookup) : lookup_(std::move(lookup)) {}

    std::unique_ptr<SearchSocket> OpenSearchSocket(std::string_view interfaceAddress) override
    {
        sockaddr_in local{};
        if (!winSock_.Started() || !ToSocketAddress(interfaceAddress, 0, local)) return nullptr;
        SocketHandle socket = NewNonBlockingSocket(SOCK_DGRAM, IPPROTO_UDP);
        if (!socket.valid()) return nullptr;
        const SOCKET handle = socket.get();
        const DWORD ttl = 2;
        const DWORD loop = 1;
        const BOOL broadcast = TRUE; // the B-SEARCH goes to the interface's directed broadcast address
        if (::bind(handle, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
            ::setsockopt(handle, SOL_SOCKET, SO_BROADCAST, reinterpret_cast<const char*>(&broadcast),
                         sizeof broadcast) != 0 ||
            ::setsockopt(handle, IPPROTO_IP, IP_MULTICAST_IF, reinterpret_cast<const char*>(&local.sin_addr),
                         sizeof local.sin_addr) != 0 ||
            ::setsockopt(handle, IPPROTO_IP, IP_MULTICAST_TTL, reinterpret_cast<const char*>(&ttl), sizeof ttl) != 0 ||
            ::setsockopt(handle, IPPROTO_IP, IP_MULTICAST_LOOP, reinterpret_cast<const char*>(&loop), sizeof loop) !=
                0) {
            return nullptr;
        }
        // Room for a burst of answers between two reads; a smaller queue granted still works.
        const int receiveBuffer = SearchReceiveBufferBytes;
        (void)::setsockopt(handle, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&receiveBuffer),
                           sizeof receiveBuffer);
        return std::make_unique<WinSockSearchSocket>(std::move(socket));
    }

    std::unique_ptr<TcpSocket> StartConnect(std::string_view host, std::uint16_t port, std::uint32_t connectMs) override
    {
        if (!winSock_.Started()) return nullptr;
        sockaddr_in remote = Ipv4SocketAddress(0, port);
        if (!ResolveIpv4(host, remote.sin_addr, connectMs, lookup_)) return nullptr;

        EventHandle connecting(::WSACreateEvent());
        if (!connecting.valid()) return nullptr;
        SocketHandle socket(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
        if (!socket.valid()) return nullptr;
        // WSAEventSelect also makes the socket non-blocking.
        if (::WSAEventSelect(socket.get(), connecting.get(), FD_CONNECT) != 0) return nullptr;
        if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&remote), sizeof remote) == 0) {
            if (::WSAEventSelect(socket.get(), nullptr, 0) != 0) return nullptr;
            return std::make_unique<WinSockTcpSocket>(std::move(socket), EventHandle());
        }
        if (::WSAGetLastError() != WSAEWOULDBLOCK) return nullptr;
        return std::make_unique<WinSockTcpSocket>(std::move(socket), std::move(connecting));
    }

private:
    WinSockSession winSock_;
    NameLookup lookup_;
};

} // namespace

std::unique_ptr<Network> MakeSystemNetwork(NameLookup lookup)
{
    return std::make_unique<WinSockNetwork>(std::move(lookup));
}

} // namespace brisvane
