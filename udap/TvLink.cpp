#include "udap/TvLink.h"

#include <optional>

#include "net/GetRequest.h"

namespace brisvane {
namespace {

// The touch-pad kinds: each sends one request with the touch limits; any
// other kind has none.
std::optional<UdapRequest> TouchRequest(const TvCommand& command)
{
    switch (command.Kind) {
    case CommandKind::Cursor:
        return MakeCursor();
    case CommandKind::Drag:
        return MakeDragMode(command.Code);
    case CommandKind::Move:
        return MakeTouchMove(command.X, command.Y);
    case CommandKind::Click:
        return MakeTouchClick();
    case CommandKind::Key:
    case CommandKind::Pass:
        break;
    }
    return std::nullopt;
}

} // namespace

TvLink::TvLink(Network& network, Clock& clock, LinkLimits limits) : network_(network), clock_(clock), limits_(limits)
{
}

bool TvLink::Post(const TvTarget& target, const TvCommand& command) noexcept
{
    bool succeeded = false;
    try {
        succeeded = RunCommand(target, command);
    } catch (...) {
        succeeded = false; // whatever went wrong, the command failed
    }
    if (!succeeded) paired_ = false;
    return succeeded;
}

// Returns false at the first request that fails; what was done before stays done.
bool TvLink::RunCommand(const TvTarget& target, const TvCommand& command)
{
    if (command.Kind == CommandKind::Pass) return Send(target.IpAddress, MakeShowKey(), limits_.Paced);

    if (!paired_) {
        if (!Send(target.IpAddress, MakePairingHello(target.PairingKey), limits_.Paced)) return false;
        clock_.Sleep(10);
        paired_ = true;
    }

    if (command.Kind == CommandKind::Key) {
        if (command.Code <= 0) return true;
        return Send(target.IpAddress, MakeKeyInput(command.Code), limits_.Paced);
    }
    if (const auto touch = TouchRequest(command)) return Send(target.IpAddress, *touch, limits_.Touch);
    return true; // a value outside the kinds only pairs
}

bool TvLink::Send(std::string_view host, const UdapRequest& request, const ExchangeLimits& limits)
{
    if (!IsUsableHostText(host)) return false; // it would break the request head
    return Exchange(network_, host, TvPort, WireRequest(host, request), limits, clock_) == ExchangeOutcome::Success;
}

} // namespace brisvane
