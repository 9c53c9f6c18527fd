// An edit field of a form, masked or plain; Enter and Escape type nothing into it.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "ui/Control.h"

namespace brisvane::ui {

class Edit : public Control {
public:
    Edit(Form& parent, ControlPlace place, bool masked);

    [[nodiscard]] std::string Text() const { return Caption(); }
    void SetText(const std::string& text) { SetCaption(text); }

    // The text has changed, typed or set.
    std::function<void()> OnChange;

    void HandleCommand(WORD notification) override;

protected:
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
};

} // namespace brisvane::ui
