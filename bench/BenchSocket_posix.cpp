/*
 * Implements the benchmark's blocking IPv4 TCP calls over POSIX file descriptors. Listen and
 * Connect parse a dotted address, adopt the new descriptor into a Socket at once, and return an
 * empty Socket if a later step fails, so the owner's destructor closes what was opened. Callers
 * learn of failure from Valid(), not from an error code.
 */
#include "BenchSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

namespace brisvane::bench {
namespace {

int Fd(const Socket& socket) { return static_cast<int>(socket.Handle()); }

Socket Adopt(int fd) { return fd < 0 ? Socket() : Socket(static_cast<std::uintptr_t>(fd)); }

bool MakeAddress(const std::string& address, std::uint16_t port, sockaddr_in& out)
{
    out = {};
    out.sin_family = AF_INET;
    out.sin_port = htons(port);
    return ::inet_pton(AF_INET, address.c_str(), &out.sin_addr) == 1;
}

} // namespace

NetSession::NetSession() = default;
NetSession::~NetSession() = default;

void Socket::Close() noexcept
{
    if (Valid()) ::close(static_cast<int>(handle_));
    // A second Close, such as the destructor's, must find nothing: the descriptor number may by
    // then belong to another open file.
    handle_ = Invalid;
}

Socket Listen(const std::string& address, std::uint16_t port)
{
    sockaddr_in where{};
    if (!MakeAddress(address, port, where)) return {};
    Socket socket = Adopt(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket.Valid()) return {};
    // Has to be set before bind, which could otherwise fail while connections of an earlier run
    // linger in TIME_WAIT.
    const int one = 1;
    ::setsockopt(Fd(socket), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(Fd(socket), reinterpret_cast<const sockaddr*>(&where), sizeof where) != 0) return {};
    if (::listen(Fd(socket), 64) != 0) return {};
    return socket;
}

Socket Accept(const Socket& listener)
{
    for (;;) {
        const int fd = ::accept4(Fd(listener), nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0 || errno != EINTR) return Adopt(fd);
    }
}

Socket Connect(const std::string& address, std::uint16_t port)
{
    sockaddr_in where{};
    if (!MakeAddress(address, port, where)) return {};
    Socket socket = Adopt(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket.Valid()) return {};
    if (::connect(Fd(socket), reinterpret_cast<const sockaddr*>(&where), sizeof where) != 0) return {};
    return socket;
}

bool SendAll(const Socket& socket, std::string_view bytes)
{
    while (!bytes.empty()) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error return; the default SIGPIPE
        // would end the process.
        const ssize_t sent = ::send(Fd(socket), bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return false;
        // A send may be partial: of 300 bytes with 200 taken, the last 100 go round again.
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

long Receive(const Socket& socket, char* buffer, std::size_t size)
{
    for (;;) {
        const ssize_t got = ::recv(Fd(socket), buffer, size, 0);
        if (got >= 0 || errno != EINTR) return static_cast<long>(got);
    }
}

void SleepMs(unsigned ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

} // namespace brisvane::bench
