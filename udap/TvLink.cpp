#include "udap/TvLink.h"

#include "keypad/KeyCodes.h" // the key table: which codes clear the menu tick

#include <algorithm>
#include <array>
#include <string>

namespace brisvane {
namespace {

// The touch-pad kinds: each sends one request with the touch limits.
struct TouchKind {
    std::string_view Name;
    UdapRequest (*Make)(std::int32_t code, std::int32_t x, std::int32_t y);
};

constexpr std::array<TouchKind, 4> TouchKinds{{
    {"cursor", [](std::int32_t, std::int32_t, std::int32_t) { return MakeCursor(); }},
    {"drag", [](std::int32_t code, std::int32_t, std::int32_t) { return MakeDragMode(code); }},
    {"move", [](std::int32_t, std::int32_t x, std::int32_t y) { return MakeTouchMove(x, y); }},
    {"click", [](std::int32_t, std::int32_t, std::int32_t) { return MakeTouchClick(); }},
}};

const TouchKind* FindTouchKind(std::string_view kind)
{
    const auto found = std::find_if(TouchKinds.begin(), TouchKinds.end(),
                                    [kind](const TouchKind& entry) { return entry.Name == kind; });
    return found == TouchKinds.end() ? nullptr : &*found;
}

} // namespace

TvLink::TvLink(LinkState& state, const TvProfiles& profiles, LinkHost& host, Connector& connector,
               LinkLimits limits, MonotonicClock& clock)
    : state_(state), profiles_(profiles), host_(host), connector_(connector), limits_(limits), clock_(clock)
{
}

void TvLink::PostCmdToTv(int tv, std::int32_t code, std::string_view kind, std::int32_t x,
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
bool TvLink::RunCommand(int tv, std::int32_t code, std::string_view kind, std::int32_t x, std::int32_t y)
{
    // Copies, taken now: a nested call may change the profiles while this one runs.
    const TvProfile profile = TvProfiles::IsValidNumber(tv) ? profiles_[tv] : TvProfile{};

    if (kind == "pass") return Send(profile.IpAddress, MakeShowKey(), limits_.Paced);

    if (!state_.Paired) {
        if (!Send(profile.IpAddress, MakePairingHello(profile.PairingKey), limits_.Paced)) return false;
        host_.Sleep(10);
        state_.Paired = true;
    }

    if (kind == "key") {
        if (code <= 0) return true;
        if (!Send(profile.IpAddress, MakeKeyInput(code), limits_.Paced)) return false;
        state_.LastMenuKeyTick = ClearsMenuTick(code) ? 0 : host_.TickCount();
        return true;
    }
    if (const TouchKind* touch = FindTouchKind(kind)) {
        return Send(profile.IpAddress, touch->Make(code, x, y), limits_.Touch);
    }
    return true;  // any other kind only pairs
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
