/*
 * Does the socket work over Winsock, with select for the waits and ioctlsocket for the
 * non-blocking mode. A NetSession has to be alive around the other calls, since Winsock refuses
 * them before WSAStartup. Failures while opening, accepting or connecting come back as an empty
 * Socket, while reads and writes sort theirs into WouldBlock, worth another wait, and Failed.
 */
#include "net/Socket.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <climits>

namespace brisvane::test::net {
namespace {

SOCKET Native(const Socket& socket) { return static_cast<SOCKET>(socket.Handle()); }

bool MakeNonBlocking(SOCKET socket)
{
    u_long on = 1;
    return ::ioctlsocket(socket, FIONBIO, &on) == 0;
}

bool WaitFor(const Socket& socket, bool forWrite, int ms)
{
    fd_set ready;
    // Winsock reports a failed non-blocking connect in the exception set, not the write set;
    // without this set such a wait would run its full time.
    fd_set failed;
    FD_ZERO(&ready);
    FD_ZERO(&failed);
    FD_SET(Native(socket), &ready);
    FD_SET(Native(socket), &failed);
    timeval wait{};
    wait.tv_sec = ms / 1000;
    // The rest below a second goes in as microseconds: 1500 ms becomes 1 s and 500000 us.
    wait.tv_usec = (ms % 1000) * 1000;
    // Winsock ignores the first argument. The socket is watched in one direction only, and the
    // null set leaves the other out.
    const int count = ::select(0, forWrite ? nullptr : &ready, forWrite ? &ready : nullptr, &failed, &wait);
    return count != 0;  // errors are reported by the call that follows
}

// Winsock takes lengths as int, so a larger size is cut to INT_MAX instead of turning negative.
// The transfer is then just partial, and the count returned says how far it got.
int Clamp(std::size_t size) { return size > INT_MAX ? INT_MAX : static_cast<int>(size); }

// A dotted IPv4 address and port; false for anything else.
bool MakeAddress(const std::string& address, std::uint16_t port, sockaddr_in& where)
{
    where = {};
    where.sin_family = AF_INET;
    where.sin_port = htons(port);
    return ::inet_pton(AF_INET, address.c_str(), &where.sin_addr) == 1;
}

} // namespace

NetSession::NetSession()
{
    WSADATA data{};
    // The result is kept because WSACleanup may only balance a startup that succeeded.
    started_ = ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
}

NetSession::~NetSession()
{
    if (started_) ::WSACleanup();
}

void SocketTraits::Close(Handle socket) noexcept
{
    ::closesocket(static_cast<SOCKET>(socket));
}

void Socket::CloseWithReset() noexcept
{
    if (!Valid()) return;
    // A linger time of 0 turns the close into an abort: unsent data is dropped and the peer sees a
    // reset.
    linger hard{};
    hard.l_onoff = 1;
    hard.l_linger = 0;
    ::setsockopt(static_cast<SOCKET>(Handle()), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&hard),
                 sizeof hard);
    Close();
}

Socket Listen(const std::string& address, std::uint16_t port, int backlog, Mode mode)
{
    sockaddr_in where{};
    if (!MakeAddress(address, port, where)) return Socket{};

    const SOCKET raw = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (raw == INVALID_SOCKET) return Socket{};
    // Owned from here on, so the failing paths below return without a closesocket of their own.
    Socket socket(static_cast<std::uintptr_t>(raw));
    const BOOL one = TRUE;
    ::setsockopt(raw, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&one), sizeof one);
    if (::bind(raw, reinterpret_cast<const sockaddr*>(&where), sizeof where) != 0) return Socket{};
    if (::listen(raw, backlog) != 0) return Socket{};
    if (mode == Mode::NonBlocking && !MakeNonBlocking(raw)) return Socket{};
    return socket;
}

Socket AcceptPending(const Socket& listener)
{
    const SOCKET raw = ::accept(Native(listener), nullptr, nullptr);
    if (raw == INVALID_SOCKET) return Socket{};
    Socket socket(static_cast<std::uintptr_t>(raw));
    // Set explicitly, so that the accepted socket is non-blocking whatever the listener's mode.
    if (!MakeNonBlocking(raw)) return Socket{};
    return socket;
}

Socket Accept(const Socket& listener)
{
    // One try only: with a blocking listener this waits for a client, and any error gives an empty
    // Socket.
    const SOCKET raw = ::accept(Native(listener), nullptr, nullptr);
    return raw == INVALID_SOCKET ? Socket{} : Socket(static_cast<std::uintptr_t>(raw));
}

Socket Connect(const std::string& address, std::uint16_t port)
{
    sockaddr_in where{};
    if (!MakeAddress(address, port, where)) return Socket{};
    const SOCKET raw = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (raw == INVALID_SOCKET) return Socket{};
    Socket socket(static_cast<std::uintptr_t>(raw));
    if (::connect(raw, reinterpret_cast<const sockaddr*>(&where), sizeof where) != 0) return Socket{};
    return socket;
}

bool WaitReadable(const Socket& socket, int ms) { return WaitFor(socket, false, ms); }
bool WaitWritable(const Socket& socket, int ms) { return WaitFor(socket, true, ms); }

IoResult ReceiveSome(const Socket& socket, char* buffer, std::size_t size)
{
    const int got = ::recv(Native(socket), buffer, Clamp(size), 0);
    if (got > 0) return {IoState::Data, static_cast<std::size_t>(got)};
    if (got == 0) return {IoState::Closed, 0};
    // Winsock keeps its error apart from errno, and it must be read before another socket call
    // replaces it.
    if (::WSAGetLastError() == WSAEWOULDBLOCK) return {IoState::WouldBlock, 0};
    return {IoState::Failed, 0};
}

IoResult SendSome(const Socket& socket, std::string_view bytes)
{
    const int sent = ::send(Native(socket), bytes.data(), Clamp(bytes.size()), 0);
    // The count may be less than was asked for; the caller sends the remainder itself.
    if (sent >= 0) return {IoState::Data, static_cast<std::size_t>(sent)};
    if (::WSAGetLastError() == WSAEWOULDBLOCK) return {IoState::WouldBlock, 0};
    return {IoState::Failed, 0};
}

} // namespace brisvane::test::net
