#include "ui/Controls.h"

#include "ui/Application.h"
#include "ui/Form.h"

#include <commctrl.h>

#include <utility>

namespace brisvane::ui {
namespace {

constexpr const char* ButtonClass = "BrisvaneButton";
constexpr const char* LabelClass = "BrisvaneLabel";
constexpr UINT_PTR SubclassId = 1;

HINSTANCE Instance() { return GetModuleHandleA(nullptr); }

int NextControlId()
{
    static int id = 1000;
    return ++id;
}

// The system button's own procedure, which ours hands messages on to.
WNDPROC buttonBaseProc = nullptr;

// The system button without CS_DBLCLKS: two quick presses are two clicks, as a
// user of a remote expects from pressing "Vol+" twice. Its procedure is ours,
// so that a button needs no subclass: under Wine a subclassed window costs a
// window-property lookup in the server on every message it receives.
void RegisterButtonClass()
{
    static bool done = false;
    if (done) return;
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    if (!GetClassInfoExA(nullptr, "BUTTON", &wc)) return;
    wc.cbSize = sizeof wc;
    wc.style &= ~static_cast<UINT>(CS_DBLCLKS);
    wc.hInstance = Instance();
    wc.lpszClassName = ButtonClass;
    buttonBaseProc = wc.lpfnWndProc;
    wc.lpfnWndProc = &Button::WindowProc;
    done = RegisterClassExA(&wc) != 0;
}

void RegisterLabelClass()
{
    static bool done = false;
    if (done) return;
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = &Label::WindowProc;
    wc.hInstance = Instance();
    wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    wc.lpszClassName = LabelClass;
    done = RegisterClassExA(&wc) != 0;
}

HWND CreateChild(Form& parent, DWORD exStyle, const char* className, const std::string& text, DWORD style,
                 ControlPlace place)
{
    return CreateWindowExA(exStyle, className, text.c_str(), WS_CHILD | WS_VISIBLE | style, place.left, place.top,
                           place.width, place.height, parent.Handle(),
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(NextControlId())), Instance(), nullptr);
}

} // namespace

// ---- Control ----

Control::Control(Form& parent, HWND hwnd) : parent_(parent), hwnd_(hwnd)
{
    if (hwnd_ == nullptr) return;
    SetWindowLongPtrA(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SendMessageA(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(parent.Font()), FALSE);
}

// A control whose window has gone (its form destroyed it first) has nothing left
// to do: the link was cut at WM_NCDESTROY.
Control::~Control()
{
    if (hwnd_ == nullptr) return;
    HWND hwnd = hwnd_;
    Unlink();
    DestroyWindow(hwnd);
}

void Control::Unlink() noexcept
{
    if (subclassed_) RemoveWindowSubclass(hwnd_, &Control::SubclassProc, SubclassId);
    subclassed_ = false;
    SetWindowLongPtrA(hwnd_, GWLP_USERDATA, 0);
    hwnd_ = nullptr;
}

void Control::Subclass()
{
    subclassed_ = SetWindowSubclass(hwnd_, &Control::SubclassProc, SubclassId, reinterpret_cast<DWORD_PTR>(this));
}

Control* Control::FromHandle(HWND hwnd)
{
    if (hwnd == nullptr) return nullptr;
    char name[32] = {};
    GetClassNameA(hwnd, name, sizeof name);
    const std::string cls = name;
    if (cls != ButtonClass && cls != LabelClass && lstrcmpiA(name, "Edit") != 0) return nullptr;
    return reinterpret_cast<Control*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
}

std::string Control::Caption() const
{
    const int length = GetWindowTextLengthA(hwnd_);
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    const int got = GetWindowTextA(hwnd_, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(got > 0 ? got : 0));
    return text;
}

void Control::SetCaption(const std::string& caption)
{
    SetWindowTextA(hwnd_, caption.c_str());
    InvalidateRect(hwnd_, nullptr, TRUE);
}

RECT Control::Place() const
{
    RECT r{};
    GetWindowRect(hwnd_, &r);
    MapWindowPoints(HWND_DESKTOP, parent_.Handle(), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

LRESULT CALLBACK Control::SubclassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR /*id*/,
                                       DWORD_PTR self)
{
    auto* control = reinterpret_cast<Control*>(self);
    if (control == nullptr || control->hwnd_ != hwnd) return DefSubclassProc(hwnd, message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        const LRESULT result = DefSubclassProc(hwnd, message, wParam, lParam);
        control->Unlink();
        return result;
    }
    return control->HandleMessage(message, wParam, lParam);
}

// Until the object is linked (while the window is being created) and after it
// is unlinked, messages go straight to the base procedure.
LRESULT Control::RouteClassMessage(WNDPROC base, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* control = reinterpret_cast<Control*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    if (control == nullptr || control->hwnd_ != hwnd || control->baseProc_ != base)
        return CallWindowProcA(base, hwnd, message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        const LRESULT result = CallWindowProcA(base, hwnd, message, wParam, lParam);
        control->Unlink();
        return result;
    }
    return control->HandleMessage(message, wParam, lParam);
}

LRESULT Control::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    return Default(message, wParam, lParam);
}

LRESULT Control::Default(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (baseProc_ != nullptr) return CallWindowProcA(baseProc_, hwnd_, message, wParam, lParam);
    return DefSubclassProc(hwnd_, message, wParam, lParam);
}

// ---- Button ----

Button::Button(Form& parent, const std::string& caption, ControlPlace place, ButtonFont font)
    : Control(parent, (RegisterButtonClass(),
                       CreateChild(parent, 0, ButtonClass, caption, WS_TABSTOP | BS_OWNERDRAW, place)))
{
    UseClassProc(buttonBaseProc);
    SetFont(font);
}

LRESULT CALLBACK Button::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return RouteClassMessage(buttonBaseProc, hwnd, message, wParam, lParam);
}

