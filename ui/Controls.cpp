/*
 * Builds a form's child controls on window classes of the program's own and turns their messages
 * into calls of the handlers set on them. A constructor registers the class, makes the window
 * through CreateChild, and only then sets font, size or text limit, since these act on the window.
 * A button is clicked by a notification through HandleCommand or by Enter through HandleMessage, a
 * label through its ClickTracker, and a menu item by the number that TrackPopupMenu returns. The
 * handlers of buttons, labels and menus run inside Application::Guard, so an exception ends in the
 * error box.
 */
#include "ui/Controls.h"

#include "ui/Application.h"
#include "ui/Form.h"

#include <utility>

namespace brisvane::ui {
namespace {

constexpr const char* ButtonClass = "BrisvaneButton";
constexpr const char* LabelClass = "BrisvaneLabel";
constexpr const char* EditClass = "BrisvaneEdit";

int NextControlId()
{
    static int id = 1000;
    return ++id;
}

// The system button without CS_DBLCLKS: two quick presses are two clicks, as a
// user of a remote expects from pressing "Vol+" twice. Like every control, it
// needs no subclass: under Wine a subclassed window costs a window-property
// lookup in the server on every message it receives.
void RegisterButtonClass()
{
    Window::RegisterSuperclass("BUTTON", ButtonClass, CS_DBLCLKS);
}

void RegisterLabelClass()
{
    WNDCLASSEXA wc{};
    // Without CS_DBLCLKS Windows would send no WM_LBUTTONDBLCLK, and the second press of a double
    // click would count as another click.
    wc.style = CS_DBLCLKS;
    wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    wc.lpszClassName = LabelClass;
    Window::RegisterOwnClass(wc);
}

} // namespace

// ---- Control ----

void Control::CreateChild(const char* className, DWORD exStyle, const std::string& text, DWORD style,
                          ControlPlace place)
{
    Create({exStyle, className, text, WS_CHILD | WS_VISIBLE | style, place.left, place.top, place.width, place.height,
            parent_.Handle(), reinterpret_cast<HMENU>(static_cast<INT_PTR>(NextControlId()))});
    if (hwnd_ != nullptr) SendMessageA(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(parent_.Font()), FALSE);
}

Control* Control::FromHandle(HWND hwnd)
{
    return dynamic_cast<Control*>(Window::FromHandle(hwnd));
}

std::string Control::Caption() const
{
    const int length = GetWindowTextLengthA(hwnd_);
    // Room for the closing null that GetWindowTextA writes; the resize below drops it again, and
    // leaves an empty string when nothing was copied.
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    const int got = GetWindowTextA(hwnd_, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(got > 0 ? got : 0));
    return text;
}

void Control::SetCaption(const std::string& caption)
{
    SetWindowTextA(hwnd_, caption.c_str());
    // Buttons and labels read the caption only while they draw, so a new one needs a repaint.
    InvalidateRect(hwnd_, nullptr, TRUE);
}

RECT Control::Place() const
{
    RECT r{};
    GetWindowRect(hwnd_, &r);
    MapWindowPoints(HWND_DESKTOP, parent_.Handle(), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// ---- Button ----

Button::Button(Form& parent, const std::string& caption, ControlPlace place, ButtonFont font) : Control(parent)
{
    RegisterButtonClass();
    CreateChild(ButtonClass, 0, caption, WS_TABSTOP | BS_OWNERDRAW, place);
    SetFont(font);
}

void Button::SetFont(ButtonFont font)
{
    fontStyle_ = font;
    // The font held before is not deleted: it is shared, and other buttons may be drawing with it.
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
        // Drawn one pixel further in, so that the push-button frame does not cover the outline.
        InflateRect(&face, -1, -1);
    }
    DrawFrameControl(dc, &face, DFC_BUTTON, DFCS_BUTTONPUSH | (pushed ? DFCS_PUSHED : 0));

    RECT text = face;
    // The caption moves right and down by a pixel, along with the pushed face.
    if (pushed) OffsetRect(&text, 1, 1);
    const std::string caption = Caption();
    HGDIOBJ oldFont = SelectObject(dc, font_);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, fontStyle_.colour.value_or(GetSysColor(COLOR_WINDOWTEXT)));
    DrawTextA(dc, caption.c_str(), static_cast<int>(caption.size()), &text,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    // The DC is only lent for this drawing, so it goes back with the font it came with.
    SelectObject(dc, oldFont);

    if (focused) {
        RECT ring = face;
        // A focused button of 75 by 25 has a face of 73 by 23 inside its outline, and so a ring of
        // 65 by 15.
        InflateRect(&ring, -4, -4);
        DrawFocusRect(dc, &ring);
    }
}

LRESULT Button::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    auto& app = Application::Instance();
    switch (message) {
    case WM_KEYDOWN: {
        // The key handler has had the key; the button's own handling (the space
        // bar presses it) runs afterwards.
        const LRESULT result = Default(message, wParam, lParam);
        if (wParam == VK_RETURN) Click(); // Enter acts on the focused button
        return result;
    }
    case WM_CONTEXTMENU: {
        // The casts to short keep the sign: left of the primary monitor x is negative, and a word
        // of 0xFF9C must read as -100, not 65436.
        POINT at{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        if (lParam == -1) { // from the keyboard: open at the button's centre
            RECT r{};
            GetWindowRect(hwnd_, &r);
            at = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        }
        bool handled = false;
        if (OnContextPopup) app.Guard([&] { OnContextPopup(at, handled); });
        // The menu also opens when there is no OnContextPopup, or when it throws before it sets
        // handled.
        if (!handled && Popup != nullptr) Popup->Open(parent_.Handle(), at);
        return 0;
    }
    default:
        return Default(message, wParam, lParam);
    }
}

// ---- Label ----

Label::Label(Form& parent, const std::string& caption, ControlPlace place, bool autoSize) : Control(parent)
{
    RegisterLabelClass();
    CreateChild(LabelClass, 0, caption, 0, place);
    if (autoSize) FitToText();
}

// Measures the caption as a single line in the form's font and resizes the window to it, leaving
// its corner in place. The height comes from the font, not the caption, so an empty caption gives
// width 0 but still one line's height.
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
    // BeginPaint also marks the area as painted; without it Windows would keep sending WM_PAINT.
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
    // DT_CALCRECT draws nothing and only measures the wrapped text. DT_VCENTER works for single
    // lines alone, so the text is centred by hand: 26 pixels of text in a height of 40 start at 7.
    // Text taller than the label starts above it and is cut equally at both ends.
    DrawTextA(dc, caption.c_str(), static_cast<int>(caption.size()), &measured, format | DT_CALCRECT);
    RECT text = client;
    text.top += ((client.bottom - client.top) - (measured.bottom - measured.top)) / 2;
    DrawTextA(dc, caption.c_str(), static_cast<int>(caption.size()), &text, format);
    SelectObject(dc, old);
    EndPaint(hwnd_, &ps);
}

LRESULT Label::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    auto& app = Application::Instance();
    switch (message) {
    case WM_PAINT:
        Paint();
        return 0;
    case WM_ERASEBKGND:
        // Reports the background as erased, because Paint fills the whole client area; erasing it
        // first would only flicker.
        return 1;
    case WM_LBUTTONDOWN:
        clicks_.Press(hwnd_);
        return 0;
    case WM_LBUTTONUP:
        // Release stands first in the test, so that the mark and the mouse capture are given up
        // even when OnClick is empty.
        if (clicks_.Release(hwnd_, lParam) && OnClick) app.Guard(OnClick);
        return 0;
    case WM_LBUTTONDBLCLK:
        clicks_.SecondPress();
        if (OnDblClick) app.Guard(OnDblClick);
        return 0;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
        return 0; // presses over a label stay with the label
    case WM_SETTEXT: {
        // The text is stored first, so that the repaint finds the new one.
        const LRESULT result = Default(message, wParam, lParam);
        InvalidateRect(hwnd_, nullptr, FALSE);
        return result;
    }
    default:
        return Default(message, wParam, lParam);
    }
}

