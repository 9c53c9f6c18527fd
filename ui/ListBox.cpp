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
int ExtentFor(const std::vector<int>& widths)
{
    const int widest = widths.empty() ? 0 : *std::max_element(widths.begin(), widths.end());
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
    const auto differs = std::mismatch(lines_.begin(), lines_.end(), items.begin(), items.end());
    const auto kept = static_cast<std::size_t>(differs.first - lines_.begin());
    if (kept == lines_.size() && kept == items.size()) return;
    const std::optional<std::size_t> selected = Selected();
    // The box repaints once at the end: with redrawing on, each line added
    // would redraw its scroll bar there and then.
    SendMessageA(hwnd_, WM_SETREDRAW, FALSE, 0);
    for (std::size_t line = lines_.size(); line > kept; --line) {
        SendMessageA(hwnd_, LB_DELETESTRING, static_cast<WPARAM>(line - 1), 0);
    }
    for (std::size_t line = kept; line < items.size(); ++line) {
        SendMessageA(hwnd_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(items[line].c_str()));
    }
    lines_ = items;
    if (selected && *selected >= kept && *selected < items.size()) Select(selected);
    MeasureFrom(kept);
    SendMessageA(hwnd_, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(hwnd_, nullptr, TRUE);
}

// Measures the lines from `first` on, and every line when the font has changed
// (a new scale), then lets the list scroll as far as the widest needs.
void ListBox::MeasureFrom(std::size_t first)
{
    const auto font = reinterpret_cast<HFONT>(SendMessageA(hwnd_, WM_GETFONT, 0, 0));
    if (font != widthsFont_) first = 0;
    widthsFont_ = font;
    widths_.resize(std::min(first, lines_.size()));
    const FontDc dc(hwnd_);
    for (std::size_t line = widths_.size(); line < lines_.size(); ++line) widths_.push_back(dc.Width(lines_[line]));
    const int extent = ExtentFor(widths_);
    if (extent == extent_) return;
    extent_ = extent;
    SendMessageA(hwnd_, LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(extent), 0);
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
