// The socket transport over WinSock: the connect is awaited on an event, the
// answer in a blocking recv, a full send buffer in select(); each within its limit.
#include "net/SocketConnector.h"

#include "base/UniqueHandle.h"
#include "net/ResolveIpv4.h"
#include "net/WinSocket.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <chrono>
#include <string>
#include <utility>

namespace brisvane {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t SmallestSegment = 536; // the least MSS an IPv4 host accepts

struct EventTraits {
    using Handle = WSAEVENT;
    static constexpr WSAEVENT Invalid() noexcept { return WSA_INVALID_EVENT; }
    static void Close(WSAEVENT event) noexcept { ::WSACloseEvent(event); }
};
using EventHandle = UniqueHandle<EventTraits>;

Clock::time_point DeadlineAfter(std::uint32_t ms)
{
    return Clock::now() + std::chrono::milliseconds(ms);
}

DWORD RemainingMs(Clock::time_point deadline)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<DWORD>(left) : 0;
}

timeval RemainingTime(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()).count();
    const long long micros = left > 0 ? left : 0;
    timeval wait{};
    wait.tv_sec = static_cast<long>(micros / 1000000);
    wait.tv_usec = static_cast<long>(micros % 1000000);
    return wait;
}

enum class Readiness { Read, Write };
enum class Wait { Ready, Trouble, TimedOut };

// Waits until the socket is ready or the deadline passes. A failed connect
// shows in the exception set and comes back as Trouble.
Wait WaitUntil(SOCKET socket, Readiness readiness, Clock::time_point deadline)
{
    fd_set ready;
    fd_set failed;
    FD_ZERO(&ready);
    FD_ZERO(&failed);
    FD_SET(socket, &ready);
    FD_SET(socket, &failed);
    timeval wait = RemainingTime(deadline);
    fd_set* readSet = readiness == Readiness::Read ? &ready : nullptr;
    fd_set* writeSet = readiness == Readiness::Write ? &ready : nullptr;
    // The first argument is ignored by WinSock.
    const int count = ::select(0, readSet, writeSet, &failed, &wait);
    if (count == 0) return Wait::TimedOut;
    if (count == SOCKET_ERROR || FD_ISSET(socket, &failed) || !FD_ISSET(socket, &ready)) return Wait::Trouble;
    return Wait::Ready;
}

// False on time-out; an error is reported by the call that follows.
bool WaitFor(SOCKET socket, Readiness readiness, Clock::time_point deadline)
{
    return WaitUntil(socket, readiness, deadline) != Wait::TimedOut;
}

class WinSockConnection final : public Connection {
public:
    explicit WinSockConnection(SocketHandle socket) : socket_(std::move(socket)) {}

