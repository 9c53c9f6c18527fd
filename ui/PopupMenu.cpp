/*
 * Builds a menu whose item ids are positions in the handler list plus one, and runs the chosen
 * handler once the menu has returned its id.
 */
#include "ui/PopupMenu.h"

#include <utility>

#include "ui/Application.h"

namespace brisvane::ui {

PopupMenu::PopupMenu() : menu_(CreatePopupMenu())
{
}

void PopupMenu::AddItem(const std::string& caption, std::function<void()> onClick)
{
    // Stored first, so that the new size is the id: the first item gets 1, and 0 stays free for
    // "nothing chosen".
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
    const UINT command = static_cast<UINT>(
        TrackPopupMenu(menu_.get(), TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_LEFTALIGN, at.x, at.y, 0, owner, nullptr));
    // With the owner in the foreground, this empty message lets the menu close properly on a click
    // elsewhere.
    PostMessageA(owner, WM_NULL, 0, 0);
    if (command == 0 || command > handlers_.size()) return;
    if (const auto& handler = handlers_[command - 1]) Application::Instance().Guard(handler);
}

} // namespace brisvane::ui
