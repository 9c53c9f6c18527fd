// One search for televisions, and the fetching of their descriptions, on
// non-blocking sockets: nothing here ever waits, so the window that owns a
// session polls it from a timer on the GUI thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/Clock.h"
#include "discovery/FoundSets.h"
#include "discovery/Ipv4.h"

namespace brisvane {

// The IPv4 addresses of the interfaces that are up, loopback included, each
// with its prefix length: the system's in the program, chosen ones in a test.
class InterfaceSource {
public:
    virtual ~InterfaceSource() = default;
    [[nodiscard]] virtual std::vector<Ipv4Interface> UpIpv4Interfaces() = 0;
};

class FindSession {
public:
    // How often the owner should call Poll while Busy.
    static constexpr std::uint32_t PollMs = 20;

    virtual ~FindSession() = default;
    // Starts a search, forgetting the sets of the one before ("Search again").
    virtual void Start() = 0;
    // Does what is due, without blocking: the next round of searches, the
    // answers that have arrived, the description fetches.
    virtual void Poll() = 0;
    // True from Start until the search time is over.
    [[nodiscard]] virtual bool Searching() const = 0;
    // Searching, or a description still being fetched.
    [[nodiscard]] virtual bool Busy() const = 0;
    [[nodiscard]] virtual const std::vector<FoundSet>& Sets() const = 0;
    // Answers from sets the list has no room for.
    [[nodiscard]] virtual std::size_t NotListed() const { return 0; }
};

// The system's interfaces.
InterfaceSource& SystemInterfaces();
// A session on the system's sockets (WinSock in the program, POSIX natively).
std::unique_ptr<FindSession> MakeFindSession(InterfaceSource& interfaces, Clock& clock);

} // namespace brisvane
