// One HTTP request and its answer over a fresh connection, waited for: the
// polled exchange driven by waits on its socket.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/Clock.h"
#include "net/PolledExchange.h"
#include "net/Sockets.h"

namespace brisvane {

// Sends the request bytes on a new connection to host:port, reads the answer
// and judges it. The connection is closed as soon as the answer has been
// judged. Every limit is measured on `clock`; between two steps the caller
// waits on the socket itself, for at most the time to the next limit, so an
// answer is taken the moment it comes.
ExchangeOutcome Exchange(Network& network, std::string_view host, std::uint16_t port, std::string_view request,
                         const ExchangeLimits& limits, Clock& clock = SystemSteadyClock());

// The same exchange, keeping the answer's body: on Success `body` holds it
// (at most maxBodyBytes; a longer body makes the answer Rejected), otherwise
// it is left empty.
ExchangeOutcome Exchange(Network& network, std::string_view host, std::uint16_t port, std::string_view request,
                         const ExchangeLimits& limits, std::size_t maxBodyBytes, std::string& body,
                         Clock& clock = SystemSteadyClock());

} // namespace brisvane
