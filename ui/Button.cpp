#include "ui/Button.h"

#include "ui/Application.h"
#include "ui/Fonts.h"
#include "ui/Form.h"
#include "ui/PopupMenu.h"

namespace brisvane::ui {
namespace {

constexpr const char* ButtonClass = "BrisvaneButton";

// The system button without CS_DBLCLKS: two quick presses are two clicks, as a
// user of a remote expects from pressing "Vol+" twice. Like every control, it
// needs no subclass: under Wine a subclassed window costs a window-property
// lookup in the server on every message it receives.
void RegisterButtonClass()
{
    Window::RegisterSuperclass("BUTTON", ButtonClass, CS_DBLCLKS);
}

} // namespace

Button::Button(Form& parent, const std::string& caption, ControlPlace place, ButtonFont font) : Control(parent)
{
    RegisterButtonClass();
    CreateChild(ButtonClass, 0, caption, WS_TABSTOP | BS_OWNERDRAW, place);
    SetFont(font);
}

void Button::SetFont(ButtonFont font)
{
    fontStyle_ = font;
    font_ = SharedSansSerifFont(parent_.Scaled(font.pixelHeight), font.bold);
    InvalidateRect(hwnd_, nullptr, TRUE);
}

void Button::FollowDpi()
{
    Control::FollowDpi();
    SetFont(fontStyle_);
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
        InflateRect(&ring, -parent_.Scaled(4), -parent_.Scaled(4));
        DrawFocusRect(dc, &ring);
    }
}

LRESULT Button::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    auto& app = Application::Instance();
    switch (message) {
    case WM_KEYDOWN: {
        // Step 5 of the key's path (Window.h).
        const LRESULT result = Default(message, wParam, lParam);
        if (wParam == VK_RETURN) Click();
        return result;
    }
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

} // namespace brisvane::ui
