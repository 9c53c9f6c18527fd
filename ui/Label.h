// A label of a form: text centred across and down, wrapped, on the form's colour.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "ui/ClickTracker.h"
#include "ui/Control.h"

namespace brisvane::ui {

class Label : public Control {
public:
    Label(Form& parent, const std::string& caption, ControlPlace place, bool autoSize);

    std::function<void()> OnClick;
    std::function<void()> OnDblClick;

    void FollowDpi() override;

protected:
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void Paint();
    void FitToText();
    ClickTracker clicks_;
    bool autoSize_ = false;
};

} // namespace brisvane::ui
