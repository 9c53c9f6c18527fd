/*
 * Joins a press and its release into one click, using a mark and the mouse capture.
 */
#include "ui/ClickTracker.h"

#include <windowsx.h>

#include <utility>

namespace brisvane::ui {

void ClickTracker::Press(HWND window)
{
    marked_ = true;
    SetCapture(window);
}

bool ClickTracker::Release(HWND window, LPARAM at)
{
    // Cleared on each release, so one press gives at most one click.
    const bool wasMarked = std::exchange(marked_, false);
    if (GetCapture() == window) ReleaseCapture();
    RECT client{};
    GetClientRect(window, &client);
    const POINT point{GET_X_LPARAM(at), GET_Y_LPARAM(at)};
    return wasMarked && PtInRect(&client, point);
}

} // namespace brisvane::ui
