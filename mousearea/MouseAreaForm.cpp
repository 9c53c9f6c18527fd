#include "mousearea/MouseAreaForm.h"

#include "mousearea/PadWindow.h"
#include "ui/Application.h"

#include <algorithm>

namespace brisvane {
namespace {

ui::FormOptions PadOptions(HWND owner, COLORREF colour)
{
    ui::FormOptions options;
    options.className = "TFormMouseArea";
    options.caption = "Brisvane - Mouse Area";
    // A dialog frame with a caption but no title-bar button at all.
    options.style = WS_POPUP | WS_CAPTION | WS_CLIPCHILDREN;
    options.exStyle = WS_EX_DLGMODALFRAME | WS_EX_TOPMOST;
    options.owner = owner;
    options.left = 450;
    options.top = 119;
    options.clientWidth = 685;
    options.clientHeight = 769;
    options.colour = colour;
    return options;
}

} // namespace

TFormMouseArea::TFormMouseArea(HWND owner, COLORREF colour, PadHost& host)
    : ui::Form(PadOptions(owner, colour)), host_(host)
{
    ReadFrameMetrics(); // before the tracking timer can tick
    // A tick can run before the pad is shown (inside a failing cursor request):
    // it measures from where the pointer is now, not from the screen's corner.
    LastCursorPos = GetCursorPos();
    tmrCheckMousePos_ = &Make<ui::Timer>(TrackingSafetyPeriodMs, true, [this] { tmrCheckMousePosTimer(); });
    lblMouseArea_ = &Make<ui::Label>("Right click for exit from Mouse Area", ui::ControlPlace{0, 0, 167, 13}, true);
    tmrClick_ = &Make<ui::Timer>(ClickDelayMs, false, [this] { tmrClickTimer(); });
    OnShow = [this] { FormShow(); };
    OnMouseDown = [this](ui::MouseButton button, int, int) { FormMouseDown(button); };
    OnKeyDown = [this](WORD& key) { FormKeyDown(key); };
    TakesSystemKey = [](WORD key) { return key == VK_ESCAPE; };
    OnSysCommand = [this](WPARAM type) { return WMSysCommand(type); };
    OnClick = [this] { FormClick(); };
    OnDblClick = [this] { FormDblClick(); };
    OnDpiChanged = [this] {
        ReadFrameMetrics();
        CentreLabel();
    };
    OnMetricsChanged = [this] { ReadFrameMetrics(); };
    AcceptsPress = [this](int x, int y) { return PressOnFreeArea(x, y); };
    // Read at handling time against the last position sent: messages the
    // system merged while a request blocked lose nothing.
    OnMouseMove = [this](ui::MouseArea) { Track(); };
    // Watched, so that a pointer that still gets out is read at once. Read and
    // wrapped first, from where it got to: the confinement taken again
    // afterwards then has nothing to pull in.
    OnMouseLeave = [this] {
        Track();
        HoldPointer();
    };
    OnMouseUp = [this](ui::MouseButton, int, int) { TakeMouseBack(); };
    OnActivate = [this] { HoldPointer(); };
    OnDeactivate = [this] { LetPointerGo(); };
    OnHide = [this] { LetPointerGo(); };
    OnDestroy = [this] { LetPointerGo(); };
    OnPositionChanged = [this] {
        if (confined_) Confine(); // the confinement follows the pad
    };
}

void TFormMouseArea::ReadFrameMetrics()
{
    borderMetric_ = ui::SystemMetricForDpi(SM_CYBORDER, Dpi());
    captionMetric_ = ui::SystemMetricForDpi(SM_CYCAPTION, Dpi());
}

void TFormMouseArea::Track()
{
    if (tracking_) TrackingTick(*this, host_.PadPaired(), LastCursorPos, warp_, GetTickCount());
}

void TFormMouseArea::HoldPointer()
{
    if (leaving_ || !IsWindowVisible(hwnd_) || GetActiveWindow() != hwnd_) return;
    Confine();
    if (tracking_ && GetCapture() != hwnd_) SetCapture(hwnd_);
}

void TFormMouseArea::Confine()
{
    const RECT bounds = Bounds();
    RECT now{};
    // Asked again at every tick: something else may have set or cleared it.
    if (confined_ && GetClipCursor(&now) && EqualRect(&now, &bounds)) return;
    if (ClipCursor(&bounds)) {
        confined_ = true;
        confinedTo_ = bounds;
    }
}

void TFormMouseArea::LetPointerGo()
{
    if (confined_) {
        confined_ = false;
        RECT now{};
        // Left alone when something else has confined the pointer since.
        if (!GetClipCursor(&now) || EqualRect(&now, &confinedTo_)) ClipCursor(nullptr);
    }
    if (GetCapture() == hwnd_) ReleaseCapture();
}

// The click's own hold of the mouse ended with the release. Only that is taken
// back: the confinement is untouched by a click, and the click timer just
// started should not wait on more.
void TFormMouseArea::TakeMouseBack()
{
    if (!leaving_ && tracking_ && GetCapture() != hwnd_ && IsWindowVisible(hwnd_) && GetActiveWindow() == hwnd_)
        SetCapture(hwnd_);
}

void TFormMouseArea::Leave()
{
    leaving_ = true;
    LetPointerGo();
    Close();
}

bool TFormMouseArea::PressOnFreeArea(int x, int y) const
{
    POINT at{x, y};
    ClientToScreen(hwnd_, &at);
    RECT client{};
    GetClientRect(hwnd_, &client);
    MapWindowPoints(hwnd_, nullptr, reinterpret_cast<POINT*>(&client), 2);
    RECT label{};
    GetWindowRect(lblMouseArea_->Handle(), &label);
    return PressReachesPad({at.x, at.y}, {client.left, client.top, client.right, client.bottom},
                           {label.left, label.top, label.right, label.bottom});
}

void TFormMouseArea::FormShow()
{
    // Where the confinement puts a pointer that is not over the pad yet: the
    // system's pull is no movement of the hand.
    const RECT bounds = Bounds();
    LastCursorPos = GetCursorPos();
    if (bounds.right > bounds.left && bounds.bottom > bounds.top) {
        LastCursorPos.X = std::clamp<std::int32_t>(LastCursorPos.X, bounds.left, bounds.right - 1);
        LastCursorPos.Y = std::clamp<std::int32_t>(LastCursorPos.Y, bounds.top, bounds.bottom - 1);
    }
    warp_ = {};
    leaving_ = false;
    units_ = MoveUnits(Dpi());
    CentreLabel();
}

void TFormMouseArea::CentreLabel()
{
    const RECT outer = Bounds();
    const RECT label = lblMouseArea_->Place();
    const auto at = LabelPosition({outer.left, outer.top, outer.right - outer.left, outer.bottom - outer.top},
                                  label.right - label.left, label.bottom - label.top);
    SetWindowPos(lblMouseArea_->Handle(), nullptr, at.X, at.Y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TFormMouseArea::FormMouseDown(ui::MouseButton button)
{
    if (button == ui::MouseButton::Right) Leave(); // the press closes it, not the release
}

void TFormMouseArea::FormKeyDown(WORD& key)
{
    if (ClosesPad(key)) Leave();
}

bool TFormMouseArea::WMSysCommand(WPARAM commandType)
{
    return RefusesSystemCommand(static_cast<std::uint64_t>(commandType));
}

void TFormMouseArea::tmrCheckMousePosTimer()
{
    HoldPointer(); // taken back if something else took it meanwhile
    Track();
}

void TFormMouseArea::FormClick()
{
    OnPadClick(*this);
}

void TFormMouseArea::FormDblClick()
{
    OnPadDoubleClick(*this);
}

void TFormMouseArea::tmrClickTimer()
{
    OnClickTimer(*this);
}

// ---- what tracking and gestures need of the system ----

ScreenPoint TFormMouseArea::GetCursorPos()
{
    POINT p{};
    ::GetCursorPos(&p);
    return {p.x, p.y};
}

void TFormMouseArea::SetCursorPos(ScreenPoint position)
{
    ::SetCursorPos(position.X, position.Y);
}

WindowBounds TFormMouseArea::PadBounds()
{
    const RECT r = Bounds();
    return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

std::int32_t TFormMouseArea::BorderMetric()
{
    return borderMetric_; // on both axes
}

std::int32_t TFormMouseArea::CaptionMetric()
{
    return captionMetric_;
}

bool TFormMouseArea::ClickTimerEnabled()
{
    return tmrClick_->Enabled();
}

void TFormMouseArea::SendMove(std::int32_t dx, std::int32_t dy)
{
    const ScreenPoint units = units_.Convert(dx, dy);
    if (units.X != 0 || units.Y != 0) host_.PostPadCommand({0, CommandKind::Move, units.X, units.Y});
}

void TFormMouseArea::EnableClickTimer(bool enabled)
{
    tmrClick_->SetEnabled(enabled);
}

void TFormMouseArea::EnableTracking(bool enabled)
{
    tracking_ = enabled;
    tmrCheckMousePos_->SetEnabled(enabled);
}

void TFormMouseArea::SendClick()
{
    host_.PostPadCommand({0, CommandKind::Click});
}

void TFormMouseArea::SendDrag()
{
    host_.PostPadCommand({1, CommandKind::Drag});
}

} // namespace brisvane
