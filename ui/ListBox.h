// A list of text lines on a form, one of which the user may select; a line
// wider than the list can be scrolled to.
#pragma once

#include <windows.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "ui/Control.h"

namespace brisvane::ui {

class ListBox : public Control {
public:
    ListBox(Form& parent, ControlPlace place);

    // Replaces the lines; the selected line stays selected while it still exists.
    // The list scrolls across as far as its widest line needs. Only the lines
    // from the first that differs are rewritten: a list that grows at its end,
    // several times a second, costs one line each time.
    void SetItems(const std::vector<std::string>& items);
    // The lines as the list box holds them.
    [[nodiscard]] std::vector<std::string> Items() const;
    [[nodiscard]] std::optional<std::size_t> Selected() const;
    void Select(std::optional<std::size_t> line);

private:
    void MeasureFrom(std::size_t first);

    std::vector<std::string> lines_; // what SetItems last gave the list box
    std::vector<int> widths_;        // each line's width in widthsFont_
    HFONT widthsFont_ = nullptr;
    int extent_ = 0; // the horizontal extent last set
};

} // namespace brisvane::ui
