#include "ui/ListBox.h"

#include <algorithm>

namespace brisvane::ui {
namespace {

constexpr const char* ListBoxClass = "BrisvaneListBox";

// The list's own device context with its font chosen, for measuring its lines;
// both go back when it ends.
class FontDc {
public:
    explicit FontDc(HWND window) : window_(window), dc_(GetDC(window))
    {
        const auto font = reinterpret_cast<HFONT>(SendMessageA(window, WM_GETFONT, 0, 0));
        if (dc_ != nullptr && font != nullptr) old_ = SelectObject(dc_, font);
    }
    ~FontDc()
    {
        if (dc_ == nullptr) return;
        if (old_ != nullptr) SelectObject(dc_, old_);
        ReleaseDC(window_, dc_);
    }
    FontDc(const FontDc&) = delete;
    FontDc& operator=(const FontDc&) = delete;

    [[nodiscard]] int Width(const std::string& text) const
    {
        SIZE size{};
        if (dc_ == nullptr || !GetTextExtentPoint32A(dc_, text.c_str(), static_cast<int>(text.size()), &size)) {
            return 0;
        }
        return size.cx;
    }

private:
    HWND window_;
    HDC dc_;
    HGDIOBJ old_ = nullptr;
};

// How far the list scrolls across: its widest line and a little room after it,
// so that no line's end is hidden behind the box's edge.
int WidestLine(HWND list, const std::vector<std::string>& items)
{
    const FontDc dc(list);
    int widest = 0;
    for (const std::string& item : items) widest = std::max(widest, dc.Width(item));
    return widest == 0 ? 0 : widest + 2 * GetSystemMetrics(SM_CXEDGE);
}

} // namespace

// The system list box under a class of ours, so that its keys reach the form's
// handler as every control's do (the arrows still move the selection).
ListBox::ListBox(Form& parent, ControlPlace place) : Control(parent)
{
    Window::RegisterSuperclass("LISTBOX", ListBoxClass, 0);
    CreateChild(ListBoxClass, WS_EX_CLIENTEDGE, "",
                WS_TABSTOP | WS_VSCROLL | WS_HSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT, place);
}

void ListBox::SetItems(const std::vector<std::string>& items)
{
    const std::optional<std::size_t> selected = Selected();
    SendMessageA(hwnd_, WM_SETREDRAW, FALSE, 0);
    SendMessageA(hwnd_, LB_RESETCONTENT, 0, 0);
    for (const std::string& item : items) {
        SendMessageA(hwnd_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
    }
    if (selected && *selected < items.size()) Select(selected);
    // A line wider than the box can be scrolled to; the scroll bar shows only then.
    SendMessageA(hwnd_, LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(WidestLine(hwnd_, items)), 0);
    SendMessageA(hwnd_, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(hwnd_, nullptr, TRUE);
}

std::vector<std::string> ListBox::Items() const
{
    std::vector<std::string> items;
    const LRESULT count = SendMessageA(hwnd_, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        const LRESULT length = SendMessageA(hwnd_, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0);
        if (length < 0) continue;
        std::string text(static_cast<std::size_t>(length) + 1, '\0');
        const LRESULT got =
            SendMessageA(hwnd_, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text.data()));
        text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
        items.push_back(std::move(text));
    }
    return items;
}

std::optional<std::size_t> ListBox::Selected() const
{
    const LRESULT at = SendMessageA(hwnd_, LB_GETCURSEL, 0, 0);
    if (at == LB_ERR) return std::nullopt;
    return static_cast<std::size_t>(at);
}

void ListBox::Select(std::optional<std::size_t> line)
{
    const WPARAM at = line ? static_cast<WPARAM>(*line) : static_cast<WPARAM>(-1);
    SendMessageA(hwnd_, LB_SETCURSEL, at, 0);
}

} // namespace brisvane::ui
