// The display scale: the layout tables are in 96-DPI units, and every place,
// size and font height of a window is scaled by its DPI over 96.
#pragma once

#include <windows.h>

namespace brisvane::ui {

inline constexpr int BaseDpi = 96;

// One length or coordinate of the 96-DPI tables at `dpi`, rounded to the
// nearest pixel, halves away from zero.
constexpr int ScaleToDpi(int units, int dpi)
{
    const long long scaled = static_cast<long long>(units) * dpi;
    const long long half = BaseDpi / 2;
    return static_cast<int>(scaled >= 0 ? (scaled + half) / BaseDpi : (scaled - half) / BaseDpi);
}

// A rectangle of the tables at `dpi`: each edge is scaled on its own, so that
// controls that touch at 96 DPI still touch, and none that were apart overlap.
struct ScaledEdges {
    int Left, Top, Right, Bottom;
};
constexpr ScaledEdges ScaleRect(int left, int top, int width, int height, int dpi)
{
    return {ScaleToDpi(left, dpi), ScaleToDpi(top, dpi), ScaleToDpi(left + width, dpi), ScaleToDpi(top + height, dpi)};
}

// The DPI the window is drawn at: its monitor's where the system tells
// (Windows 10 1607 and later), the system's otherwise.
int DpiOfWindow(HWND window);

// The outer size of a window whose client area is `client`, at `dpi`.
void AdjustWindowRectForDpi(RECT& client, DWORD style, DWORD exStyle, int dpi);

// GetSystemMetrics at `dpi` where the system can say, at the system's DPI otherwise.
int SystemMetricForDpi(int index, int dpi);

} // namespace brisvane::ui
