// What the touch pad's controller needs of its window and of the system: the
// pointer, its confinement and the mouse's capture, the pad window's state and
// place, and its two timers. The Win32 form implements it; the tests fake it.
#pragma once

#include <cstdint>
#include <optional>

#include "mousearea/PadWindow.h"
#include "mousearea/Tracking.h"

namespace brisvane {

// SM_CYBORDER and SM_CYCAPTION at the pad's DPI.
struct FrameMetrics {
    std::int32_t Border = 0;
    std::int32_t Caption = 0;
};

class PadView {
public:
    virtual ~PadView() = default;

    // The pointer, and the clock its readings are taken on (a wrapping millisecond count).
    virtual ScreenPoint CursorPos() = 0;
    // False when the system refused the move; it may also put the pointer
    // elsewhere than asked (at the desktop's edge).
    virtual bool SetCursorPos(ScreenPoint position) = 0;
    virtual std::uint32_t TickCount() = 0;

    // Keeps the pointer inside `area`; false when the system refused. The
    // system may trim the area (to the desktop).
    virtual bool Confine(ScreenRect area) = 0;
    // Where the system keeps the pointer now (the whole desktop while nothing
    // confines it); none when it cannot say.
    virtual std::optional<ScreenRect> Confinement() = 0;
    virtual void FreePointer() = 0;

    // The mouse's capture, by the pad.
    virtual bool HasCapture() = 0;
    virtual void TakeCapture() = 0;
    virtual void GiveCaptureBack() = 0;

    virtual bool ShownAndActive() = 0;
    // The pad's outer bounds, and those of the main window it covers (none
    // without one).
    virtual WindowBounds PadBounds() = 0;
    virtual void PlacePad(WindowBounds bounds) = 0;
    virtual std::optional<WindowBounds> MainWindowBounds() = 0;
    virtual FrameMetrics ReadFrameMetrics() = 0;
    virtual std::int32_t PadDpi() = 0;
    virtual void ClosePad() = 0;

    // The one-shot click timer (enabling starts a fresh full period; the
    // controller never enables a running one) and the tracking timer.
    virtual bool ClickTimerEnabled() = 0;
    virtual void EnableClickTimer(bool enabled) = 0;
    virtual void EnableTrackingTimer(bool enabled) = 0;
};

} // namespace brisvane
