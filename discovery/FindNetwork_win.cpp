// The find session's sockets over WinSock: every socket is non-blocking, and
// the state of a connect is looked at with a zero-timeout select().
#include "discovery/FindNetwork.h"

#include "net/WinSocket.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstdio>
#include <string>

namespace brisvane {
namespace {

// Returns an invalid handle both when the socket cannot be made and when it cannot be switched to
// non-blocking, so callers need only test valid(). A socket left in blocking mode must not get
// through: one recv on it could hold the GUI thread that runs Poll.
SocketHandle NewNonBlockingSocket(int type, int protocol)
{
    SocketHandle socket(::socket(AF_INET, type, protocol));
    if (!socket.valid()) return socket;
    if (!SetNonBlocking(socket.get(), true)) return SocketHandle();
    return socket;
}

// Dotted decimal only (inet_pton, which needs the terminating zero).
bool ToAddress(std::string_view dotted, std::uint16_t port, sockaddr_in& address)
{
    address = sockaddr_in{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    const std::string text(dotted);
    return text.size() == dotted.size() && ::inet_pton(AF_INET, text.c_str(), &address.sin_addr) == 1;
}

// Tells "try again at a later Poll" from a real failure. Call it straight after the failed socket
// call, since another WinSock call may replace the last error.
bool WouldBlock(int error)
{
    return error == WSAEWOULDBLOCK || error == WSAEINTR;
}

class WinSockSearchSocket final : public SearchSocket {
public:
    explicit WinSockSearchSocket(SocketHandle socket) : socket_(std::move(socket)) {}

    bool SendTo(std::string_view datagram, std::uint32_t address, std::uint16_t port) override
    {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(address);
        const int sent = ::sendto(socket_.get(), datagram.data(), ClampedLength(datagram.size()), 0,
                                  reinterpret_cast<const sockaddr*>(&to), sizeof to);
        return sent == ClampedLength(datagram.size());
    }

    // Sets `size` and `sender` only with Got. None means the queue is empty and makes the session
    // stop reading this socket for the current pass, while Dropped uses up one datagram and lets
    // it go on to the next. An empty datagram is Got with size 0, not a close as it would be on a
    // TCP socket.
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

class WinSockFetchSocket final : public FetchSocket {
public:
    explicit WinSockFetchSocket(SocketHandle socket, bool connected) : socket_(std::move(socket)), connected_(connected)
    {
    }

    // Asks select() afresh at each call until the connect succeeds, then answers Ok from
    // connected_. A connection lost after that shows up in Send or Receive, not here.
    NetStatus Connected() override
    {
        if (connected_) return NetStatus::Ok;
        fd_set writable;
        fd_set failed;
        FD_ZERO(&writable);
        FD_ZERO(&failed);
        FD_SET(socket_.get(), &writable);
        FD_SET(socket_.get(), &failed);
        // All zero means look and return at once; a null pointer in its place would wait without
        // limit.
        timeval noWait{};
        // The first argument is ignored by WinSock; a failed connect shows in the exception set.
        const int count = ::select(0, nullptr, &writable, &failed, &noWait);
        if (count == 0) return NetStatus::Pending;
        // The exception set is tested before success is granted, so a socket reported in both sets
        // counts as failed.
        if (count == SOCKET_ERROR || FD_ISSET(socket_.get(), &failed) || !FD_ISSET(socket_.get(), &writable)) {
            return NetStatus::Failed;
        }
        connected_ = true;
        return NetStatus::Ok;
    }

    // May take only part of the bytes: Ok carries the count accepted, and the caller has to send
    // the rest. Pending means none were taken.
    NetResult Send(std::string_view bytes) override
    {
        const int sent = ::send(socket_.get(), bytes.data(), ClampedLength(bytes.size()), 0);
        if (sent != SOCKET_ERROR) return {NetStatus::Ok, static_cast<std::size_t>(sent)};
        return {WouldBlock(::WSAGetLastError()) ? NetStatus::Pending : NetStatus::Failed, 0};
    }

    NetResult Receive(std::span<char> buffer) override
    {
        const int got = ::recv(socket_.get(), buffer.data(), ClampedLength(buffer.size()), 0);
        if (got > 0) return {NetStatus::Ok, static_cast<std::size_t>(got)};
        // Zero bytes from a stream means the peer has finished sending, an orderly end distinct
        // from Failed.
        if (got == 0) return {NetStatus::Closed, 0};
        return {WouldBlock(::WSAGetLastError()) ? NetStatus::Pending : NetStatus::Failed, 0};
    }

private:
    SocketHandle socket_;
    bool connected_;
};

class WinSockFindNetwork final : public FindNetwork {
public:
    std::unique_ptr<SearchSocket> OpenSearchSocket(std::string_view interfaceAddress) override
    {
        sockaddr_in local{};
        // Port 0 lets the system choose a free port at the bind; answers sent back to a search's
        // source arrive there.
        if (!winSock_.Started() || !ToAddress(interfaceAddress, 0, local)) return nullptr;
        SocketHandle socket = NewNonBlockingSocket(SOCK_DGRAM, IPPROTO_UDP);
        if (!socket.valid()) return nullptr;
        const SOCKET handle = socket.get();
        const DWORD ttl = 2;
        const DWORD loop = 1;
        const BOOL broadcast = TRUE; // the B-SEARCH goes to the interface's directed broadcast address
        // The steps run in order and the first failure gives up the whole socket. Binding fixes
        // the source address, but multicast picks its outgoing interface separately, hence
        // IP_MULTICAST_IF; without SO_BROADCAST the system refuses sends to a broadcast address.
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
        // Room for a burst of answers between two Polls; a smaller queue granted still works.
        const int receiveBuffer = FindTimes::ReceiveBufferBytes;
        (void)::setsockopt(handle, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&receiveBuffer),
                           sizeof receiveBuffer);
        return std::make_unique<WinSockSearchSocket>(std::move(socket));
    }

    // Null means the connect failed at once. Otherwise the socket may still be connecting, and
    // Connected() has to return Ok before anything is sent.
    std::unique_ptr<FetchSocket> StartConnect(std::string_view address, std::uint16_t port) override
    {
        sockaddr_in remote{};
        if (!winSock_.Started() || !ToAddress(address, port, remote)) return nullptr;
        SocketHandle socket = NewNonBlockingSocket(SOCK_STREAM, IPPROTO_TCP);
        if (!socket.valid()) return nullptr;
        if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&remote), sizeof remote) == 0) {
            return std::make_unique<WinSockFetchSocket>(std::move(socket), true);
        }
        // WSAEWOULDBLOCK is the normal result of a non-blocking connect: it is under way, and
        // select() shows its outcome later.
        if (::WSAGetLastError() != WSAEWOULDBLOCK) return nullptr;
        return std::make_unique<WinSockFetchSocket>(std::move(socket), false);
    }

private:
    // Both methods check Started() before making a socket. The session declares its network ahead
    // of its sockets and fetches, so they are destroyed first, while this member still exists.
    WinSockSession winSock_;
};

} // namespace

// Succeeds even if WinSock did not start: each open then returns null, and the session runs its
// search time without sockets and finds nothing.
std::unique_ptr<FindNetwork> MakeSystemFindNetwork()
{
    return std::make_unique<WinSockFindNetwork>();
}

} // namespace brisvane
