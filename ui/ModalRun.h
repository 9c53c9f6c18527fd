// The modal run of a form (Form::ShowModal lives beside this): while it runs,
// every other window of the thread is disabled.
#pragma once

#include <windows.h>

#include <vector>

namespace brisvane::ui {

// Every other visible and enabled top-level window of this thread, disabled
// from construction until EnableAgain or the end of the object's life.
class OtherWindowsDisabled {
public:
    explicit OtherWindowsDisabled(HWND modal);
    ~OtherWindowsDisabled() { EnableAgain(); }
    OtherWindowsDisabled(const OtherWindowsDisabled&) = delete;
    OtherWindowsDisabled& operator=(const OtherWindowsDisabled&) = delete;

    // Call before the modal window hides, so that the activation goes back to them.
    void EnableAgain();

private:
    std::vector<HWND> windows_;
};

} // namespace brisvane::ui
