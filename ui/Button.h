// The program's push button: it draws its own face, so that its caption can
// be bold, red or larger.
#pragma once

#include <windows.h>

#include <functional>
#include <optional>
#include <string>

#include "ui/Control.h"

namespace brisvane::ui {

class PopupMenu;

struct ButtonFont {
    bool bold = false;
    int pixelHeight = 11; // at 96 DPI: the button scales it by its form's DPI
    // Empty: the system's window-text colour at the time of drawing, so that a
    // high-contrast or custom scheme reaches the captions.
    std::optional<COLORREF> colour;
};

// A push button that draws its own face, so that its caption can be bold, red
// or larger. A quick second press is a second click, not a double click.
class Button : public Control {
public:
    Button(Form& parent, const std::string& caption, ControlPlace place, ButtonFont font = {});

    void SetFont(ButtonFont font);
    [[nodiscard]] const ButtonFont& FontStyle() const { return fontStyle_; }
    void Click();

    std::function<void()> OnClick;
    std::function<void(POINT at, bool& handled)> OnContextPopup;
    PopupMenu* Popup = nullptr;

    void HandleCommand(WORD notification) override;
    void Draw(const DRAWITEMSTRUCT& item) override;
    void FollowDpi() override;
    // The font the caption is drawn in, at the form's DPI.
    [[nodiscard]] HFONT CaptionFont() const { return font_; }

protected:
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    ButtonFont fontStyle_;
    HFONT font_ = nullptr; // shared, see SharedSansSerifFont
};

} // namespace brisvane::ui
