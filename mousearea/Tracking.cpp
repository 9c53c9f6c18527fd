#include "mousearea/Tracking.h"

#include <array>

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

// Wraps at the first edge the pointer is beyond; returns whether it did.
bool WrapAtEdge(TrackingHost& host, ScreenPoint p, ScreenPoint& lastCursorPos)
{
    const TrackingLimits limits = ComputeTrackingLimits(host.PadBounds(), host.BorderMetric(), host.CaptionMetric());
    for (const WrapRule& rule : WrapRules) {
        if (!IsBeyond(rule, p, limits)) continue;
        // Only the wrapped coordinate is reset: movement on the other axis still counts.
        lastCursorPos.*rule.Coordinate = limits.*rule.Opposite;
        ScreenPoint target = p;
        target.*rule.Coordinate = limits.*rule.Opposite;
        host.SetCursorPos(target);
        return true;
    }
    return false;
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
        warp->Pending = false;
    }
    if (WrapAtEdge(host, p, lastCursorPos)) {
        // The reading right after the warp does not end the watch: it may come
        // before a late report of the old place.
        if (warp != nullptr) *warp = {true, p, nowMs};
        p = host.GetCursorPos(); // the system may have put it elsewhere than asked
        // Still the old place: wait for a reading of the new one, which then
        // carries this reading's movement along the other axis too.
        if (warp != nullptr && p == warp->OldPlace) return;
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

} // namespace brisvane