    NetStatus Send(std::string_view bytes, std::uint32_t waitMs) override
    {
        if (blocking_) { // a send after a receive: back to waits that select() bounds
            if (!SetNonBlocking(socket_.get(), true)) return NetStatus::Failed;
            blocking_ = false;
        }
        // Nagle's rule only holds back a segment that follows an unacknowledged
        // one; a request that fits the smallest segment (536 bytes) goes out at
        // once without TCP_NODELAY, so the option is set only for longer ones.
        if (bytes.size() > SmallestSegment) {
            const BOOL one = TRUE;
            ::setsockopt(socket_.get(), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
        }
        while (!bytes.empty()) {
            const int sent = ::send(socket_.get(), bytes.data(), ClampedLength(bytes.size()), 0);
            if (sent > 0) {
                bytes.remove_prefix(static_cast<std::size_t>(sent));
                continue;
            }
            if (sent == SOCKET_ERROR && ::WSAGetLastError() == WSAEWOULDBLOCK) {
                if (!WaitFor(socket_.get(), Readiness::Write, DeadlineAfter(waitMs))) return NetStatus::TimedOut;
                continue;
            }
            return NetStatus::Failed;
        }
        return NetStatus::Ok;
    }

    // The answer is awaited in a blocking recv bounded by SO_RCVTIMEO rather
    // than in select(): under Wine a select() wait for data wakes about 2 ms
    // after the data came, on every request, while a blocking recv wakes at
    // once. A receive that times out ends the exchange, so the state WinSock
    // leaves the socket in after such a time-out does not matter.
    NetResult Receive(std::span<char> buffer, std::uint32_t waitMs) override
    {
        if (!blocking_) {
            if (!SetNonBlocking(socket_.get(), false)) return {NetStatus::Failed, 0};
            blocking_ = true;
        }
        const DWORD timeout = waitMs == 0 ? 1 : waitMs; // 0 would mean no limit at all
        if (timeout != receiveTimeout_) {
            if (::setsockopt(socket_.get(), SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout),
                             sizeof timeout) != 0) {
                return {NetStatus::Failed, 0};
            }
            receiveTimeout_ = timeout;
        }
        const int got = ::recv(socket_.get(), buffer.data(), ClampedLength(buffer.size()), 0);
        if (got > 0) return {NetStatus::Ok, static_cast<std::size_t>(got)};
        if (got == 0) return {NetStatus::Closed, 0};
        return {::WSAGetLastError() == WSAETIMEDOUT ? NetStatus::TimedOut : NetStatus::Failed, 0};
    }

private:
    SocketHandle socket_;
    bool blocking_ = false;    // the connector hands the socket over non-blocking
    DWORD receiveTimeout_ = 0; // SO_RCVTIMEO as last set; 0 is the system's "none"
};

class WinSockConnector final : public Connector {
public:
    explicit WinSockConnector(NameLookup lookup) : lookup_(std::move(lookup)) {}

    std::unique_ptr<Connection> Connect(std::string_view host, std::uint16_t port, std::uint32_t connectMs) override
    {
        if (!winSock_.Started()) return nullptr;
        // One limit from here on: a name's lookup, then the connect.
        const Clock::time_point deadline = DeadlineAfter(connectMs);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        if (!ResolveIpv4(host, address.sin_addr, connectMs, lookup_)) return nullptr;

        const EventHandle connected(::WSACreateEvent());
        if (!connected.valid()) return nullptr;
        SocketHandle socket(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP)); // closed before the event
        if (!socket.valid()) return nullptr;
        // The connect is awaited on an event rather than in select(): under Wine
        // select() and WSAPoll see a connect complete milliseconds after it did
        // (2-3 ms on a quiet machine, over 10 ms on a busy one), on every
        // request, while the event is set at once. WSAEventSelect also makes the
        // socket non-blocking.
        if (::WSAEventSelect(socket.get(), connected.get(), FD_CONNECT) != 0) return nullptr;
        if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            if (::WSAGetLastError() != WSAEWOULDBLOCK) return nullptr;
            if (::WaitForSingleObject(connected.get(), RemainingMs(deadline)) != WAIT_OBJECT_0) return nullptr;
            WSANETWORKEVENTS events{};
            if (::WSAEnumNetworkEvents(socket.get(), connected.get(), &events) != 0) return nullptr;
            if ((events.lNetworkEvents & FD_CONNECT) == 0 || events.iErrorCode[FD_CONNECT_BIT] != 0) return nullptr;
        }
        // Detached from the event; the socket stays non-blocking.
        if (::WSAEventSelect(socket.get(), nullptr, 0) != 0) return nullptr;
        return std::make_unique<WinSockConnection>(std::move(socket));
    }

private:
    WinSockSession winSock_;
    NameLookup lookup_;
};

} // namespace

std::unique_ptr<Connector> MakeSocketConnector()
{
    return MakeSocketConnector(SystemNameLookup());
}

std::unique_ptr<Connector> MakeSocketConnector(NameLookup lookup)
{
    return std::make_unique<WinSockConnector>(std::move(lookup));
}

} // namespace brisvane
