// The click of the left button on a window that draws itself (a form's free
// area, a label): a press sets a mark and takes the mouse, a release inside the
// window clicks, and the second press of a double click marks nothing, so its
// release clicks nothing (the double-click event stands for it).
#pragma once

#include <windows.h>

namespace brisvane::ui {

class ClickTracker {
public:
    // WM_LBUTTONDOWN
    void Press(HWND window);
    // WM_LBUTTONUP at the client point in `at`: true when it completes a click.
    bool Release(HWND window, LPARAM at);
    // WM_LBUTTONDBLCLK
    void SecondPress() { marked_ = false; }

private:
    bool marked_ = false;
};

} // namespace brisvane::ui
