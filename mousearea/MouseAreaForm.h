// The touch pad: a modal window over the remote whose pointer movement, clicks
// and double clicks drive the television's pointer.
#pragma once

#include "mousearea/ClickGestures.h"
#include "mousearea/Tracking.h"
#include "ui/Controls.h"
#include "ui/Form.h"
#include "ui/Timer.h"

#include <memory>

namespace brisvane {

class TFormMouseArea : public ui::Form, private TrackingHost, private GestureHost {
public:
    TFormMouseArea();
    ~TFormMouseArea() override;

    void FormKeyDown(WORD& key);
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

protected:
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void ReadFrameMetrics();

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
    void EnableTrackingTimer(bool enabled) override;
    void SendClick() override;
    void SendDrag() override;

    // SM_CYBORDER and SM_CYCAPTION, read when the pad is made and again when the
    // system announces a change of its settings, display or theme: they cannot
    // change otherwise, and under Wine every SM_CYCAPTION query realises fonts.
    std::int32_t borderMetric_ = 0;
    std::int32_t captionMetric_ = 0;
    std::unique_ptr<ui::Timer> tmrCheckMousePos_;
    std::unique_ptr<ui::Label> lblMouseArea_;
    std::unique_ptr<ui::Timer> tmrClick_;
};

// The pad while it exists, empty otherwise.
extern TFormMouseArea* FormMouseArea;
// The pointer position seen at the previous tracking tick.
extern ScreenPoint LastCursorPos;

} // namespace brisvane
