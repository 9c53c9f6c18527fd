#include "mousearea/Tracking.h"

#include <array>
#include <optional>

namespace brisvane {
namespace {

// One edge test: when the coordinate lies beyond Edge (below it for a low
// edge, above it for a high one), the pointer goes to the Opposite limit.
struct WrapRule {
    std::int32_t ScreenPoint::*Coordinate;
    bool BeyondIsBelow;
    std::int32_t TrackingLimits::*Edge;
    std::int32_t TrackingLimits::*Opposite;
};

// Tried in this order; only the first that holds acts in a tick, so a corner
// takes two ticks (horizontal first).
constexpr std::array<WrapRule, 4> WrapRules{{
    {&ScreenPoint::X, true, &TrackingLimits::Left, &TrackingLimits::Right},
    {&ScreenPoint::X, false, &TrackingLimits::Right, &TrackingLimits::Left},
    {&ScreenPoint::Y, true, &TrackingLimits::Top, &TrackingLimits::Bottom},
    {&ScreenPoint::Y, false, &TrackingLimits::Bottom, &TrackingLimits::Top},
}};

bool IsBeyond(const WrapRule& rule, ScreenPoint p, const TrackingLimits& limits)
{
    const std::int32_t value = p.*rule.Coordinate;
    const std::int32_t edge = limits.*rule.Edge;
    return rule.BeyondIsBelow ? value < edge : value > edge;
}

// Wraps at the first edge the pointer is beyond; returns the jump it asked
// the pointer to take, none when it did not wrap.
std::optional<ScreenPoint> WrapAtEdge(TrackingHost& host, ScreenPoint p)
{
    const TrackingLimits limits = ComputeTrackingLimits(host.PadBounds(), host.BorderMetric(), host.CaptionMetric());
    for (const WrapRule& rule : WrapRules) {
        if (!IsBeyond(rule, p, limits)) continue;
        ScreenPoint target = p;
        target.*rule.Coordinate = limits.*rule.Opposite;
        host.SetCursorPos(target);
        return ScreenPoint{target.X - p.X, target.Y - p.Y};
    }
    return std::nullopt;
}

// Moves the point the next movement is measured from by the wrap's jump: the
// way up to the wrap counts, the jump itself never does.
void ShiftBy(ScreenPoint& lastCursorPos, ScreenPoint jump)
{
    lastCursorPos.X += jump.X;
    lastCursorPos.Y += jump.Y;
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

namespace {

// A reading of the pointer's old place soon after the pad's warp: a late report.
bool IsStale(const WarpWatch& warp, ScreenPoint p, std::uint32_t nowMs)
{
    return warp.Pending && p == warp.OldPlace && nowMs - warp.AtMs < StaleReadingMs;
}

void Track(TrackingHost& host, bool paired, ScreenPoint& lastCursorPos, WarpWatch* warp, std::uint32_t nowMs)
{
    ScreenPoint p = host.GetCursorPos();
    if (warp != nullptr) {
        if (IsStale(*warp, p, nowMs)) return; // no movement, and no wrap of a place the pointer has left
        // A jump still waiting for the new place: seen elsewhere than the old
        // place, the warp has taken; seen there still, the wrap below runs
        // again from the same point and would count the jump twice.
        if (warp->Pending && warp->Unseen && p != warp->OldPlace) ShiftBy(lastCursorPos, *warp->Unseen);
        warp->Pending = false;
        warp->Unseen.reset();
    }
    if (const std::optional<ScreenPoint> jump = WrapAtEdge(host, p)) {
        // The reading right after the warp does not end the watch: it may come
        // before a late report of the old place.
        if (warp != nullptr) *warp = {true, p, nowMs, std::nullopt};
        const ScreenPoint oldPlace = p;
        p = host.GetCursorPos(); // the system may have put it elsewhere than asked
        // Still the old place: wait for a reading of the new one, which then
        // carries this reading's movement too.
        if (warp != nullptr && p == oldPlace) {
            warp->Unseen = jump;
            return;
        }
        ShiftBy(lastCursorPos, *jump);
    }
    const ScreenPoint last = lastCursorPos;
    // Recorded before the send: a failing send processes pending messages, and a
    // tick nested there must measure from here and keep what it records.
    lastCursorPos = p;
    if (!host.ClickTimerEnabled() && paired && p != last) host.SendMove(p.X - last.X, p.Y - last.Y);
}

} // namespace

void TrackingTick(TrackingHost& host, bool paired, ScreenPoint& lastCursorPos, WarpWatch& warp, std::uint32_t nowMs)
{
    Track(host, paired, lastCursorPos, &warp, nowMs);
}

void TrackingTick(TrackingHost& host, bool paired, ScreenPoint& lastCursorPos)
{
    Track(host, paired, lastCursorPos, nullptr, 0);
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
