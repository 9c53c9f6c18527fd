/*
 * Joins the pad's window to its controller in both directions. Messages arrive through the map set
 * up in the constructor, pass a thin handler and go on to controller_, which answers by calling
 * the PadView overrides in the second half, so one message can run through both halves before it
 * returns. The controller works in screen coordinates, so presses, which arrive in client
 * coordinates, are converted first. The label has to be centred again after each step here that
 * may resize the pad.
 */
#include "mousearea/MouseAreaForm.h"

#include "mousearea/PadWindow.h"
#include "ui/Application.h"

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

RECT RectOf(ScreenRect r)
{
    return {r.Left, r.Top, r.Right, r.Bottom};
}

ScreenRect ScreenRectOf(const RECT& r)
{
    return {r.left, r.top, r.right, r.bottom};
}

// Right and bottom lie just outside the rectangle, so plain differences give the size: {450, 119,
// 1135, 888} becomes 685 by 769.
WindowBounds BoundsOf(const RECT& r)
{
    return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

} // namespace

// The controller is made before the timers: it reads the pointer and the
// frame metrics before the tracking timer can tick.
TFormMouseArea::TFormMouseArea(HWND owner, COLORREF colour, PadHost& host)
    : ui::Form(PadOptions(owner, colour)), owner_(owner), controller_(*this, host)
{
    tmrCheckMousePos_ = &Make<ui::Timer>(TrackingSafetyPeriodMs, true, [this] { tmrCheckMousePosTimer(); });
    lblMouseArea_ = &Make<ui::Label>("Right click for exit from Mouse Area", ui::ControlPlace{0, 0, 167, 13}, true);
    tmrClick_ = &Make<ui::Timer>(ClickDelayMs, false, [this] { tmrClickTimer(); });
    OnShow = [this] { FormShow(); };
    OnKeyDown = [this](WORD& key) { FormKeyDown(key); };
    TakesSystemKey = [](WORD key) { return key == VK_ESCAPE; };
    OnClick = [this] { FormClick(); };

    // The pad's message map: each message goes on to the controller.
    Map(WM_LBUTTONDOWN, &TFormMouseArea::WMPress);
    Map(WM_LBUTTONDBLCLK, &TFormMouseArea::FormDblClick);
    Map(WM_RBUTTONDOWN, &TFormMouseArea::FormRightPress);
    // A quick second right press arrives as a double click instead of a button-down, so both
    // messages need the same handler.
    Map(WM_RBUTTONDBLCLK, &TFormMouseArea::FormRightPress);
    Map(WM_MBUTTONDOWN, &TFormMouseArea::WMPress);
    Map(WM_MBUTTONDBLCLK, &TFormMouseArea::WMPress);
    Map(WM_LBUTTONUP, &TFormMouseArea::WMLeftRelease);
    Map(WM_MOUSEMOVE, &TFormMouseArea::WMMouseMove);
    // Over the caption and frame only this message arrives. Its coordinates are screen ones,
    // unlike those of WM_MOUSEMOVE, but the shared handler reads neither: the controller asks for
    // the cursor position itself.
    Map(WM_NCMOUSEMOVE, &TFormMouseArea::WMMouseMove);
    Map(WM_MOUSELEAVE, &TFormMouseArea::WMMouseLeave);
    Map(WM_ACTIVATE, &TFormMouseArea::WMActivate);
    Map(WM_SHOWWINDOW, &TFormMouseArea::WMShowWindow);
    Map(WM_WINDOWPOSCHANGED, &TFormMouseArea::WMWindowPosChanged);
    Map(WM_DESTROY, &TFormMouseArea::WMDestroy);
    Map(WM_SYSCOMMAND, &TFormMouseArea::WMSysCommand);
    Map(WM_DPICHANGED, &TFormMouseArea::WMDpiChanged);
    Map(WM_SETTINGCHANGE, &TFormMouseArea::WMMetricsChanged);
    Map(WM_DISPLAYCHANGE, &TFormMouseArea::WMMetricsChanged);
    Map(WM_THEMECHANGED, &TFormMouseArea::WMMetricsChanged);
}

void TFormMouseArea::FormShow()
{
    controller_.Shown();
    CentreLabel();
}

bool TFormMouseArea::FormDblClick(const ui::FormMessage& message)
{
    if (!PressOnFreeArea(message.X(), message.Y())) return true;
    controller_.DoubleClick();
    return false;
}

bool TFormMouseArea::FormRightPress(const ui::FormMessage& message)
{
    if (!PressOnFreeArea(message.X(), message.Y())) return true;
    controller_.RightPressed();
    return false;
}

// Tells the controller nothing: a left click reaches it through OnClick, which starts the click
// timer.
bool TFormMouseArea::WMPress(const ui::FormMessage& message) const
{
    return !PressOnFreeArea(message.X(), message.Y());
}

void TFormMouseArea::WMActivate(const ui::FormMessage& message)
{
    // The high word carries the minimised state, so testing the whole WParam could take a
    // deactivation for an activation.
    if (LOWORD(message.WParam) != WA_INACTIVE) {
        controller_.Activated();
    } else {
        controller_.Deactivated();
    }
}

