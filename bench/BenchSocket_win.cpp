/*
 * Implements the same blocking IPv4 calls over WinSock. A NetSession must be alive before any
 * socket is made, since WinSock refuses calls until WSAStartup has succeeded. Each new SOCKET goes
 * straight into an owning Socket, so an early return from Listen or Connect also closes it, and
 * failure reaches the caller as an invalid Socket.
 */
#include "BenchSocket.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <climits>

namespace brisvane::bench {
namespace {

SOCKET Raw(const Socket& socket) { return static_cast<SOCKET>(socket.Handle()); }

Socket Adopt(SOCKET s) { return s == INVALID_SOCKET ? Socket() : Socket(static_cast<std::uintptr_t>(s)); }

bool MakeAddress(const std::string& address, std::uint16_t port, sockaddr_in& out)
{
    out = {};
    out.sin_family = AF_INET;
    out.sin_port = htons(port);
    return ::inet_pton(AF_INET, address.c_str(), &out.sin_addr) == 1;
}

// WinSock takes lengths as int, so a larger size is cut to INT_MAX. SendAll sends the remainder on
// its next turns; Receive merely fills less of the buffer.
int Clamped(std::size_t size) { return size > INT_MAX ? INT_MAX : static_cast<int>(size); }

} // namespace

NetSession::NetSession()
{
    WSADATA data{};
    started_ = ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
}

NetSession::~NetSession()
{
    // WSACleanup has to pair with a successful WSAStartup, so a failed start is not undone.
    if (started_) ::WSACleanup();
}

void Socket::Close() noexcept
{
    if (Valid()) ::closesocket(static_cast<SOCKET>(handle_));
    handle_ = Invalid;
}

Socket Listen(const std::string& address, std::uint16_t port)
{
    sockaddr_in where{};
    if (!MakeAddress(address, port, where)) return {};
    Socket socket = Adopt(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    if (!socket.Valid()) return {};
    if (::bind(Raw(socket), reinterpret_cast<const sockaddr*>(&where), sizeof where) != 0) return {};
    if (::listen(Raw(socket), 64) != 0) return {};
    return socket;
}

Socket Accept(const Socket& listener) { return Adopt(::accept(Raw(listener), nullptr, nullptr)); }

Socket Connect(const std::string& address, std::uint16_t port)
{
    sockaddr_in where{};
    if (!MakeAddress(address, port, where)) return {};
    Socket socket = Adopt(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    if (!socket.Valid()) return {};
    if (::connect(Raw(socket), reinterpret_cast<const sockaddr*>(&where), sizeof where) != 0) return {};
    return socket;
}

bool SendAll(const Socket& socket, std::string_view bytes)
{
    // An empty view skips the loop and counts as sent.
    while (!bytes.empty()) {
        const int sent = ::send(Raw(socket), bytes.data(), Clamped(bytes.size()), 0);
        if (sent <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

long Receive(const Socket& socket, char* buffer, std::size_t size)
{
    const int got = ::recv(Raw(socket), buffer, Clamped(size), 0);
    // Keeps the shared contract: negative for an error, 0 for a peer that closed.
    return got == SOCKET_ERROR ? -1 : got;
}

void SleepMs(unsigned ms) { ::Sleep(ms); }

} // namespace brisvane::bench
