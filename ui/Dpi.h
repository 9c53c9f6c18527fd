// The display scale as the system gives it: a window's DPI, its frame and the
// system's metrics at a DPI. The arithmetic of scaling is in ui/Scale.h.
#pragma once

#include <windows.h>

#include "ui/Scale.h"

namespace brisvane::ui {

// The DPI the window is drawn at: its monitor's where the system tells
// (Windows 10 1607 and later), the system's otherwise.
int DpiOfWindow(HWND window);

// The outer size of a window whose client area is `client`, at `dpi`.
void AdjustWindowRectForDpi(RECT& client, DWORD style, DWORD exStyle, int dpi);

// GetSystemMetrics at `dpi` where the system can say, at the system's DPI otherwise.
int SystemMetricForDpi(int index, int dpi);

} // namespace brisvane::ui
