// The touch pad: a modal window over the remote whose pointer movement, clicks
// and double clicks drive the television's pointer. Its rules are the
// controller's; the window forwards its messages there and carries out what
// the controller asks of it with Win32 calls.
#pragma once

#include <cstdint>
#include <optional>

#include "mousearea/PadController.h"
#include "mousearea/PadHost.h"
#include "mousearea/PadView.h"
#include "ui/Controls.h"
#include "ui/Form.h"
#include "ui/Timer.h"

namespace brisvane {

class TFormMouseArea : public ui::Form, private PadView {
public:
    // The pad stays above `owner` and takes `colour`, the remote's colour.
    TFormMouseArea(HWND owner, COLORREF colour, PadHost& host);

    void FormKeyDown(WORD& key) { controller_.KeyPressed(key); }
    // The safety timer's tick.
    void tmrCheckMousePosTimer() { controller_.TrackingTick(); }
    void FormShow();
    void tmrClickTimer() { controller_.ClickTimerExpired(); }
    void FormClick() { controller_.Click(); }
    // Handlers of the pad's message map. A press the pad does not take (see
    // PressReachesPad) is taken here, so that the form sees no press at all.
    bool FormDblClick(const ui::FormMessage& message);
    bool FormRightPress(const ui::FormMessage& message);
    bool WMPress(const ui::FormMessage& message) const;
    void WMLeftRelease() { controller_.ButtonReleased(); }
    void WMMouseMove() { controller_.MouseMoved(); }
    void WMMouseLeave() { controller_.MouseLeft(); }
    void WMActivate(const ui::FormMessage& message);
    void WMShowWindow(const ui::FormMessage& message);
    void WMWindowPosChanged() { controller_.PositionChanged(); }
    void WMDestroy() { controller_.Destroyed(); }
    // True when the system command is refused.
    bool WMSysCommand(const ui::FormMessage& message) const;
    void WMDpiChanged();
    // The system's settings, the display or the theme changed: metrics read
    // before may have changed with them.
    void WMMetricsChanged() { controller_.MetricsChanged(); }
    // Covers the main window again, after it changed its place or size.
    void FollowMainWindow();

    [[nodiscard]] ui::Label& Label() { return *lblMouseArea_; }
    [[nodiscard]] ui::Timer& TrackingTimer() { return *tmrCheckMousePos_; }
    [[nodiscard]] ui::Timer& ClickTimer() { return *tmrClick_; }
    [[nodiscard]] const PadController& Controller() const { return controller_; }

private:
    // Centred on the pad's outer size (see LabelPosition).
    void CentreLabel();
    // False for a press that the pad does not take (see PressReachesPad).
    bool PressOnFreeArea(int x, int y) const;

    // PadView
    ScreenPoint CursorPos() override;
    bool SetCursorPos(ScreenPoint position) override;
    std::uint32_t TickCount() override;
    bool Confine(ScreenRect area) override;
    std::optional<ScreenRect> Confinement() override;
    void FreePointer() override;
    bool HasCapture() override;
    void TakeCapture() override;
    void GiveCaptureBack() override;
    bool ShownAndActive() override;
    WindowBounds PadBounds() override;
    void PlacePad(WindowBounds bounds) override;
    std::optional<WindowBounds> MainWindowBounds() override;
    FrameMetrics ReadFrameMetrics() override;
    std::int32_t PadDpi() override { return WindowDpi(); }
    void ClosePad() override { Close(); }
    bool ClickTimerEnabled() override;
    void EnableClickTimer(bool enabled) override;
    void EnableTrackingTimer(bool enabled) override;

    HWND owner_;
    PadController controller_;
    // Made and owned by the form, in this order.
    ui::Timer* tmrCheckMousePos_ = nullptr;
    ui::Label* lblMouseArea_ = nullptr;
    ui::Timer* tmrClick_ = nullptr;
};

} // namespace brisvane
