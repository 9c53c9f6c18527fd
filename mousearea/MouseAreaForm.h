// The touch pad: a modal window over the remote whose pointer movement, clicks
// and double clicks drive the television's pointer.
#pragma once

#include "mousearea/ClickGestures.h"
#include "mousearea/PadHost.h"
#include "mousearea/Tracking.h"
#include "ui/Controls.h"
#include "ui/Form.h"
#include "ui/Timer.h"

#include <cstdint>
#include <memory>

namespace brisvane {

class TFormMouseArea : public ui::Form, private TrackingHost, private GestureHost {
public:
    // The pad stays above `owner` and takes `colour`, the remote's colour.
    TFormMouseArea(HWND owner, COLORREF colour, PadHost& host);

    void FormKeyDown(WORD& key);
    // The safety timer's tick: a look at the pointer between mouse messages.
    void tmrCheckMousePosTimer();
    void FormShow();
    void FormMouseDown(ui::MouseButton button);
    void FormDblClick();
    void tmrClickTimer();
    void FormClick();
    bool WMSysCommand(WPARAM commandType);

    [[nodiscard]] ui::Label& Label() { return *lblMouseArea_; }
    [[nodiscard]] ui::Timer& TrackingTimer() { return *tmrCheckMousePos_; }
    [[nodiscard]] ui::Timer& ClickTimer() { return *tmrClick_; }

    // The pointer position seen at the previous look; where the pointer was
    // when the pad was made until the first look.
    ScreenPoint LastCursorPos{};

private:
    void ReadFrameMetrics();
    // Centred on the pad's outer size (see LabelPosition).
    void CentreLabel();
    // One look at the pointer, at a mouse message or a tick, unless paused.
    void Track();
    // While the pad is shown and active: keeps the pointer inside the pad's
    // window rectangle, so that a fast stroke stops at its edge, past the wrap
    // limit, over the pad; and holds the mouse. The system hands a held
    // mouse's messages over another program's window to the pad only while a
    // button is down, so the confinement is what keeps a stroke on the pad.
    void HoldPointer();
    // Gives both back: whenever the pad deactivates, hides, closes or leaves tracking.
    void LetPointerGo();
    void Confine();
    // After a release over the pad.
    void TakeMouseBack();
    // A right click or Escape: the pointer is free before the pad goes.
    void Leave();
    // False for a press that the pad does not take (see PressReachesPad).
    bool PressOnFreeArea(int x, int y) const;

    // TrackingHost
    ScreenPoint GetCursorPos() override;
    void SetCursorPos(ScreenPoint position) override;
    WindowBounds PadBounds() override;
    std::int32_t BorderMetric() override;
    std::int32_t CaptionMetric() override;
    bool ClickTimerEnabled() override;
    void SendMove(std::int32_t dx, std::int32_t dy) override;
    // GestureHost
    void EnableClickTimer(bool enabled) override;
    void EnableTracking(bool enabled) override;
    void SendClick() override;
    void SendDrag() override;

    // SM_CYBORDER and SM_CYCAPTION at the pad's DPI, read when the pad is made
    // and again when the system announces a change of its settings, display,
    // theme or the pad's DPI: they cannot change otherwise, and under Wine every
    // SM_CYCAPTION query realises fonts.
    PadHost& host_;
    std::int32_t borderMetric_ = 0;
    std::int32_t captionMetric_ = 0;
    // Paused while the touch click is sent.
    bool tracking_ = true;
    // From a right click or Escape until the pad is shown again.
    bool leaving_ = false;
    // The pointer is confined by the pad (to confinedTo_).
    bool confined_ = false;
    RECT confinedTo_{};
    WarpWatch warp_;
    MoveUnits units_;
    // Made and owned by the form, in this order.
    ui::Timer* tmrCheckMousePos_ = nullptr;
    ui::Label* lblMouseArea_ = nullptr;
    ui::Timer* tmrClick_ = nullptr;
};

} // namespace brisvane
