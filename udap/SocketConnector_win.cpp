// The socket transport over WinSock, with select() watching every limit.
#include "udap/SocketConnector.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <chrono>
#include <climits>
#include <string>

namespace brisvane {
namespace {

using Clock = std::chrono::steady_clock;

// A SOCKET owned by exactly one object.
class SocketHandle {
public:
    explicit SocketHandle(SOCKET socket = INVALID_SOCKET) noexcept : socket_(socket) {}
    // Leaves INVALID_SOCKET behind, so that only the new owner closes the socket.
    SocketHandle(SocketHandle&& other) noexcept : socket_(other.socket_) { other.socket_ = INVALID_SOCKET; }
    SocketHandle& operator=(SocketHandle&& other) noexcept
    {
        if (this != &other) {
            Reset();
            socket_ = other.socket_;
            other.socket_ = INVALID_SOCKET;
        }
        return *this;
    }
    SocketHandle(const SocketHandle&) = delete;
    SocketHandle& operator=(const SocketHandle&) = delete;
    ~SocketHandle() { Reset(); }

    SOCKET Get() const noexcept { return socket_; }
    bool Valid() const noexcept { return socket_ != INVALID_SOCKET; }

private:
    void Reset() noexcept
    {
        if (socket_ != INVALID_SOCKET) ::closesocket(socket_);
        socket_ = INVALID_SOCKET;
    }
    SOCKET socket_;
};

Clock::time_point DeadlineAfter(std::uint32_t ms) { return Clock::now() + std::chrono::milliseconds(ms); }

// Splits the time left into the two fields select wants: 2.5 seconds give tv_sec 2 and tv_usec
// 500000. A deadline already passed gives 0, and select then only checks.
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

// Waits until the socket is ready or the deadline passes; false on time-out. A
// failed connect shows in the exception set, so it ends the wait too.
bool WaitFor(SOCKET socket, Readiness readiness, Clock::time_point deadline)
{
    // select rewrites the sets it is given, so they are filled afresh for each call. The same
    // socket goes into both: ready serves as the read or the write set, failed as the exception
    // set.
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
    // Only 0 is a time-out; a positive count and SOCKET_ERROR both give true.
    return count != 0;  // an error is reported by the call that follows
}

// Both lookup calls need a started WinSock, which Connect checks first. The address may be used
// only when this returns true.
bool ResolveIpv4(std::string_view host, in_addr& address)
{
    if (host.find('\0') != std::string_view::npos) return false;
    const std::string text(host);
    if (::inet_pton(AF_INET, text.c_str(), &address) == 1) return true;

    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (::getaddrinfo(text.c_str(), nullptr, &hints, &list) != 0 || list == nullptr) return false;
    const bool found = list->ai_addr != nullptr && list->ai_family == AF_INET;
    // Takes the first entry, and copies it before the list that holds it is freed.
    if (found) address = reinterpret_cast<const sockaddr_in*>(list->ai_addr)->sin_addr;
    ::freeaddrinfo(list);
    return found;
}

// WinSock takes lengths as int. Cutting a larger size to INT_MAX loses nothing, since Send loops
// over the rest and Receive reports how much it got.
int ClampedLength(std::size_t size) { return size > INT_MAX ? INT_MAX : static_cast<int>(size); }

class WinSockConnection final : public Connection {
public:
    explicit WinSockConnection(SocketHandle socket) : socket_(std::move(socket)) {}

    NetStatus Send(std::string_view bytes, std::uint32_t waitMs) override
    {
        while (!bytes.empty()) {
            const int sent = ::send(socket_.Get(), bytes.data(), ClampedLength(bytes.size()), 0);
            if (sent > 0) {
                bytes.remove_prefix(static_cast<std::size_t>(sent));
                continue;
            }
            // The error code is read right after the failed call, before another WinSock call can
            // replace it.
            if (sent == SOCKET_ERROR && ::WSAGetLastError() == WSAEWOULDBLOCK) {
                // Each wait gets the full waitMs again, so a slow peer that keeps taking bytes
                // does not time out.
                if (!WaitFor(socket_.Get(), Readiness::Write, DeadlineAfter(waitMs))) return NetStatus::TimedOut;
                continue;
            }
            return NetStatus::Failed;
        }
        return NetStatus::Ok;
    }

    ReceiveResult Receive(std::span<char> buffer, std::uint32_t waitMs) override
    {
        // One deadline for all rounds: a wake-up that brings no data does not restart the limit.
        const Clock::time_point deadline = DeadlineAfter(waitMs);
        for (;;) {
            const int got = ::recv(socket_.Get(), buffer.data(), ClampedLength(buffer.size()), 0);
            if (got > 0) return {NetStatus::Ok, static_cast<std::size_t>(got)};
            // The peer has ended its side in order. Exchange passes this on as the end of the
            // answer, not as an error.
            if (got == 0) return {NetStatus::Closed, 0};
            if (::WSAGetLastError() != WSAEWOULDBLOCK) return {NetStatus::Failed, 0};
            if (!WaitFor(socket_.Get(), Readiness::Read, deadline)) return {NetStatus::TimedOut, 0};
        }
    }

private:
    SocketHandle socket_;
};

// Holds WinSock's start-up for as long as it lives. Keep it alive longer than its connections: the
// WSACleanup that matches the last start-up ends their sockets too.
class WinSockConnector final : public Connector {
public:
    WinSockConnector() noexcept
    {
        WSADATA data{};
        started_ = ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }
    ~WinSockConnector() override
    {
        // Each successful WSAStartup needs one WSACleanup; a failed one must have none.
        if (started_) ::WSACleanup();
    }

    std::unique_ptr<Connection> Connect(std::string_view host, std::uint16_t port, std::uint32_t connectMs) override
    {
        if (!started_) return nullptr;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        if (!ResolveIpv4(host, address.sin_addr)) return nullptr;

        SocketHandle socket(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
        if (!socket.Valid()) return nullptr;
        u_long nonBlocking = 1;
        // Without this, connect and recv would block inside WinSock, and the limits kept through
        // select would not apply.
        if (::ioctlsocket(socket.Get(), FIONBIO, &nonBlocking) != 0) return nullptr;
        // Requests are small and latency matters more than packet count.
        const BOOL one = TRUE;
        ::setsockopt(socket.Get(), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);

        const Clock::time_point deadline = DeadlineAfter(connectMs);
        if (::connect(socket.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            // WSAEWOULDBLOCK is the normal answer of a non-blocking connect here, where POSIX
            // gives EINPROGRESS.
            if (::WSAGetLastError() != WSAEWOULDBLOCK) return nullptr;
            if (!WaitFor(socket.Get(), Readiness::Write, deadline)) return nullptr;
            int error = 0;
            int length = sizeof error;
            // WaitFor also returns true for a connect that failed, so SO_ERROR decides: only 0
            // means connected.
            if (::getsockopt(socket.Get(), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) != 0 ||
                error != 0) {
                return nullptr;
            }
        }
        // The connection now owns the socket; the local handle is left invalid and closes nothing.
        return std::make_unique<WinSockConnection>(std::move(socket));
    }

private:
    bool started_ = false;
};

} // namespace

// A failed start-up does not show here; it makes each later Connect return nullptr.
std::unique_ptr<Connector> MakeSocketConnector() { return std::make_unique<WinSockConnector>(); }

} // namespace brisvane
