// The touch pad's rules: pointer movement becomes relative touch moves with a
// wrap at the pad's edges, clicks and double clicks become touch clicks and
// drag mode, and while the pad is shown and active it holds the pointer and
// the mouse. It speaks to its window through PadView and to the remote through
// PadHost; the window only forwards its messages here.
#pragma once

#include <cstdint>
#include <optional>

#include "mousearea/PadHost.h"
#include "mousearea/PadView.h"
#include "mousearea/PadWindow.h"
#include "mousearea/Tracking.h"

namespace brisvane {

// Period of the one-shot click timer.
inline constexpr unsigned ClickDelayMs = 200;
// The pad tracks the pointer at its mouse messages; a slow timer also looks
// now and then, for a pointer that left the pad faster than messages follow.
inline constexpr unsigned TrackingSafetyPeriodMs = 250;

class PadController {
public:
    // Reads the frame metrics and where the pointer is: a tick can run before
    // the pad is shown (inside a failing cursor request), and it measures
    // from there, not from the screen's corner.
    PadController(PadView& view, PadHost& host);

    // ---- the window's messages ----
    void Shown();
    // Read at handling time against the last position sent: messages the
    // system merged while a request blocked lose nothing.
    void MouseMoved() { Track(); }
    // Watched, so that a pointer that still gets out is read at once. Read and
    // wrapped first, from where it got to: the confinement taken again
    // afterwards then has nothing to pull in.
    void MouseLeft();
    void ButtonReleased() { TakeMouseBack(); }
    void Activated() { HoldPointer(); }
    void Deactivated() { LetPointerGo(); }
    void Hidden() { LetPointerGo(); }
    void Destroyed() { LetPointerGo(); }
    void PositionChanged();
    // The safety timer's tick: a look at the pointer between mouse messages,
    // and the pointer and mouse taken back if something else took them.
    void TrackingTick();
    void RightPressed() { Leave(); } // the press closes it, not the release
    void KeyPressed(std::uint16_t virtualKey);
    // True when the system command is refused.
    [[nodiscard]] bool SystemCommand(std::uint64_t commandType) const { return RefusesSystemCommand(commandType); }
    void Click();
    void DoubleClick();
    void ClickTimerExpired();
    // Another scale: the metrics and the units of the moves are renewed, and
    // the pad is put over the main window again, which has its own size there.
    void DpiChanged();
    // The main window changed its place or size: the pad covers it again.
    void FollowMainWindow();
    void MetricsChanged() { metrics_ = view_.ReadFrameMetrics(); }

    // The pointer position seen at the previous look; where the pointer was
    // when the pad was made until the first look.
    ScreenPoint LastCursorPos{};

private:
    // One look at the pointer, at a mouse message or a tick, unless paused.
    void Track();
    // Wraps at the first edge the pointer is beyond; the jump it asked for,
    // none when it did not wrap.
    std::optional<ScreenPoint> WrapAtEdge(ScreenPoint p, const TrackingLimits& limits);
    void SendMove(ScreenPoint from, ScreenPoint to);
    // While the pad is shown and active: keeps the pointer inside the pad's
    // window rectangle, so that a fast stroke stops at its edge, past the wrap
    // limit, over the pad; and holds the mouse. The system hands a held
    // mouse's messages over another program's window to the pad only while a
    // button is down, so the confinement is what keeps a stroke on the pad.
    void HoldPointer();
    void Confine();
    // Gives both back: whenever the pad deactivates, hides, closes or leaves.
    void LetPointerGo();
    // After a release over the pad: the click's own hold of the mouse ended
    // with it. Only that is taken back: the confinement is untouched by a
    // click, and the click timer just started should not wait on more.
    void TakeMouseBack();
    // A right click or Escape: the pointer is free before the pad goes.
    void Leave();
    void EnableTracking(bool enabled);

    PadView& view_;
    PadHost& host_;
    FrameMetrics metrics_;
    // Paused while the touch click is sent.
    bool tracking_ = true;
    // From a right click or Escape until the pad is shown again.
    bool leaving_ = false;
    // The pointer is confined by the pad: asked to askedFor_, kept by the
    // system in granted_ (which trims a confinement to the desktop).
    bool confined_ = false;
    ScreenRect askedFor_{};
    ScreenRect granted_{};
    WarpWatch warp_;
    MoveUnits units_;
};

} // namespace brisvane
