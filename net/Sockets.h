// The one seam between the program and the system's sockets: a UDP socket for
// a search and a TCP connection, both non-blocking, and a wait on one
// connection for a driver that may block. POSIX sockets natively, WinSock on
// Windows; scripted fakes in the tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "net/NameLookup.h"
#include "net/NetStatus.h"

namespace brisvane {

// What each search socket asks the system to queue: a burst of answers between
// two reads of a search must not overflow it.
inline constexpr int SearchReceiveBufferBytes = 1024 * 1024;

enum class DatagramStatus {
    Got,     // a datagram is in the buffer
    None,    // nothing is waiting
    Dropped, // a datagram was taken and thrown away (longer than the buffer, or an error)
};

// A UDP socket bound to one interface's address, sending to a multicast group
// through that interface and allowed to send to its directed broadcast address.
// Nothing here waits.
class SearchSocket {
public:
    virtual ~SearchSocket() = default;
    SearchSocket() = default;
    SearchSocket(const SearchSocket&) = delete;
    SearchSocket& operator=(const SearchSocket&) = delete;

    // Sends one datagram to address:port (address in host byte order); false
    // when the system refused it.
    virtual bool SendTo(std::string_view datagram, std::uint32_t address, std::uint16_t port) = 0;
    // Takes the next waiting datagram. On Got, `size` bytes of `buffer` hold it
    // and `sender` the sender's dotted IPv4 address; a datagram that does not
    // fit the buffer whole is Dropped.
    virtual DatagramStatus Receive(std::span<char> buffer, std::size_t& size, std::string& sender) = 0;
};

// What a driver waits for on a connection.
enum class Readiness { Readable, Writable };

// A TCP connection being made or made, non-blocking; closed when destroyed.
class TcpSocket {
public:
    virtual ~TcpSocket() = default;
    TcpSocket() = default;
    TcpSocket(const TcpSocket&) = delete;
    TcpSocket& operator=(const TcpSocket&) = delete;

    // Whether the connect has completed (Ok), is under way (Pending) or failed;
    // looked at without waiting.
    virtual NetStatus Connected() = 0;
    // Writes what the send buffer takes now: Ok with the bytes taken, Pending
    // when it is full, Failed.
    virtual NetResult Send(std::string_view bytes) = 0;
    // Reads what has arrived: Ok with at least one byte, Pending when nothing
    // has, Closed at the peer's orderly end, Failed.
    virtual NetResult Receive(std::span<char> buffer) = 0;
    // Waits at most waitMs until the socket may be readable or writable (for a
    // connection still being made, Writable is its completion). Ok when it
    // may be (a failure shows in the call that follows), TimedOut when the
    // wait ran out.
    virtual NetStatus Wait(Readiness readiness, std::uint32_t waitMs) = 0;
};

class Network {
public:
    virtual ~Network() = default;
    Network() = default;
    Network(const Network&) = delete;
    Network& operator=(const Network&) = delete;

    // A search socket on the interface with this dotted address; null when it
    // cannot be opened.
    virtual std::unique_ptr<SearchSocket> OpenSearchSocket(std::string_view interfaceAddress) = 0;
    // Starts a connect to host:port. A numeric IPv4 host is used as it is; any
    // other text is looked up as an IPv4 host name, waiting at most connectMs
    // for it (the caller's connect limit covers the lookup and the connect
    // together). Null when the host is unknown or not found in time, or the
    // connect failed at once. Holds no state of one connection, so nested
    // exchanges may share a network.
    virtual std::unique_ptr<TcpSocket> StartConnect(std::string_view host, std::uint16_t port,
                                                    std::uint32_t connectMs) = 0;
};

// The system's sockets. On Windows the network holds WinSock open
// (WSAStartup/WSACleanup) while it lives. A host name is looked up with the
// system's resolver, or with `lookup` (a test's).
std::unique_ptr<Network> MakeSystemNetwork();
std::unique_ptr<Network> MakeSystemNetwork(NameLookup lookup);

} // namespace brisvane
