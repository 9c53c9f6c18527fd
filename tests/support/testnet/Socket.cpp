// What the socket layer does the same way on every system.
#include "support/testnet/Native.h"

namespace brisvane::test::net {
namespace {

// A dotted IPv4 address and port; false for anything else.
bool MakeAddress(const std::string& address, std::uint16_t port, sockaddr_in& where)
{
    where = {};
    where.sin_family = AF_INET;
    where.sin_port = htons(port);
    // inet_pton gives 1 only for a dotted address it could read, so a host name such as
    // "localhost" is refused rather than looked up.
    return ::inet_pton(AF_INET, address.c_str(), &where.sin_addr) == 1;
}

bool SetOption(const Socket& socket, int name, const void* value, int size)
{
    // WinSock takes the value as const char*; POSIX takes const void*, to which the same pointer
    // converts.
    return ::setsockopt(Native(socket), SOL_SOCKET, name, static_cast<const char*>(value), size) == 0;
}

} // namespace

void Socket::CloseWithReset() noexcept
{
    // A socket that is already closed is left alone. The option must be set before Close, because
    // it decides how the close itself behaves.
    if (!Valid()) return;
    linger hard{};
    hard.l_onoff = 1;
    hard.l_linger = 0;
    SetOption(*this, SO_LINGER, &hard, sizeof hard);
    Close();
}

Socket Listen(const std::string& address, std::uint16_t port, int backlog, Mode mode)
{
    sockaddr_in where{};
    if (!MakeAddress(address, port, where)) return Socket{};

    Socket socket = OpenTcp();
    if (!socket.Valid()) return Socket{};
    const int one = 1;
    // Must come before bind, which is where it takes effect. Its result is ignored: if it matters,
    // bind fails and reports it.
    SetOption(socket, SO_REUSEADDR, &one, sizeof one);
    if (::bind(Native(socket), reinterpret_cast<const sockaddr*>(&where), sizeof where) != 0) return Socket{};
    if (::listen(Native(socket), backlog) != 0) return Socket{};
    // A blocking listener stays as OpenTcp made it, so that Accept can wait on it.
    if (mode == Mode::NonBlocking && !MakeNonBlocking(socket)) return Socket{};
    return socket;
}

// Waits until the system has connected or given up; there is no time limit of its own.
Socket Connect(const std::string& address, std::uint16_t port)
{
    sockaddr_in where{};
    if (!MakeAddress(address, port, where)) return Socket{};
    Socket socket = OpenTcp();
    if (!socket.Valid()) return Socket{};
    if (::connect(Native(socket), reinterpret_cast<const sockaddr*>(&where), sizeof where) != 0) return Socket{};
    return socket;
}

} // namespace brisvane::test::net
