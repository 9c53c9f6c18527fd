#include "app/Win32SystemKeys.h"

#include <windows.h>

namespace brisvane {
namespace {
constexpr BYTE NumLockScanCode = 69;
}

bool Win32SystemKeys::IsNumLockOn()
{
    return (GetKeyState(VK_NUMLOCK) & 1) != 0;
}

// One synthesised press and release of the NumLock key flips the system's state.
void Win32SystemKeys::ToggleNumLock()
{
    keybd_event(VK_NUMLOCK, NumLockScanCode, KEYEVENTF_EXTENDEDKEY, 0);
    ::Sleep(1);
    keybd_event(VK_NUMLOCK, NumLockScanCode, KEYEVENTF_EXTENDEDKEY | KEYEVENTF_KEYUP, 0);
}

} // namespace brisvane
