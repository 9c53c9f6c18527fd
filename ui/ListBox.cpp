#include "ui/ListBox.h"

namespace brisvane::ui {
namespace {

constexpr const char* ListBoxClass = "BrisvaneListBox";

} // namespace

// The system list box under a class of ours, so that its keys reach the form's
// handler as every control's do (the arrows still move the selection).
ListBox::ListBox(Form& parent, ControlPlace place) : Control(parent)
{
    Window::RegisterSuperclass("LISTBOX", ListBoxClass, 0);
    CreateChild(ListBoxClass, WS_EX_CLIENTEDGE, "", WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT, place);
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
