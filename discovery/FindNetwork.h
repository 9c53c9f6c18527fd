// The rules of a search in time, and a find session over any network of
// non-blocking sockets: the system's in the program (POSIX natively, WinSock
// on Windows), a fake network in the tests. Nothing here waits.
#pragma once

#include <cstdint>
#include <memory>

#include "base/Clock.h"
#include "discovery/FindSession.h"
#include "net/Sockets.h"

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
    static constexpr int ReceiveBufferBytes = SearchReceiveBufferBytes;
};

// A session over any network: the rules with the fake network in the tests.
std::unique_ptr<FindSession> MakeFindSession(InterfaceSource& interfaces, Clock& clock,
                                             std::unique_ptr<Network> network);

} // namespace brisvane
