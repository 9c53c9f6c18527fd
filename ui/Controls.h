// Child controls of a form: owner-drawn buttons, labels, edit fields, and the
// popup menu some buttons carry.
#pragma once

#include <windows.h>

#include "ui/Handles.h"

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

class Control {
public:
    virtual ~Control();
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    static Control* FromHandle(HWND hwnd);
    [[nodiscard]] HWND Handle() const { return hwnd_; }
    [[nodiscard]] Form& Parent() const { return parent_; }
    [[nodiscard]] std::string Caption() const;
    void SetCaption(const std::string& caption);
    [[nodiscard]] RECT Place() const; // client pixels of the parent

    virtual void HandleCommand(WORD /*notification*/) {}
    virtual void Draw(const DRAWITEMSTRUCT& /*item*/) {}

protected:
    Control(Form& parent, HWND hwnd);
    // Routes the window's messages to HandleMessage by a subclass (for system classes).
    void Subclass();
    // For a window whose class we registered with our own procedure over the
    // system's `base`: messages reach HandleMessage without a subclass (the
    // procedure calls RouteClassMessage), and Default hands them to `base`.
    void UseClassProc(WNDPROC base) { baseProc_ = base; }
    static LRESULT RouteClassMessage(WNDPROC base, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    virtual LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Default(UINT message, WPARAM wParam, LPARAM lParam);
    // Cuts the tie to the window (at its WM_NCDESTROY, or before destroying it).
    void Unlink() noexcept;

    Form& parent_;
    HWND hwnd_ = nullptr;

private:
    static LRESULT CALLBACK SubclassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                         DWORD_PTR self);
    bool subclassed_ = false;
    WNDPROC baseProc_ = nullptr;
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
    std::function<void(WORD& key)> OnKeyDown;
    std::function<void(POINT at, bool& handled)> OnContextPopup;
    PopupMenu* Popup = nullptr;

    void HandleCommand(WORD notification) override;
    void Draw(const DRAWITEMSTRUCT& item) override;

    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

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

    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

private:
    void Paint();
    void FitToText();
    bool clickMark_ = false;
};

class Edit : public Control {
public:
    Edit(Form& parent, ControlPlace place, bool masked);

    [[nodiscard]] std::string Text() const { return Caption(); }
    void SetText(const std::string& text) { SetCaption(text); }

    std::function<void(WORD& key)> OnKeyDown;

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
