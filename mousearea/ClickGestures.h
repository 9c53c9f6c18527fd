// Clicks on the touch pad: a single click becomes a touch click once the
// double-click chance has passed; a double click switches drag mode on.
#pragma once

namespace brisvane {

// Period of the one-shot click timer.
inline constexpr unsigned ClickDelayMs = 200;
// The pad tracks the pointer at its mouse messages; a slow timer also looks
// now and then, for a pointer that left the pad faster than messages follow.
inline constexpr unsigned TrackingSafetyPeriodMs = 250;

class GestureHost {
public:
    virtual ~GestureHost() = default;
    virtual bool ClickTimerEnabled() = 0;
    // Enabling starts a fresh full period; the core never re-enables a running timer.
    virtual void EnableClickTimer(bool enabled) = 0;
    // Tracking on mouse messages and on the safety timer alike.
    virtual void EnableTracking(bool enabled) = 0;
    virtual void SendClick() = 0; // "click" command
    virtual void SendDrag() = 0;  // "drag" command with code 1: drag mode on
};

// A click while one is pending changes nothing: the delay counts from the first.
void OnPadClick(GestureHost& host);

// Cancels a pending click and switches drag mode on.
void OnPadDoubleClick(GestureHost& host);

// The click timer expired: send the pending click with tracking paused, so
// that no tick runs inside the request. A stale timer message (the timer was
// disabled after it had been queued) does nothing.
void OnClickTimer(GestureHost& host);

} // namespace brisvane
