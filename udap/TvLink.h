// The command client: turns one remote command into UDAP requests to the active
// television, pairs on demand and keeps the link state.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "settings/TvProfile.h"
#include "udap/Clock.h"
#include "udap/CommandKind.h"
#include "udap/Connector.h"
#include "udap/Envelopes.h"
#include "udap/Exchange.h"
#include "udap/LinkState.h"

namespace brisvane {

// What the command client needs of the main window and of the system.
class LinkHost {
public:
    virtual ~LinkHost() = default;
    virtual void SetWindowColour(LinkColour colour) = 0;  // paint the main window
    virtual void ProcessPendingMessages() = 0;            // failure path: let queued messages run once
    virtual std::uint32_t TickCount() = 0;                // GetTickCount
    virtual void Sleep(std::uint32_t ms) = 0;
};

// Time limits by request group.
struct LinkLimits {
    ExchangeLimits Paced{500, 500, 2000, 10000};    // pairing hello, show key, key input
    ExchangeLimits Touch{5000, 5000, 2000, 10000};  // cursor, drag mode, touch move, touch click
};

class TvLink {
public:
    static constexpr std::uint16_t TvPort = 8080;

    // The host gives the tick count and the sleep; `clock` measures each
    // answer's whole-answer limit.
    TvLink(LinkState& state, const TvProfiles& profiles, LinkHost& host, Connector& connector,
           LinkLimits limits = {}, MonotonicClock& clock = SteadyClock());

    // Never throws; the outcome shows in state.Paired, state.LastMenuKeyTick and
    // the window colour. May be re-entered from the host's ProcessPendingMessages.
    void PostCmdToTv(int tv, std::int32_t code, CommandKind kind, std::int32_t x, std::int32_t y) noexcept;

private:
    bool RunCommand(int tv, std::int32_t code, CommandKind kind, std::int32_t x, std::int32_t y);
    bool Send(std::string_view host, const UdapRequest& request, const ExchangeLimits& limits);
    void TakeFailurePath() noexcept;

    // References only: a nested call shares them but no state of the outer call.
    LinkState& state_;
    const TvProfiles& profiles_;
    LinkHost& host_;
    Connector& connector_;
    const LinkLimits limits_;
    MonotonicClock& clock_;
};

} // namespace brisvane
