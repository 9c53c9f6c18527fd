// A list of text lines on a form, one of which the user may select; a line
// wider than the list can be scrolled to.
#pragma once

#include <windows.h>

#include "ui/Control.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace brisvane::ui {

class ListBox : public Control {
public:
    ListBox(Form& parent, ControlPlace place);

    // Replaces the lines; the selected line stays selected while it still exists.
    // The list scrolls across as far as its widest line needs.
    void SetItems(const std::vector<std::string>& items);
    [[nodiscard]] std::vector<std::string> Items() const;
    [[nodiscard]] std::optional<std::size_t> Selected() const;
    void Select(std::optional<std::size_t> line);
};

} // namespace brisvane::ui
