#include "udap/TvLink.h"

#include "keypad/KeyCodes.h" // the key table: which codes clear the menu tick

#include <optional>

namespace brisvane {
namespace {

// The touch-pad kinds: each sends one request with the touch limits; any
// other kind has none.
std::optional<UdapRequest> TouchRequest(CommandKind kind, std::int32_t code, std::int32_t x, std::int32_t y)
{
    switch (kind) {
    case CommandKind::Cursor:
        return MakeCursor();
    case CommandKind::Drag:
        return MakeDragMode(code);
    case CommandKind::Move:
        return MakeTouchMove(x, y);
    case CommandKind::Click:
        return MakeTouchClick();
    case CommandKind::Key:
    case CommandKind::Pass:
        break;
    }
    return std::nullopt;
}

} // namespace

TvLink::TvLink(LinkState& state, const TvProfiles& profiles, LinkHost& host, Connector& connector,
               LinkLimits limits, MonotonicClock& clock)
    : state_(state), profiles_(profiles), host_(host), connector_(connector), limits_(limits), clock_(clock)
{
}

void TvLink::PostCmdToTv(int tv, std::int32_t code, CommandKind kind, std::int32_t x,
                         std::int32_t y) noexcept
{
    bool succeeded = false;
    try {
        succeeded = RunCommand(tv, code, kind, x, y);
        if (succeeded) host_.SetWindowColour(LinkColour::Silver);
    } catch (...) {
        succeeded = false;  // whatever went wrong, the command failed
    }
    if (!succeeded) TakeFailurePath();
}

// Returns false at the first request that fails; what was done before stays done.
bool TvLink::RunCommand(int tv, std::int32_t code, CommandKind kind, std::int32_t x, std::int32_t y)
{
    // Copies, taken now: a nested call may change the profiles while this one runs.
    const TvProfile profile = TvProfiles::IsValidNumber(tv) ? profiles_[tv] : TvProfile{};

    if (kind == CommandKind::Pass) return Send(profile.IpAddress, MakeShowKey(), limits_.Paced);

    if (!state_.Paired) {
        if (!Send(profile.IpAddress, MakePairingHello(profile.PairingKey), limits_.Paced)) return false;
        host_.Sleep(10);
        state_.Paired = true;
    }

    if (kind == CommandKind::Key) {
        if (code <= 0) return true;
        if (!Send(profile.IpAddress, MakeKeyInput(code), limits_.Paced)) return false;
        state_.LastMenuKeyTick = ClearsMenuTick(code) ? 0 : host_.TickCount();
        return true;
    }
    if (const auto touch = TouchRequest(kind, code, x, y)) return Send(profile.IpAddress, *touch, limits_.Touch);
    return true; // a value outside the kinds only pairs
}

bool TvLink::Send(std::string_view host, const UdapRequest& request, const ExchangeLimits& limits)
{
    if (!IsUsableHostText(host)) return false;  // it would break the request head
    return Exchange(connector_, host, TvPort, WireRequest(host, request), limits, clock_) == ExchangeOutcome::Success;
}

// Each step runs even when the one before threw: the link must end unpaired
// and the thread must still rest, whatever the window does.
void TvLink::TakeFailurePath() noexcept
{
    state_.Paired = false;
    try {
        host_.SetWindowColour(LinkColour::Red);
    } catch (...) {
    }
    try {
        host_.ProcessPendingMessages();
    } catch (...) {
    }
    try {
        host_.Sleep(100);
    } catch (...) {
    }
}

} // namespace brisvane
