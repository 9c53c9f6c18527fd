// The command client: turns one remote command into UDAP requests to a
// television, pairs on demand and knows whether it is paired.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/Clock.h"
#include "net/Exchange.h"
#include "udap/CommandKind.h"
#include "udap/Envelopes.h"
#include "udap/TvCommand.h"

namespace brisvane {

// Time limits by request group.
struct LinkLimits {
    ExchangeLimits Paced{500, 500, 2000, 10000};   // pairing hello, show key, key input
    ExchangeLimits Touch{5000, 5000, 2000, 10000}; // cursor, drag mode, touch move, touch click
};

class TvLink {
public:
    static constexpr std::uint16_t TvPort = 8080;

    // `clock` gives the rest after a pairing hello and measures each answer's
    // whole-answer limit.
    TvLink(Network& network, Clock& clock, LinkLimits limits = {});

    // Sends one command to `target`, pairing first when the link is not paired
    // (a Pass never pairs). True when every request succeeded; false at the
    // first that failed, and the link is then unpaired. Never throws. May be
    // re-entered while a request's caller lets pending messages run: a nested
    // call shares the pairing, nothing else.
    [[nodiscard]] bool Post(const TvTarget& target, const TvCommand& command) noexcept;

    [[nodiscard]] bool Paired() const noexcept { return paired_; }
    // The next command pairs again (a new choice of TV, or a failure seen by the caller).
    void Unpair() noexcept { paired_ = false; }

private:
    bool RunCommand(const TvTarget& target, const TvCommand& command);
    bool Send(std::string_view host, const UdapRequest& request, const ExchangeLimits& limits);

    Network& network_;
    Clock& clock_;
    const LinkLimits limits_;
    bool paired_ = false; // true after a pairing hello that succeeded
};

} // namespace brisvane
