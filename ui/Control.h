// The base of the child controls of a form: a window of ours on a form, with
// a caption and a place.
#pragma once

#include <windows.h>

#include <string>

#include "ui/Window.h"

namespace brisvane::ui {

class Form;

// In 96-DPI units: the control stands at the place scaled by its form's DPI.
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
    // The form's DPI changed: the control takes its place and font at the new one.
    virtual void FollowDpi();

protected:
    explicit Control(Form& parent) : Window(parent), parent_(parent) {}
    // Makes the control's window, visible, on its form, in the form's font.
    void CreateChild(const char* className, DWORD exStyle, const std::string& text, DWORD style, ControlPlace place);

    Form& parent_;
    ControlPlace design_; // the place in 96-DPI units
};

} // namespace brisvane::ui
