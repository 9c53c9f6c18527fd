// The socket transport over POSIX sockets, with poll() watching every limit.
#include "udap/SocketConnector.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>

namespace brisvane {
namespace {

using Clock = std::chrono::steady_clock;

#ifdef MSG_NOSIGNAL
constexpr int kSendFlags = MSG_NOSIGNAL;  // a peer gone away is an error, not a signal
#else
constexpr int kSendFlags = 0;
#endif

// A socket descriptor owned by exactly one object.
class SocketFd {
public:
    explicit SocketFd(int fd = -1) noexcept : fd_(fd) {}
    SocketFd(SocketFd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    SocketFd& operator=(SocketFd&& other) noexcept
    {
        // Without this test a self-move would close the descriptor and lose it.
        if (this != &other) {
            Reset();
            fd_ = other.fd_;
            other.fd_ = -1;
        }
        return *this;
    }
    SocketFd(const SocketFd&) = delete;
    SocketFd& operator=(const SocketFd&) = delete;
    ~SocketFd() { Reset(); }

    int Get() const noexcept { return fd_; }
    bool Valid() const noexcept { return fd_ >= 0; }

private:
    void Reset() noexcept
    {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    int fd_;
};

// Milliseconds left, rounded down and never below 0, because poll takes a negative time-out as no
// limit at all. With 0.9 ms left it gives 0, and poll then only checks and returns.
int RemainingMs(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Waits until the socket is ready for `events` or the deadline passes; false on time-out.
bool WaitFor(int fd, short events, Clock::time_point deadline)
{
    // A signal may cut poll short. The next round takes its time from the same deadline, so
    // interruptions do not lengthen the wait.
    for (;;) {
        pollfd entry{fd, events, 0};
        const int ready = ::poll(&entry, 1, RemainingMs(deadline));
        if (ready > 0) return true;  // readiness, error or hang-up: the next call tells which
        if (ready == 0) return false;
        if (errno != EINTR) return true;  // let the next call report the error
    }
}

Clock::time_point DeadlineAfter(std::uint32_t ms) { return Clock::now() + std::chrono::milliseconds(ms); }

bool ResolveIpv4(std::string_view host, in_addr& address)
{
    // c_str() would end at an embedded null, and a shorter name than the one given would be looked
    // up.
    if (host.find('\0') != std::string_view::npos) return false;
    const std::string text(host);
    if (::inet_pton(AF_INET, text.c_str(), &address) == 1) return true;

    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (::getaddrinfo(text.c_str(), nullptr, &hints, &list) != 0 || list == nullptr) return false;
    const bool found = list->ai_addr != nullptr && list->ai_family == AF_INET;
    if (found) address = reinterpret_cast<const sockaddr_in*>(list->ai_addr)->sin_addr;
    ::freeaddrinfo(list);
    return found;
}

class PosixConnection final : public Connection {
public:
    explicit PosixConnection(SocketFd socket) : socket_(std::move(socket)) {}

    // Returns Ok only when everything was handed to the system; after TimedOut or Failed a part
    // may already be out. send may take less than it is offered: if it takes 200 of 300 bytes, the
    // loop offers the last 100.
    NetStatus Send(std::string_view bytes, std::uint32_t waitMs) override
    {
        while (!bytes.empty()) {
            const ssize_t sent = ::send(socket_.Get(), bytes.data(), bytes.size(), kSendFlags);
            if (sent > 0) {
                bytes.remove_prefix(static_cast<std::size_t>(sent));
            } else if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                // The limit starts anew each time the send buffer is full, so it bounds one wait
                // and not the whole request.
                if (!WaitFor(socket_.Get(), POLLOUT, DeadlineAfter(waitMs))) return NetStatus::TimedOut;
            } else if (sent < 0 && errno == EINTR) {
                continue;
            } else {
                return NetStatus::Failed;
            }
        }
        return NetStatus::Ok;
    }

    // Returns as soon as some bytes are there, without filling the buffer. It tries recv first and
    // waits only when nothing is pending, so data already received is delivered even with a waitMs
    // of 0. The buffer must not be empty: a recv of no bytes gives 0, which would read as Closed.
    ReceiveResult Receive(std::span<char> buffer, std::uint32_t waitMs) override
    {
        const Clock::time_point deadline = DeadlineAfter(waitMs);
        for (;;) {
            const ssize_t got = ::recv(socket_.Get(), buffer.data(), buffer.size(), 0);
            if (got > 0) return {NetStatus::Ok, static_cast<std::size_t>(got)};
            if (got == 0) return {NetStatus::Closed, 0};
            if (errno == EINTR) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) return {NetStatus::Failed, 0};
            if (!WaitFor(socket_.Get(), POLLIN, deadline)) return {NetStatus::TimedOut, 0};
        }
    }

private:
    SocketFd socket_;
};

class PosixConnector final : public Connector {
public:
    // Each failure on the way gives nullptr, and the local SocketFd then closes the descriptor.
    std::unique_ptr<Connection> Connect(std::string_view host, std::uint16_t port, std::uint32_t connectMs) override
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        if (!ResolveIpv4(host, address.sin_addr)) return nullptr;

        SocketFd socket(::socket(AF_INET, SOCK_STREAM, 0));
        if (!socket.Valid()) return nullptr;
        ::fcntl(socket.Get(), F_SETFD, FD_CLOEXEC);
        const int flags = ::fcntl(socket.Get(), F_GETFL, 0);
        // From here on connect, send and recv return at once instead of blocking, which is what
        // lets poll keep the limits. The flags already set are kept.
        if (flags < 0 || ::fcntl(socket.Get(), F_SETFL, flags | O_NONBLOCK) < 0) return nullptr;
        // Requests are small and latency matters more than packet count.
        const int one = 1;
        ::setsockopt(socket.Get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);

        // Taken after the host lookup, so connectMs covers the TCP connect alone.
        const Clock::time_point deadline = DeadlineAfter(connectMs);
        if (::connect(socket.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            // EINPROGRESS is the usual answer of a non-blocking connect. After EINTR the attempt
            // goes on in the background as well, so both are awaited and connect is not called
            // again.
            if (errno != EINPROGRESS && errno != EINTR) return nullptr;
            if (!WaitFor(socket.Get(), POLLOUT, deadline)) return nullptr;
            int error = 0;
            socklen_t length = sizeof error;
            // Writable only means that the attempt has ended. SO_ERROR tells how: 0 for connected,
            // otherwise the reason, such as ECONNREFUSED.
            if (::getsockopt(socket.Get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) return nullptr;
        }
        return std::make_unique<PosixConnection>(std::move(socket));
    }
};

} // namespace

std::unique_ptr<Connector> MakeSocketConnector() { return std::make_unique<PosixConnector>(); }

} // namespace brisvane
