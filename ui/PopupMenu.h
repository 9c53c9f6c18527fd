// A popup menu; items run their handler after the menu has closed.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "ui/Handles.h"

namespace brisvane::ui {

class PopupMenu {
public:
    PopupMenu();
    void AddItem(const std::string& caption, std::function<void()> onClick);
    void AddSeparator();
    void Open(HWND owner, POINT at);
    [[nodiscard]] HMENU Handle() const { return menu_.get(); }

private:
    UniqueMenu menu_;
    std::vector<std::function<void()>> handlers_;
};

} // namespace brisvane::ui
