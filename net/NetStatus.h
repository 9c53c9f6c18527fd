// The one status word of both transports: the blocking connections of the
// command client and the non-blocking sockets of a search.
#pragma once

#include <cstddef>

namespace brisvane {

enum class NetStatus {
    Ok,       // connected, or data moved
    Pending,  // not yet: a connect under way, or nothing can move now (non-blocking only)
    Closed,   // the peer ended the connection in order
    TimedOut, // a wait reached its limit (blocking only)
    Failed,   // reset, unreachable, refused or any other error
};

struct NetResult {
    NetStatus Status = NetStatus::Failed;
    std::size_t Size = 0; // bytes moved when Status is Ok
};

} // namespace brisvane
