#include "mousearea/Tracking.h"

#include <array>
#include <optional>

namespace brisvane {
namespace {

// One edge test: when the coordinate lies beyond Edge (below it for a low
// edge, above it for a high one), the pointer goes to the Opposite limit.
struct WrapRule {
    WrapEdge Name;
    std::int32_t ScreenPoint::*Coordinate;
    bool BeyondIsBelow;
    std::int32_t TrackingLimits::*Edge;
    std::int32_t TrackingLimits::*Opposite;
};

// Tried in this order; only the first that holds acts in a look, so a corner
// takes two looks (horizontal first).
constexpr std::array<WrapRule, 4> WrapRules{{
    {WrapEdge::Left, &ScreenPoint::X, true, &TrackingLimits::Left, &TrackingLimits::Right},
    {WrapEdge::Right, &ScreenPoint::X, false, &TrackingLimits::Right, &TrackingLimits::Left},
    {WrapEdge::Top, &ScreenPoint::Y, true, &TrackingLimits::Top, &TrackingLimits::Bottom},
    {WrapEdge::Bottom, &ScreenPoint::Y, false, &TrackingLimits::Bottom, &TrackingLimits::Top},
}};

bool IsBeyond(const WrapRule& rule, ScreenPoint p, const TrackingLimits& limits)
{
    const std::int32_t value = p.*rule.Coordinate;
    const std::int32_t edge = limits.*rule.Edge;
    return rule.BeyondIsBelow ? value < edge : value > edge;
}

} // namespace

TrackingLimits ComputeTrackingLimits(WindowBounds b, std::int32_t border, std::int32_t caption)
{
    return {
        b.Left + border + TrackingMargin,
        b.Left + b.Width - border - TrackingMargin,
        b.Top + border + caption + TrackingMargin,
        b.Top + b.Height - border - TrackingMargin,
    };
}

std::optional<Wrap> WrapAt(ScreenPoint p, const TrackingLimits& limits)
{
    for (const WrapRule& rule : WrapRules) {
        if (!IsBeyond(rule, p, limits)) continue;
        ScreenPoint target = p;
        target.*rule.Coordinate = limits.*rule.Opposite;
        return Wrap{rule.Name, target};
    }
    return std::nullopt;
}

bool IsBeyond(WrapEdge edge, ScreenPoint p, const TrackingLimits& limits)
{
    return IsBeyond(WrapRules[static_cast<std::size_t>(edge)], p, limits);
}

bool IsStale(const WarpWatch& warp, ScreenPoint p, std::uint32_t nowMs)
{
    return warp.Pending && p == warp.OldPlace && nowMs - warp.AtMs < StaleReadingMs;
}

MoveUnits::MoveUnits(std::int32_t dpi) : dpi_(dpi > 0 ? dpi : UnitDpi)
{
}

namespace {

// Whole units of rest plus the pixels, rounded toward zero; the rest keeps the remainder.
std::int32_t TakeUnits(std::int64_t& rest, std::int32_t pixels, std::int32_t dpi)
{
    rest += static_cast<std::int64_t>(pixels) * MoveUnits::UnitDpi;
    const std::int64_t units = rest / dpi;
    rest -= units * dpi;
    return static_cast<std::int32_t>(units);
}

} // namespace

ScreenPoint MoveUnits::Convert(std::int32_t dx, std::int32_t dy)
{
    return {TakeUnits(restX_, dx, dpi_), TakeUnits(restY_, dy, dpi_)};
}

} // namespace brisvane
