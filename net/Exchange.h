// One HTTP request and its answer over a fresh connection.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/Clock.h"
#include "net/Connector.h"

namespace brisvane {

struct ExchangeLimits {
    std::uint32_t ConnectMs = 500;    // establishing the TCP connection
    std::uint32_t WaitMs = 500;       // each single wait for answer data
    std::uint32_t DrainWaitMs = 2000; // each wait while the rest of a failing answer is read
    // The whole answer, however it trickles: single waits alone would let a
    // television that sends a byte now and then hold the caller for ever.
    std::uint32_t AnswerMs = 10000;
};

enum class ExchangeOutcome {
    Success,
    ConnectFailed, // unknown host, refused, or not connected in time
    SendFailed,
    TimedOut, // a wait for answer data, or the whole answer, reached its limit
    Broken,   // the connection failed while the answer was read
    Rejected, // the answer itself counts as failure
};

// Sends the request bytes in one write on a new connection to host:port, reads
// the answer and judges it. The connection is closed as soon as the answer has
// been judged. The whole-answer limit is measured on `clock`.
ExchangeOutcome Exchange(Connector& connector, std::string_view host, std::uint16_t port, std::string_view request,
                         const ExchangeLimits& limits, Clock& clock = SystemSteadyClock());

// The same exchange, keeping the answer's body: on Success `body` holds it
// (at most maxBodyBytes; a longer body makes the answer Rejected), otherwise
// it is left empty.
ExchangeOutcome Exchange(Connector& connector, std::string_view host, std::uint16_t port, std::string_view request,
                         const ExchangeLimits& limits, std::size_t maxBodyBytes, std::string& body,
                         Clock& clock = SystemSteadyClock());

} // namespace brisvane