// ---- Edit ----

// The system edit field under a class of ours, so that it takes the one
// procedure as the button does.
Edit::Edit(Form& parent, ControlPlace place, bool masked) : Control(parent)
{
    Window::RegisterSuperclass("EDIT", EditClass, 0);
    // Without ES_AUTOHSCROLL the field would take no more text than fits its width.
    CreateChild(EditClass, WS_EX_CLIENTEDGE, "", WS_TABSTOP | ES_AUTOHSCROLL | (masked ? ES_PASSWORD : 0), place);
    SendMessageA(hwnd_, EM_SETLIMITTEXT, 0, 0); // no length limit
}

LRESULT Edit::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    // 0x1B is Escape. A single-line field would answer either character with a beep.
    if (message == WM_CHAR && (wParam == '\r' || wParam == 0x1B)) {
        return 0; // Enter and Escape type nothing into the field
    }
    return Default(message, wParam, lParam);
}

// ---- PopupMenu ----

PopupMenu::PopupMenu() : menu_(CreatePopupMenu()) {}

void PopupMenu::AddItem(const std::string& caption, std::function<void()> onClick)
{
    // Stored before the item is appended, so that the item's number is its place counted from 1.
    // Number 0 stays free, as TrackPopupMenu returns it when nothing is chosen.
    handlers_.push_back(std::move(onClick));
    AppendMenuA(menu_.get(), MF_STRING, handlers_.size(), caption.c_str());
}

void PopupMenu::AddSeparator()
{
    // Takes no place in handlers_, so the item numbers run on across it.
    AppendMenuA(menu_.get(), MF_SEPARATOR, 0, nullptr);
}

void PopupMenu::Open(HWND owner, POINT at)
{
    // If the owner were not in the foreground, a click outside the menu would not close it.
    SetForegroundWindow(owner);
    // Waits until the menu closes. TPM_RETURNCMD hands the choice back here instead of sending the
    // owner a WM_COMMAND.
    const UINT command = static_cast<UINT>(TrackPopupMenu(menu_.get(), TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_LEFTALIGN,
                                                          at.x, at.y, 0, owner, nullptr));
    // Goes with SetForegroundWindow above: the empty message gives the owner's queue a turn, so
    // that the next menu does not vanish at once.
    PostMessageA(owner, WM_NULL, 0, 0);
    if (command == 0 || command > handlers_.size()) return;
    // Item 3 runs handlers_[2]; an item with an empty handler does nothing. The handler runs in
    // place, so it must not add items to this menu.
    if (const auto& handler = handlers_[command - 1]) Application::Instance().Guard(handler);
}

} // namespace brisvane::ui
