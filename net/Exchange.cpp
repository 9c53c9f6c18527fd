#include "net/Exchange.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <limits>

namespace brisvane {
namespace {

using std::chrono::milliseconds;

// Milliseconds from now until the deadline; 0 once it has passed.
std::uint32_t MsUntil(milliseconds now, milliseconds deadline)
{
    const auto left = (deadline - now).count();
    if (left <= 0) return 0;
    return static_cast<std::uint32_t>(std::min<long long>(left, std::numeric_limits<std::uint32_t>::max()));
}

// Advances the exchange and, while it has not ended, waits on its socket for
// what it needs, at most until its next limit runs out.
ExchangeOutcome Drive(PolledExchange& exchange, Clock& clock)
{
    std::array<char, 4096> buffer{};
    milliseconds now = clock.Now();
    while (!exchange.Advance(now, buffer)) {
        const milliseconds deadline = exchange.NextDeadline();
        const NetStatus waited = exchange.Wait(MsUntil(now, deadline));
        now = clock.Now();
        // A wait that ran out ran to the limit it was bounded by, whatever
        // the clock's rounding says.
        if (waited == NetStatus::TimedOut) now = std::max(now, deadline);
    }
    return exchange.Outcome();
}

} // namespace

ExchangeOutcome Exchange(Network& network, std::string_view host, std::uint16_t port, std::string_view request,
                         const ExchangeLimits& limits, Clock& clock)
{
    PolledExchange exchange(network, host, port, std::string(request), limits, clock.Now());
    return Drive(exchange, clock);
}

ExchangeOutcome Exchange(Network& network, std::string_view host, std::uint16_t port, std::string_view request,
                         const ExchangeLimits& limits, std::size_t maxBodyBytes, std::string& body, Clock& clock)
{
    PolledExchange exchange(network, host, port, std::string(request), limits, clock.Now(), maxBodyBytes);
    const ExchangeOutcome outcome = Drive(exchange, clock);
    body = exchange.Body();
    return outcome;
}

} // namespace brisvane
