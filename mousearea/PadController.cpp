#include "mousearea/PadController.h"

#include <algorithm>

namespace brisvane {
namespace {

ScreenRect RectOf(WindowBounds b)
{
    return {b.Left, b.Top, b.Left + b.Width, b.Top + b.Height};
}

// Moves the point the next movement is measured from by the wrap's jump: the
// way up to the wrap counts, the jump itself never does.
void ShiftBy(ScreenPoint& lastCursorPos, ScreenPoint jump)
{
    lastCursorPos.X += jump.X;
    lastCursorPos.Y += jump.Y;
}

} // namespace

PadController::PadController(PadView& view, PadHost& host)
    : LastCursorPos(view.CursorPos()), view_(view), host_(host), metrics_(view.ReadFrameMetrics())
{
}

void PadController::Shown()
{
    // Where the confinement puts a pointer that is not over the pad yet: the
    // system's pull is no movement of the hand.
    const ScreenRect bounds = RectOf(view_.PadBounds());
    LastCursorPos = view_.CursorPos();
    if (bounds.Right > bounds.Left && bounds.Bottom > bounds.Top) {
        LastCursorPos.X = std::clamp<std::int32_t>(LastCursorPos.X, bounds.Left, bounds.Right - 1);
        LastCursorPos.Y = std::clamp<std::int32_t>(LastCursorPos.Y, bounds.Top, bounds.Bottom - 1);
    }
    warp_ = {};
    leaving_ = false;
    units_ = MoveUnits(view_.PadDpi());
}

void PadController::MouseLeft()
{
    Track();
    HoldPointer();
}

void PadController::PositionChanged()
{
    if (confined_) Confine(); // the confinement follows the pad
}

void PadController::TrackingTick()
{
    HoldPointer(); // taken back if something else took it meanwhile
    Track();
}

void PadController::KeyPressed(std::uint16_t virtualKey)
{
    if (ClosesPad(virtualKey)) Leave();
}

void PadController::DpiChanged()
{
    metrics_ = view_.ReadFrameMetrics();
    units_ = MoveUnits(view_.PadDpi());
    FollowMainWindow();
}

void PadController::FollowMainWindow()
{
    if (const std::optional<WindowBounds> main = view_.MainWindowBounds()) view_.PlacePad(*main);
}

// ---- tracking ----

void PadController::Track()
{
    if (!tracking_) return;
    const std::uint32_t nowMs = view_.TickCount();
    ScreenPoint p = view_.CursorPos();
    if (IsStale(warp_, p, nowMs)) return; // no movement, and no wrap of a place the pointer has left
    const TrackingLimits limits = ComputeTrackingLimits(view_.PadBounds(), metrics_.Border, metrics_.Caption);
    // A jump still waiting for the new place: seen elsewhere than the old
    // place and no longer beyond the edge it wrapped at, the warp has taken.
    // Seen at the old place, or still beyond that edge (the pointer moved on
    // where the warp never took it), the wrap below runs again from there and
    // its own jump is the one that counts.
    if (warp_.Pending && warp_.Unseen && p != warp_.OldPlace && !IsBeyond(warp_.Edge, p, limits))
        ShiftBy(LastCursorPos, *warp_.Unseen);
    warp_.Pending = false;
    warp_.Unseen.reset();
    if (const std::optional<ScreenPoint> jump = WrapAtEdge(p, limits)) {
        // The reading right after the warp does not end the watch: it may come
        // before a late report of the old place.
        warp_.Pending = true;
        warp_.OldPlace = p;
        warp_.AtMs = nowMs;
        const ScreenPoint oldPlace = p;
        p = view_.CursorPos(); // the system may have put it elsewhere than asked
        // Still the old place: wait for a reading of the new one, which then
        // carries this reading's movement too.
        if (p == oldPlace) {
            warp_.Unseen = jump;
            return;
        }
        ShiftBy(LastCursorPos, *jump);
    }
    const ScreenPoint last = LastCursorPos;
    // Recorded before the send: a failing send processes pending messages, and a
    // tick nested there must measure from here and keep what it records.
    LastCursorPos = p;
    if (!view_.ClickTimerEnabled() && host_.PadPaired() && p != last) SendMove(last, p);
}

std::optional<ScreenPoint> PadController::WrapAtEdge(ScreenPoint p, const TrackingLimits& limits)
{
    const std::optional<Wrap> wrap = WrapAt(p, limits);
    // A warp the system refused moved nothing: the pointer is where it was
    // read, and the way there is movement like any other.
    if (!wrap || !view_.SetCursorPos(wrap->Target)) return std::nullopt;
    warp_.Edge = wrap->Edge;
    return ScreenPoint{wrap->Target.X - p.X, wrap->Target.Y - p.Y};
}

void PadController::SendMove(ScreenPoint from, ScreenPoint to)
{
    const ScreenPoint units = units_.Convert(to.X - from.X, to.Y - from.Y);
    if (units.X != 0 || units.Y != 0) host_.PostPadCommand({0, CommandKind::Move, units.X, units.Y});
}

// ---- holding the pointer and the mouse ----

void PadController::HoldPointer()
{
    if (leaving_ || !view_.ShownAndActive()) return;
    Confine();
    if (tracking_ && !view_.HasCapture()) view_.TakeCapture();
}

void PadController::Confine()
{
    const ScreenRect bounds = RectOf(view_.PadBounds());
    // Looked at again at every tick: something else may have set or cleared
    // it. What the system keeps is compared with what it granted, never with
    // what was asked: it trims a pad partly off the desktop to the desktop.
    if (confined_ && bounds == askedFor_ && view_.Confinement() == granted_) return;
    if (!view_.Confine(bounds)) return;
    confined_ = true;
    askedFor_ = bounds;
    granted_ = view_.Confinement().value_or(bounds);
}

void PadController::LetPointerGo()
{
    if (confined_) {
        confined_ = false;
        // Left alone only when something else has confined the pointer since,
        // which shows as another rectangle than the one the system granted.
        const std::optional<ScreenRect> now = view_.Confinement();
        if (!now || *now == granted_) view_.FreePointer();
    }
    if (view_.HasCapture()) view_.GiveCaptureBack();
}

void PadController::TakeMouseBack()
{
    if (!leaving_ && tracking_ && !view_.HasCapture() && view_.ShownAndActive()) view_.TakeCapture();
}

void PadController::Leave()
{
    leaving_ = true;
    LetPointerGo();
    view_.ClosePad();
}

// ---- clicks ----

void PadController::Click()
{
    // Re-enabling a running timer would restart its period: the delay counts
    // from the first click.
    if (!view_.ClickTimerEnabled()) view_.EnableClickTimer(true);
}

void PadController::DoubleClick()
{
    view_.EnableClickTimer(false); // a pending click is cancelled
    host_.PostPadCommand({1, CommandKind::Drag});
}

// Sends the pending click with tracking paused, so that no tick runs inside
// the request. A stale timer message (the timer was disabled after it had
// been queued) does nothing.
void PadController::ClickTimerExpired()
{
    if (!view_.ClickTimerEnabled()) return;
    view_.EnableClickTimer(false); // acts once per click
    EnableTracking(false);
    host_.PostPadCommand({0, CommandKind::Click});
    EnableTracking(true);
}

void PadController::EnableTracking(bool enabled)
{
    tracking_ = enabled;
    view_.EnableTrackingTimer(enabled);
}

} // namespace brisvane
