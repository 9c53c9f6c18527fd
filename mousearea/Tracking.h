// Pointer tracking of the touch pad: movement becomes relative touch moves, and
// the pointer wraps at the pad's edges so the pad never runs out.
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

// What a tick needs of the system, the pad window and the command client.
class TrackingHost {
public:
    virtual ~TrackingHost() = default;
    virtual ScreenPoint GetCursorPos() = 0;
    virtual void SetCursorPos(ScreenPoint position) = 0; // the system may clamp it
    virtual WindowBounds PadBounds() = 0;                // asked at every tick
    virtual std::int32_t BorderMetric() = 0;             // SM_CYBORDER, asked at every tick
    virtual std::int32_t CaptionMetric() = 0;            // SM_CYCAPTION, asked at every tick
    virtual bool ClickTimerEnabled() = 0;
    virtual void SendMove(std::int32_t dx, std::int32_t dy) = 0; // one "move" command
};

// How long after a warp a reading of the pointer's old place is taken for a
// late report rather than for movement: the system may still hand out the
// position from before the warp for a while (Wine does under load).
inline constexpr std::uint32_t StaleReadingMs = 50;

// What the pad remembers of its own last warp. Pending from the warp until the
// pointer has been seen anywhere but its old place by a later reading, or
// until StaleReadingMs have passed.
struct WarpWatch {
    bool Pending = false;
    ScreenPoint OldPlace{}; // where the pointer was read just before the warp
    std::uint32_t AtMs = 0; // when, on the clock the readings are given with
    // The warp's jump while no reading has shown the new place yet.
    std::optional<ScreenPoint> Unseen;
};

// One reading of the pointer: at a mouse message over the pad or a tick of its
// safety timer. lastCursorPos is where the previous reading saw the pointer;
// each move carries the whole way since then. A wrap moves lastCursorPos by
// its jump, so that the way up to the wrap is sent and the jump is not. A
// movement is sent only while the link is paired. nowMs is the time of the reading
// (a wrapping millisecond count).
void TrackingTick(TrackingHost& host, bool paired, ScreenPoint& lastCursorPos, WarpWatch& warp, std::uint32_t nowMs);

// The same with no memory of earlier warps: every reading counts as it is.
void TrackingTick(TrackingHost& host, bool paired, ScreenPoint& lastCursorPos);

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
