// Pointer tracking of the touch pad, its arithmetic: where the pad wraps the
// pointer so that the pad never runs out, and how pixels become the moves sent.
#pragma once

#include <cstdint>
#include <optional>

namespace brisvane {

struct ScreenPoint {
    std::int32_t X = 0;
    std::int32_t Y = 0;
    friend bool operator==(const ScreenPoint&, const ScreenPoint&) = default;
};

// Outer bounds of a window in screen pixels, frame and title bar included.
struct WindowBounds {
    std::int32_t Left = 0;
    std::int32_t Top = 0;
    std::int32_t Width = 0;
    std::int32_t Height = 0;
};

// The pointer is inside while Left <= X <= Right and Top <= Y <= Bottom.
struct TrackingLimits {
    std::int32_t Left = 0;
    std::int32_t Right = 0;
    std::int32_t Top = 0;
    std::int32_t Bottom = 0;
    friend bool operator==(const TrackingLimits&, const TrackingLimits&) = default;
};

// Distance kept from the frame, in pixels.
inline constexpr std::int32_t TrackingMargin = 4;

// border is SM_CYBORDER (used on both axes), caption SM_CYCAPTION (top only).
TrackingLimits ComputeTrackingLimits(WindowBounds bounds, std::int32_t border, std::int32_t caption);

// The pad's four edges, in the order they are tried.
enum class WrapEdge { Left, Right, Top, Bottom };

// Where a pointer at `p` is put: on the opposite limit of the first edge it is
// beyond (horizontal first, so a corner takes two looks). None while inside.
struct Wrap {
    WrapEdge Edge;
    ScreenPoint Target;
};
std::optional<Wrap> WrapAt(ScreenPoint p, const TrackingLimits& limits);

// Whether `p` lies beyond that edge.
bool IsBeyond(WrapEdge edge, ScreenPoint p, const TrackingLimits& limits);

// How long after a warp a reading of the pointer's old place is taken for a
// late report rather than for movement: the system may still hand out the
// position from before the warp for a while (Wine does under load).
inline constexpr std::uint32_t StaleReadingMs = 50;

// What the pad remembers of its own last warp. Pending from the warp until the
// pointer has been seen anywhere but its old place by a later reading, or
// until StaleReadingMs have passed.
struct WarpWatch {
    bool Pending = false;
    ScreenPoint OldPlace{};         // where the pointer was read just before the warp
    std::uint32_t AtMs = 0;         // when, on the clock the readings are given with
    WrapEdge Edge = WrapEdge::Left; // the edge it wrapped at
    // The warp's jump while no reading has shown the new place yet.
    std::optional<ScreenPoint> Unseen;
};

// A reading of the pointer's old place soon after the pad's warp: a late report.
bool IsStale(const WarpWatch& warp, ScreenPoint p, std::uint32_t nowMs);

// The pad's moves in 96-DPI units rather than screen pixels, so that the same
// hand motion moves the set's pointer as far at every display scale. What a
// division leaves is kept for the next move: over many moves nothing is lost.
class MoveUnits {
public:
    explicit MoveUnits(std::int32_t dpi = UnitDpi);
    // The move in units; {0, 0} when it is still too small to send.
    ScreenPoint Convert(std::int32_t dx, std::int32_t dy);

    static constexpr std::int32_t UnitDpi = 96;

private:
    std::int32_t dpi_;
    // In 1/dpi of a unit, always smaller than one unit either way.
    std::int64_t restX_ = 0;
    std::int64_t restY_ = 0;
};

} // namespace brisvane