// Only hiding is passed on here; showing goes through FormShow.
void TFormMouseArea::WMShowWindow(const ui::FormMessage& message)
{
    if (message.WParam == FALSE) controller_.Hidden();
}

bool TFormMouseArea::WMSysCommand(const ui::FormMessage& message) const
{
    return controller_.SystemCommand(static_cast<std::uint64_t>(message.WParam));
}

void TFormMouseArea::WMDpiChanged()
{
    controller_.DpiChanged();
    CentreLabel();
}

void TFormMouseArea::FollowMainWindow()
{
    controller_.FollowMainWindow();
    CentreLabel();
}

void TFormMouseArea::CentreLabel()
{
    const RECT outer = Bounds();
    const RECT label = lblMouseArea_->Place();
    const auto at = LabelPosition(BoundsOf(outer), label.right - label.left, label.bottom - label.top);
    // SWP_NOSIZE makes the two zero sizes ignored, so the label keeps its own.
    SetWindowPos(lblMouseArea_->Handle(), nullptr, at.X, at.Y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

bool TFormMouseArea::PressOnFreeArea(int x, int y) const
{
    POINT at{x, y};
    ClientToScreen(hwnd_, &at);
    RECT client{};
    GetClientRect(hwnd_, &client);
    // A null target window means the screen, and the RECT is converted as its two corner points.
    // GetWindowRect below already gives screen coordinates.
    MapWindowPoints(hwnd_, nullptr, reinterpret_cast<POINT*>(&client), 2);
    RECT label{};
    GetWindowRect(lblMouseArea_->Handle(), &label);
    return PressReachesPad({at.x, at.y}, ScreenRectOf(client), ScreenRectOf(label));
}

// ---- PadView: the system and the window, for the controller ----

ScreenPoint TFormMouseArea::CursorPos()
{
    POINT p{};
    ::GetCursorPos(&p);
    return {p.x, p.y};
}

bool TFormMouseArea::SetCursorPos(ScreenPoint position)
{
    // The :: is needed because this member hides the Win32 function. On false, WrapAtEdge reports
    // no jump and the way to the edge counts as ordinary movement.
    return ::SetCursorPos(position.X, position.Y) != FALSE;
}

std::uint32_t TFormMouseArea::TickCount()
{
    return GetTickCount();
}

bool TFormMouseArea::Confine(ScreenRect area)
{
    const RECT r = RectOf(area);
    return ClipCursor(&r) != FALSE;
}

// With no confinement set, Windows reports the whole screen, so an empty result means only that
// the query failed.
std::optional<ScreenRect> TFormMouseArea::Confinement()
{
    RECT now{};
    if (!GetClipCursor(&now)) return std::nullopt;
    return ScreenRectOf(now);
}

// Lifts the confinement whoever set it, which is why LetPointerGo first compares the current
// rectangle with the granted one.
void TFormMouseArea::FreePointer()
{
    ClipCursor(nullptr);
}

bool TFormMouseArea::HasCapture()
{
    return GetCapture() == hwnd_;
}

void TFormMouseArea::TakeCapture()
{
    SetCapture(hwnd_);
}

void TFormMouseArea::GiveCaptureBack()
{
    // Releases the capture of whichever window in this thread holds it, so callers check
    // HasCapture first.
    ReleaseCapture();
}

bool TFormMouseArea::ShownAndActive()
{
    return IsWindowVisible(hwnd_) && GetActiveWindow() == hwnd_;
}

WindowBounds TFormMouseArea::PadBounds()
{
    return BoundsOf(Bounds());
}

void TFormMouseArea::PlacePad(WindowBounds bounds)
{
    SetBounds(bounds.Left, bounds.Top, bounds.Width, bounds.Height);
}

// An empty result, for no owner or a failed query, makes FollowMainWindow leave the pad where it
// is.
std::optional<WindowBounds> TFormMouseArea::MainWindowBounds()
{
    RECT r{};
    if (owner_ == nullptr || !GetWindowRect(owner_, &r)) return std::nullopt;
    return BoundsOf(r);
}

// At the pad's DPI. Read when the pad is made and again when the system
// announces a change of its settings, display, theme or the pad's DPI: they
// cannot change otherwise, and under Wine every SM_CYCAPTION query realises fonts.
FrameMetrics TFormMouseArea::ReadFrameMetrics()
{
    return {ui::SystemMetricForDpi(SM_CYBORDER, WindowDpi()), ui::SystemMetricForDpi(SM_CYCAPTION, WindowDpi())};
}

bool TFormMouseArea::ClickTimerEnabled()
{
    return tmrClick_->Enabled();
}

void TFormMouseArea::EnableClickTimer(bool enabled)
{
    tmrClick_->SetEnabled(enabled);
}

// Stops the safety timer alone; mouse messages still reach Track, which the controller's own
// tracking_ flag holds back.
void TFormMouseArea::EnableTrackingTimer(bool enabled)
{
    tmrCheckMousePos_->SetEnabled(enabled);
}

} // namespace brisvane
