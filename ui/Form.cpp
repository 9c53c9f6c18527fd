#include "ui/Form.h"

#include <algorithm>
#include <string>
#include <utility>

#include "ui/Application.h"
#include "ui/Control.h"
#include "ui/Dpi.h"
#include "ui/Fonts.h"
#include "ui/SystemError.h"
#include "ui/Timer.h"

namespace brisvane::ui {
namespace {

HINSTANCE Instance()
{
    return GetModuleHandleA(nullptr);
}

// Forms report double clicks on their free area and show the program's icon.
void RegisterFormClass(const char* className)
{
    WNDCLASSEXA wc{};
    wc.style = CS_DBLCLKS;
    wc.hIcon = LoadIconA(Instance(), MAKEINTRESOURCEA(1));
    if (wc.hIcon == nullptr) wc.hIcon = LoadIconA(nullptr, reinterpret_cast<LPCSTR>(IDI_APPLICATION));
    wc.hIconSm = wc.hIcon;
    wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    wc.lpszClassName = className;
    Window::RegisterOwnClass(wc);
}

} // namespace

Form::Form(const FormOptions& options)
    : Window(*this), style_(options.style), exStyle_(options.exStyle), left_(options.left), top_(options.top),
      clientWidth_(options.clientWidth), clientHeight_(options.clientHeight), colour_(options.colour)
{
    RegisterFormClass(options.className);
    brush_.reset(CreateSolidBrush(colour_));
    // Made at its 96-DPI size; its DPI is known once it exists.
    RECT frame{0, 0, options.clientWidth, options.clientHeight};
    AdjustWindowRectEx(&frame, options.style, FALSE, options.exStyle);
    const HWND hwnd = Create({options.exStyle, options.className, options.caption, options.style, options.left,
                              options.top, frame.right - frame.left, frame.bottom - frame.top, options.owner, nullptr});
    if (hwnd == nullptr) {
        const DWORD error = GetLastError(); // read before anything else can change it
        ThrowSystemError(error, std::string("Cannot create the window ") + options.className);
    }
    dpi_ = windowDpi_ = DpiOfWindow(hwnd_);
    font_ = SharedSansSerifFont(Scaled(FormFontHeight), false);
    if (dpi_ != BaseDpi) PlaceForDpi();
}

void Form::PlaceForDpi()
{
    RECT frame{0, 0, Scaled(clientWidth_), Scaled(clientHeight_)};
    AdjustWindowRectForDpi(frame, style_, exStyle_, windowDpi_);
    SetWindowPos(hwnd_, nullptr, Scaled(left_), Scaled(top_), frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

SIZE Form::FrameSize() const
{
    RECT frame{0, 0, 0, 0};
    AdjustWindowRectForDpi(frame, style_, exStyle_, windowDpi_);
    return {frame.right - frame.left, frame.bottom - frame.top};
}

void Form::LayOut(int dpi, int left, int top)
{
    const bool rescaled = dpi != dpi_;
    dpi_ = dpi;
    const SIZE frame = FrameSize();
    SetWindowPos(hwnd_, nullptr, left, top, Scaled(clientWidth_) + frame.cx, Scaled(clientHeight_) + frame.cy,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    if (rescaled) FollowLayoutDpi();
}

void Form::ChangeDpi(int dpi, const RECT& suggested)
{
    dpi_ = windowDpi_ = dpi;
    SetWindowPos(hwnd_, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                 suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
    FollowLayoutDpi();
}

void Form::FollowLayoutDpi()
{
    font_ = SharedSansSerifFont(Scaled(FormFontHeight), false);
    for (const auto& control : ownedControls_) control->FollowDpi();
    RepaintAll();
}

// The one place a form is torn down: timers stopped first (no tick reaches a
// half-gone form), then the window and its children, then the owned objects
// (members, after this body) whose windows are already gone.
Form::~Form()
{
    for (Timer* timer : timers_) timer->SetEnabled(false);
    DropEvents();
    DestroyHandle();
}

void Form::DropEvents()
{
    messageMap_.clear();
    OnKeyDown = nullptr;
    OnClose = nullptr;
    OnShow = nullptr;
    OnClick = nullptr;
    TakesSystemKey = nullptr;
}

void Form::MapHandler(UINT message, MessageHandler handler)
{
    const auto found = std::find_if(messageMap_.begin(), messageMap_.end(),
                                    [message](const MapEntry& entry) { return entry.Message == message; });
    if (found != messageMap_.end()) {
        found->Handler = std::move(handler);
    } else {
        messageMap_.push_back({message, std::move(handler)});
    }
}

bool Form::Maps(UINT message) const
{
    return std::any_of(messageMap_.begin(), messageMap_.end(),
                       [message](const MapEntry& entry) { return entry.Message == message; });
}

bool Form::RunMapped(UINT message, WPARAM wParam, LPARAM lParam)
{
    const auto found = std::find_if(messageMap_.begin(), messageMap_.end(),
                                    [message](const MapEntry& entry) { return entry.Message == message; });
    if (found == messageMap_.end()) return false;
    // A copy: the handler may change the map (or the form drop it) while it runs.
    const MessageHandler handler = found->Handler;
    bool taken = false;
    Application::Instance().Guard([&] { taken = handler({message, wParam, lParam}); });
    return taken;
}

void Form::DestroyHandle()
{
    if (hwnd_ != nullptr) {
        HWND hwnd = hwnd_;
        DestroyWindow(hwnd); // WM_NCDESTROY unlinks the object
        hwnd_ = nullptr;
    }
}

Form* Form::FromHandle(HWND hwnd)
{
    return dynamic_cast<Form*>(Window::FromHandle(hwnd));
}

void Form::SetColour(COLORREF colour)
{
    if (colour == colour_ && brush_) return;
    colour_ = colour;
    brush_.reset(CreateSolidBrush(colour));
    RepaintAll();
}

// The children too: the label and the buttons' surroundings show the form's colour.
void Form::RepaintAll()
{
    if (hwnd_ != nullptr) RedrawWindow(hwnd_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

void Form::RouteSystemKey(WORD key, const std::function<void(WORD& key)>& onKeyDown)
{
    // Noted before the handler runs: a handler that processes pending messages
    // may meet the character inside.
    dropSystemChar_ = TakesSystemKey && TakesSystemKey(key);
    if (onKeyDown)
        Application::Instance().Guard([&] {
            WORD plain = key;
            onKeyDown(plain);
        });
}

RECT Form::Bounds() const
{
    RECT r{};
    if (hwnd_ != nullptr) GetWindowRect(hwnd_, &r);
    return r;
}

void Form::SetBounds(int left, int top, int width, int height)
{
    SetWindowPos(hwnd_, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

void Form::SetTop(int top)
{
    const RECT r = Bounds();
    SetWindowPos(hwnd_, nullptr, r.left, top, 0, 0, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOSIZE);
}

void Form::Show()
{
    if (OnShow) Application::Instance().Guard(OnShow);
    ShowWindow(hwnd_, SW_SHOW);
    UpdateWindow(hwnd_);
    FocusFirstControl();
}

void Form::FocusFirstControl()
{
    HWND focus = GetFocus();
    if (focus != nullptr && IsChild(hwnd_, focus)) return;
    HWND first = GetNextDlgTabItem(hwnd_, nullptr, FALSE);
    SetFocus(first != nullptr ? first : hwnd_);
}

void Form::Close()
{
    if (modal_) {
        if (modalResult_ == ModalResultNone) modalResult_ = ModalResultCancel;
        return;
    }
    if (isMain_) {
        if (closing_) return; // a nested handler may ask again
        closing_ = true;
        if (OnClose) Application::Instance().Guard(OnClose);
        Application::Instance().Terminate();
        return;
    }
    ShowWindow(hwnd_, SW_HIDE);
}

void Form::RemoveTimer(Timer* timer)
{
    timers_.erase(std::remove(timers_.begin(), timers_.end(), timer), timers_.end());
}

bool Form::HandleTimer(UINT_PTR id)
{
    // Found first and fired after the search: a handler may stop or destroy
    // timers, and the list is not touched again once it runs.
    const auto found = std::find_if(timers_.begin(), timers_.end(), [id](const Timer* t) { return t->Id() == id; });
    if (found == timers_.end()) return false;
    (*found)->Fire();
    return true;
}

LRESULT Form::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    auto& app = Application::Instance();
    switch (message) {
    case WM_CLOSE:
        app.Guard([this] { Close(); });
        return 0;
    case WM_ERASEBKGND: {
        RECT r{};
        GetClientRect(hwnd_, &r);
        FillRect(reinterpret_cast<HDC>(wParam), &r, brush_.get());
        return 1;
    }
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORSTATIC:
        SetBkColor(reinterpret_cast<HDC>(wParam), colour_);
        return reinterpret_cast<LRESULT>(brush_.get());
    case WM_COMMAND:
        if (lParam != 0) {
            if (Control* control = Control::FromHandle(reinterpret_cast<HWND>(lParam))) {
                app.Guard([&] { control->HandleCommand(HIWORD(wParam)); });
                return 0;
            }
        }
        break;
    case WM_DRAWITEM: {
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        if (Control* control = Control::FromHandle(item->hwndItem)) {
            control->Draw(*item);
            return TRUE;
        }
        break;
    }
    case WM_TIMER:
        if (HandleTimer(wParam)) return 0;
        break;
    case WM_LBUTTONDOWN:
        if (!RunMapped(message, wParam, lParam)) clicks_.Press(hwnd_);
        return 0;
    case WM_LBUTTONUP:
        if (clicks_.Release(hwnd_, lParam) && OnClick) app.Guard(OnClick);
        RunMapped(message, wParam, lParam);
        return 0;
    case WM_LBUTTONDBLCLK:
        // The double click stands for its second press; its release clicks nothing.
        clicks_.SecondPress();
        RunMapped(message, wParam, lParam);
        return 0;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
        RunMapped(message, wParam, lParam);
        return 0;
    case WM_DPICHANGED:
        // Both halves of wParam carry the new DPI (the same on both axes).
        if (HIWORD(wParam) != 0 && lParam != 0) {
            const RECT suggested = *reinterpret_cast<const RECT*>(lParam);
            app.Guard([&] { ChangeDpi(HIWORD(wParam), suggested); });
            RunMapped(message, wParam, lParam);
        }
        return 0;
    case WM_MOUSEMOVE:
        if (RunMapped(message, wParam, lParam)) return 0;
        if (Maps(WM_MOUSELEAVE)) WatchForLeave(); // asked over the client area, which the pointer can leave
        break;
    case WM_MOUSELEAVE:
        leaveWatched_ = false;
        RunMapped(message, wParam, lParam);
        return 0;
    case WM_SYSCOLORCHANGE:
        RepaintAll(); // captions and labels take the new text colour
        break;
    case WM_SYSKEYDOWN:
        break; // the key's path asked the form already (RouteSystemKey)
    case WM_ACTIVATE:
        return HandleActivate(wParam, lParam);
    default:
        if (RunMapped(message, wParam, lParam)) return 0;
        break;
    }
    return Default(message, wParam, lParam);
}

// The focus goes back to the control that had it when the form was left.
LRESULT Form::HandleActivate(WPARAM wParam, LPARAM lParam)
{
    if (LOWORD(wParam) != WA_INACTIVE) {
        if (savedFocus_ != nullptr && IsWindow(savedFocus_) && IsChild(hwnd_, savedFocus_)) {
            SetFocus(savedFocus_);
        } else {
            FocusFirstControl();
        }
        RunMapped(WM_ACTIVATE, wParam, lParam);
        return 0;
    }
    HWND focus = GetFocus();
    savedFocus_ = (focus != nullptr && IsChild(hwnd_, focus)) ? focus : nullptr;
    const LRESULT result = Default(WM_ACTIVATE, wParam, lParam);
    RunMapped(WM_ACTIVATE, wParam, lParam);
    return result;
}

void Form::WatchForLeave()
{
    if (leaveWatched_) return;
    TRACKMOUSEEVENT watch{};
    watch.cbSize = sizeof watch;
    watch.dwFlags = TME_LEAVE;
    watch.hwndTrack = hwnd_;
    leaveWatched_ = TrackMouseEvent(&watch) != FALSE;
}

} // namespace brisvane::ui
