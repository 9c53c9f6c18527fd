/*
 * Shows text in a child window of its own class and turns left-button presses on it into click and
 * double-click callbacks, run through the application's guard. The constructor registers the
 * class, creates the window and, if asked, sizes it to its text; a DPI change repeats that fit.
 * Fitting and painting both take their font from the form, so the measured size matches what is
 * drawn.
 */
#include "ui/Label.h"

#include "ui/Application.h"
#include "ui/Form.h"

namespace brisvane::ui {
namespace {

constexpr const char* LabelClass = "BrisvaneLabel";

void RegisterLabelClass()
{
    // Without CS_DBLCLKS the window would get no WM_LBUTTONDBLCLK and OnDblClick would never run.
    WNDCLASSEXA wc{};
    wc.style = CS_DBLCLKS;
    wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    wc.lpszClassName = LabelClass;
    Window::RegisterOwnClass(wc);
}

} // namespace

Label::Label(Form& parent, const std::string& caption, ControlPlace place, bool autoSize)
    : Control(parent), autoSize_(autoSize)
{
    RegisterLabelClass();
    CreateChild(LabelClass, 0, caption, 0, place);
    if (autoSize) FitToText();
}

void Label::FollowDpi()
{
    Control::FollowDpi();
    if (autoSize_) FitToText();
}

// Measures the caption as a single unwrapped line. The height comes from the font, so an empty
// caption still leaves a label one line high, though of zero width.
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
    // DT_VCENTER works only with DT_SINGLELINE, so wrapped text is centred by hand: 26 pixels of
    // text in a 40-pixel client start at 7.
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
    // Paint fills the whole client area, so erasing first would only flicker.
    case WM_ERASEBKGND:
        return 1;
    case WM_LBUTTONDOWN:
        clicks_.Press(hwnd_);
        return 0;
    case WM_LBUTTONUP:
        // Release comes first in the test, so the tracker sees the release even when OnClick is
        // unset.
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
        const LRESULT result = Default(message, wParam, lParam);
        InvalidateRect(hwnd_, nullptr, FALSE);
        return result;
    }
    default:
        return Default(message, wParam, lParam);
    }
}

} // namespace brisvane::ui
