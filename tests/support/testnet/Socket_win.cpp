/*
 * Carries out the same socket layer over WinSock, reading errors from WSAGetLastError instead of
 * errno. WinSock has to be started before the other calls can work, which a NetSession does for
 * its lifetime; start-ups are counted, so several may overlap. As on POSIX, a wait only says that
 * the next call is worth trying.
 */
#include <climits>

#include "support/testnet/Native.h"

namespace brisvane::test::net {
namespace {

// select overwrites its sets, so they are built anew for each call. Only a time-out gives false;
// SOCKET_ERROR counts as true.
bool WaitFor(const Socket& socket, bool forWrite, int ms)
{
    fd_set ready;
    fd_set failed;
    FD_ZERO(&ready);
    FD_ZERO(&failed);
    FD_SET(Native(socket), &ready);
    // WinSock reports a failed non-blocking connect in this set, not in the write set.
    FD_SET(Native(socket), &failed);
    timeval wait{};
    // For example, 1500 ms becomes 1 s and 500000 microseconds.
    wait.tv_sec = ms / 1000;
    wait.tv_usec = (ms % 1000) * 1000;
    // WinSock ignores the first argument, which POSIX uses for the highest descriptor plus one.
    const int count = ::select(0, forWrite ? nullptr : &ready, forWrite ? &ready : nullptr, &failed, &wait);
    return count != 0; // errors are reported by the call that follows
}

// WinSock lengths are int. A larger size is cut to INT_MAX, and the Size returned tells the caller
// how far the call got.
int Clamp(std::size_t size)
{
    return size > INT_MAX ? INT_MAX : static_cast<int>(size);
}

} // namespace

NetSession::NetSession()
{
    WSADATA data{};
    started_ = ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
}

NetSession::~NetSession()
{
    // Each successful start-up needs exactly one clean-up; a failed one must have none.
    if (started_) ::WSACleanup();
}

void SocketTraits::Close(Handle socket) noexcept
{
    ::closesocket(static_cast<SOCKET>(socket));
}

Socket OpenTcp()
{
    const SOCKET raw = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    return raw == INVALID_SOCKET ? Socket{} : Socket(static_cast<std::uintptr_t>(raw));
}

bool MakeNonBlocking(const Socket& socket)
{
    u_long on = 1;
    return ::ioctlsocket(Native(socket), FIONBIO, &on) == 0;
}

Socket AcceptPending(const Socket& listener)
{
    const SOCKET raw = ::accept(Native(listener), nullptr, nullptr);
    if (raw == INVALID_SOCKET) return Socket{};
    Socket socket(static_cast<std::uintptr_t>(raw));
    // Set on the accepted socket itself, so that its mode does not depend on the listener's.
    if (!MakeNonBlocking(socket)) return Socket{};
    return socket;
}

// The new socket takes over the listener's mode, so it blocks as long as the listener does.
Socket Accept(const Socket& listener)
{
    const SOCKET raw = ::accept(Native(listener), nullptr, nullptr);
    return raw == INVALID_SOCKET ? Socket{} : Socket(static_cast<std::uintptr_t>(raw));
}

bool WaitReadable(const Socket& socket, int ms)
{
    return WaitFor(socket, false, ms);
}
bool WaitWritable(const Socket& socket, int ms)
{
    return WaitFor(socket, true, ms);
}

// The size must be above 0, since a result of 0 is read as the peer's orderly end.
IoResult ReceiveSome(const Socket& socket, char* buffer, std::size_t size)
{
    const int got = ::recv(Native(socket), buffer, Clamp(size), 0);
    if (got > 0) return {IoState::Data, static_cast<std::size_t>(got)};
    if (got == 0) return {IoState::Closed, 0};
    if (::WSAGetLastError() == WSAEWOULDBLOCK) return {IoState::WouldBlock, 0};
    return {IoState::Failed, 0};
}

IoResult SendSome(const Socket& socket, std::string_view bytes)
{
    const int sent = ::send(Native(socket), bytes.data(), Clamp(bytes.size()), 0);
    if (sent >= 0) return {IoState::Data, static_cast<std::size_t>(sent)};
    // A full send buffer is no failure: the caller can wait until the socket is writable and offer
    // the same bytes again.
    if (::WSAGetLastError() == WSAEWOULDBLOCK) return {IoState::WouldBlock, 0};
    return {IoState::Failed, 0};
}

} // namespace brisvane::test::net
