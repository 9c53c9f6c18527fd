#include "mousearea/ClickGestures.h"

namespace brisvane {

void OnPadClick(GestureHost& host)
{
    // Re-enabling a running Win32 timer would restart its period.
    if (!host.ClickTimerEnabled()) host.EnableClickTimer(true);
}

void OnPadDoubleClick(GestureHost& host)
{
    host.EnableClickTimer(false);
    host.SendDrag();
}

void OnClickTimer(GestureHost& host)
{
    if (!host.ClickTimerEnabled()) return;
    host.EnableClickTimer(false); // acts once per click
    host.EnableTracking(false);
    host.SendClick();
    host.EnableTracking(true);
}

} // namespace brisvane
