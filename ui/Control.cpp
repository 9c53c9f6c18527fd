/*
 * Gives a form's child controls their window, caption and place. CreateChild keeps the unscaled
 * place in design_, and FollowDpi scales from it afresh, so rounding does not pile up over several
 * DPI changes.
 */
#include "ui/Control.h"

#include "ui/Dpi.h"
#include "ui/Form.h"

namespace brisvane::ui {
namespace {

int NextControlId()
{
    static int id = 1000;
    // The first id is 1001; the count runs on across all forms.
    return ++id;
}

} // namespace

void Control::CreateChild(const char* className, DWORD exStyle, const std::string& text, DWORD style,
                          ControlPlace place)
{
    design_ = place;
    const ScaledEdges at = ScaleRect(place.left, place.top, place.width, place.height, parent_.Dpi());
    Create({exStyle, className, text, WS_CHILD | WS_VISIBLE | style, at.Left, at.Top, at.Right - at.Left,
            at.Bottom - at.Top, parent_.Handle(), reinterpret_cast<HMENU>(static_cast<INT_PTR>(NextControlId()))});
    if (hwnd_ != nullptr) SendMessageA(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(parent_.Font()), FALSE);
}

void Control::FollowDpi()
{
    const ScaledEdges at = ScaleRect(design_.left, design_.top, design_.width, design_.height, parent_.Dpi());
    SetWindowPos(hwnd_, nullptr, at.Left, at.Top, at.Right - at.Left, at.Bottom - at.Top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    SendMessageA(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(parent_.Font()), FALSE);
}

Control* Control::FromHandle(HWND hwnd)
{
    // The cast gives null for a window of ours that is no control, such as a form.
    return dynamic_cast<Control*>(Window::FromHandle(hwnd));
}

std::string Control::Caption() const
{
    const int length = GetWindowTextLengthA(hwnd_);
    // One more than the length, for the closing null: a caption of 5 needs 6, and is then cut back
    // to the 5 copied.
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
    // Two points: both corners go from screen to client coordinates.
    MapWindowPoints(HWND_DESKTOP, parent_.Handle(), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

} // namespace brisvane::ui