void Button::SetFont(ButtonFont font)
{
    fontStyle_ = font;
    font_ = SharedSansSerifFont(font.pixelHeight, font.bold);
    InvalidateRect(hwnd_, nullptr, TRUE);
}

void Button::Click()
{
    if (OnClick) Application::Instance().Guard(OnClick);
}

void Button::HandleCommand(WORD notification)
{
    if (notification == BN_CLICKED) Click();
}

void Button::Draw(const DRAWITEMSTRUCT& item)
{
    HDC dc = item.hDC;
    RECT face = item.rcItem;
    const bool pushed = (item.itemState & ODS_SELECTED) != 0;
    const bool focused = (item.itemState & ODS_FOCUS) != 0;

    FillRect(dc, &face, parent_.BackgroundBrush());
    if (focused) {
        // The focused button gets the dark outline of an active button.
        FrameRect(dc, &face, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        InflateRect(&face, -1, -1);
    }
    DrawFrameControl(dc, &face, DFC_BUTTON, DFCS_BUTTONPUSH | (pushed ? DFCS_PUSHED : 0));

    RECT text = face;
    if (pushed) OffsetRect(&text, 1, 1);
    const std::string caption = Caption();
    HGDIOBJ oldFont = SelectObject(dc, font_);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, fontStyle_.colour.value_or(GetSysColor(COLOR_WINDOWTEXT)));
    DrawTextA(dc, caption.c_str(), static_cast<int>(caption.size()), &text,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(dc, oldFont);

    if (focused) {
        RECT ring = face;
        InflateRect(&ring, -4, -4);
        DrawFocusRect(dc, &ring);
    }
}

LRESULT Button::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    auto& app = Application::Instance();
    switch (message) {
    case WM_KEYDOWN: {
        // Our handler first; the key is not changed, so the button's own handling
        // (the space bar presses it) still runs afterwards.
        WORD key = static_cast<WORD>(wParam);
        if (OnKeyDown) app.Guard([&] { OnKeyDown(key); });
        const LRESULT result = Default(message, wParam, lParam);
        if (wParam == VK_RETURN) Click(); // Enter acts on the focused button
        return result;
    }
    case WM_SYSKEYDOWN:
        parent_.RouteSystemKey(static_cast<WORD>(wParam), OnKeyDown);
        return Default(message, wParam, lParam);
    case WM_SYSCHAR:
        if (parent_.TakeSystemChar()) return 0;
        return Default(message, wParam, lParam);
    case WM_CONTEXTMENU: {
        POINT at{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        if (lParam == -1) { // from the keyboard: open at the button's centre
            RECT r{};
            GetWindowRect(hwnd_, &r);
            at = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        }
        bool handled = false;
        if (OnContextPopup) app.Guard([&] { OnContextPopup(at, handled); });
        if (!handled && Popup != nullptr) Popup->Open(parent_.Handle(), at);
        return 0;
    }
    default:
        return Default(message, wParam, lParam);
    }
}

// ---- Label ----

Label::Label(Form& parent, const std::string& caption, ControlPlace place, bool autoSize)
    : Control(parent, (RegisterLabelClass(), CreateChild(parent, 0, LabelClass, caption, 0, place)))
{
    if (autoSize) FitToText();
}

void Label::FitToText()
{
    HDC dc = GetDC(hwnd_);
    HGDIOBJ old = SelectObject(dc, parent_.Font());
    const std::string caption = Caption();
    SIZE size{};
    GetTextExtentPoint32A(dc, caption.c_str(), static_cast<int>(caption.size()), &size);
    TEXTMETRICA metrics{};
    GetTextMetricsA(dc, &metrics);
    SelectObject(dc, old);
    ReleaseDC(hwnd_, dc);
    SetWindowPos(hwnd_, nullptr, 0, 0, size.cx, metrics.tmHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Label::Paint()
{
    PAINTSTRUCT ps{};
    HDC dc = BeginPaint(hwnd_, &ps);
    RECT client{};
    GetClientRect(hwnd_, &client);
    FillRect(dc, &client, parent_.BackgroundBrush()); // transparent: the form's colour shows
    HGDIOBJ old = SelectObject(dc, parent_.Font());
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    const std::string caption = Caption();
    const UINT format = DT_CENTER | DT_WORDBREAK | DT_NOPREFIX;
    RECT measured = client;
    DrawTextA(dc, caption.c_str(), static_cast<int>(caption.size()), &measured, format | DT_CALCRECT);
    RECT text = client;
    text.top += ((client.bottom - client.top) - (measured.bottom - measured.top)) / 2;
    DrawTextA(dc, caption.c_str(), static_cast<int>(caption.size()), &text, format);
    SelectObject(dc, old);
    EndPaint(hwnd_, &ps);
}

LRESULT CALLBACK Label::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* label = reinterpret_cast<Label*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    if (label == nullptr || label->hwnd_ != hwnd) return DefWindowProcA(hwnd, message, wParam, lParam);
    auto& app = Application::Instance();
    switch (message) {
    case WM_NCDESTROY:
        label->Unlink();
        return DefWindowProcA(hwnd, message, wParam, lParam);
    case WM_PAINT:
        label->Paint();
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_LBUTTONDOWN:
        label->clickMark_ = true;
        SetCapture(hwnd);
        return 0;
    case WM_LBUTTONUP: {
        const bool wasMarked = std::exchange(label->clickMark_, false);
        if (GetCapture() == hwnd) ReleaseCapture();
        RECT client{};
        GetClientRect(hwnd, &client);
        const POINT at{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        if (wasMarked && PtInRect(&client, at) && label->OnClick) app.Guard(label->OnClick);
        return 0;
    }
    case WM_LBUTTONDBLCLK:
        label->clickMark_ = false;
        if (label->OnDblClick) app.Guard(label->OnDblClick);
        return 0;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
        return 0; // presses over a label stay with the label
    case WM_SETTEXT: {
        const LRESULT result = DefWindowProcA(hwnd, message, wParam, lParam);
        InvalidateRect(hwnd, nullptr, FALSE);
        return result;
    }
    default:
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

// ---- Edit ----

Edit::Edit(Form& parent, ControlPlace place, bool masked)
    : Control(parent, CreateChild(parent, WS_EX_CLIENTEDGE, "EDIT", "",
                                  WS_TABSTOP | ES_AUTOHSCROLL | (masked ? ES_PASSWORD : 0), place))
{
    SendMessageA(hwnd_, EM_SETLIMITTEXT, 0, 0); // no length limit
    Subclass();
}

LRESULT Edit::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_KEYDOWN) {
        WORD key = static_cast<WORD>(wParam);
        if (OnKeyDown) Application::Instance().Guard([&] { OnKeyDown(key); });
    } else if (message == WM_SYSKEYDOWN) {
        parent_.RouteSystemKey(static_cast<WORD>(wParam), OnKeyDown);
    } else if (message == WM_SYSCHAR && parent_.TakeSystemChar()) {
        return 0;
    } else if (message == WM_CHAR && (wParam == '\r' || wParam == 0x1B)) {
        return 0; // Enter and Escape type nothing into the field
    }
    return Default(message, wParam, lParam);
}

// ---- PopupMenu ----

PopupMenu::PopupMenu() : menu_(CreatePopupMenu()) {}

void PopupMenu::AddItem(const std::string& caption, std::function<void()> onClick)
{
    handlers_.push_back(std::move(onClick));
    AppendMenuA(menu_.get(), MF_STRING, handlers_.size(), caption.c_str());
}

void PopupMenu::AddSeparator()
{
    AppendMenuA(menu_.get(), MF_SEPARATOR, 0, nullptr);
}

void PopupMenu::Open(HWND owner, POINT at)
{
    SetForegroundWindow(owner);
    const UINT command = static_cast<UINT>(TrackPopupMenu(menu_.get(), TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_LEFTALIGN,
                                                          at.x, at.y, 0, owner, nullptr));
    PostMessageA(owner, WM_NULL, 0, 0);
    if (command == 0 || command > handlers_.size()) return;
    if (const auto& handler = handlers_[command - 1]) Application::Instance().Guard(handler);
}

} // namespace brisvane::ui
