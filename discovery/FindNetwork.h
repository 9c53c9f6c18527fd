// What a find session needs of the network, behind a seam: the system's
// sockets in the program (POSIX natively, WinSock on Windows), a fake network
// in the tests. Every call returns at once: nothing here waits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "base/Clock.h"
#include "discovery/FindSession.h"
#include "net/NetStatus.h"

namespace brisvane {

// The rules of one search, in milliseconds of the session's clock.
struct FindTimes {
    static constexpr int Rounds = 3;                 // each round sends every search
    static constexpr std::uint32_t RoundGapMs = 300; // rounds at 0, 300 and 600 ms
    static constexpr std::uint32_t SearchMs = 3000;  // answers are read until then
    // How long one Poll reads datagrams: a flood of junk must not hold the GUI
    // thread, and must not outlast the search either (20 ms between Polls).
    static constexpr std::uint32_t IntakeMs = 4;
    // A safety net for a clock that does not move while a Poll reads.
    static constexpr int MaxDatagramsPerPoll = 4096;
    // What each search socket asks the system to queue: a burst of answers
    // between two Polls must not overflow it.
    static constexpr int ReceiveBufferBytes = 1024 * 1024;
};

enum class DatagramStatus {
    Got,     // a datagram is in the buffer
    None,    // nothing is waiting
    Dropped, // a datagram was taken and thrown away (longer than the buffer, or an error)
};

// A UDP socket bound to one interface's address, sending to the SSDP group
// through that interface and allowed to send to its directed broadcast address.
class SearchSocket {
public:
    virtual ~SearchSocket() = default;
    SearchSocket() = default;
    SearchSocket(const SearchSocket&) = delete;
    SearchSocket& operator=(const SearchSocket&) = delete;

    // Sends one datagram to address:port (the SSDP group, or the interface's
    // broadcast address); false when the system refused it.
    virtual bool SendTo(std::string_view datagram, std::uint32_t address, std::uint16_t port) = 0;
    // Takes the next waiting datagram. On Got, `size` bytes of `buffer` hold it
    // and `sender` the sender's dotted IPv4 address; a datagram that does not
    // fit the buffer whole is Dropped.
    virtual DatagramStatus Receive(std::span<char> buffer, std::size_t& size, std::string& sender) = 0;
};

// A TCP connection being made or made, non-blocking; closed when destroyed.
class FetchSocket {
public:
    virtual ~FetchSocket() = default;
    FetchSocket() = default;
    FetchSocket(const FetchSocket&) = delete;
    FetchSocket& operator=(const FetchSocket&) = delete;

    // Whether the connect has completed, looked at without waiting.
    virtual NetStatus Connected() = 0;
    virtual NetResult Send(std::string_view bytes) = 0;
    virtual NetResult Receive(std::span<char> buffer) = 0;
};

class FindNetwork {
public:
    virtual ~FindNetwork() = default;
    FindNetwork() = default;
    FindNetwork(const FindNetwork&) = delete;
    FindNetwork& operator=(const FindNetwork&) = delete;

    // A search socket on the interface with this address; null when it cannot be opened.
    virtual std::unique_ptr<SearchSocket> OpenSearchSocket(std::string_view interfaceAddress) = 0;
    // Starts a connect to address:port; null when it failed at once.
    virtual std::unique_ptr<FetchSocket> StartConnect(std::string_view address, std::uint16_t port) = 0;
};

// The system's sockets (WinSock is held open while the network lives).
std::unique_ptr<FindNetwork> MakeSystemFindNetwork();

// A session over any network: the rules with the fake network in the tests.
std::unique_ptr<FindSession> MakeFindSession(InterfaceSource& interfaces, Clock& clock,
                                             std::unique_ptr<FindNetwork> network);

} // namespace brisvane
