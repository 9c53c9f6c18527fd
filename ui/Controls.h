// Child controls of a form: owner-drawn buttons, labels, edit fields, and the
// popup menu some buttons carry.
#pragma once

#include <windows.h>

#include "ui/ClickTracker.h"
#include "ui/Handles.h"
#include "ui/Window.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace brisvane::ui {

class Form;
class PopupMenu;

struct ControlPlace {
    int left = 0, top = 0, width = 0, height = 0;
};

class Control : public Window {
public:
    // The control of one of our windows; null for any other window.
    static Control* FromHandle(HWND hwnd);
    [[nodiscard]] Form& Parent() const { return parent_; }
    [[nodiscard]] std::string Caption() const;
    void SetCaption(const std::string& caption);
    [[nodiscard]] RECT Place() const; // client pixels of the parent

    virtual void HandleCommand(WORD /*notification*/) {}
    virtual void Draw(const DRAWITEMSTRUCT& /*item*/) {}

protected:
    explicit Control(Form& parent) : Window(parent), parent_(parent) {}
    // Makes the control's window, visible, on its form, in the form's font.
    void CreateChild(const char* className, DWORD exStyle, const std::string& text, DWORD style, ControlPlace place);

    Form& parent_;
};

struct ButtonFont {
    bool bold = false;
    int pixelHeight = 11;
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

protected:
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    ButtonFont fontStyle_;
    HFONT font_ = nullptr; // shared, see SharedSansSerifFont
};

// A label: text centred across and down, wrapped, on the form's colour.
class Label : public Control {
public:
    Label(Form& parent, const std::string& caption, ControlPlace place, bool autoSize);

    std::function<void()> OnClick;
    std::function<void()> OnDblClick;

protected:
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void Paint();
    void FitToText();
    ClickTracker clicks_;
};

class Edit : public Control {
public:
    Edit(Form& parent, ControlPlace place, bool masked);

    [[nodiscard]] std::string Text() const { return Caption(); }
    void SetText(const std::string& text) { SetCaption(text); }

protected:
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
};

// A popup menu; items run their handler after the menu has closed.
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
