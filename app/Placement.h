// Where the main window goes and the scale it is laid out at: the largest
// scale, up to its monitor's DPI, at which the whole window, frame included,
// fits the monitor's work area; never below the 96-DPI table. One scale for
// every place, size and font. Plain arithmetic, for any system.
#pragma once

#include <algorithm>
#include <optional>

#include "app/Layout.h"
#include "ui/Scale.h"

namespace brisvane {

// Screen pixels; Right and Bottom lie just outside.
struct PixelRect {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
};
struct PixelPoint {
    int X = 0, Y = 0;
    friend bool operator==(const PixelPoint&, const PixelPoint&) = default;
};
struct PixelSize {
    int Width = 0, Height = 0;
};

// A monitor as the system gives it: its bounds, its work area (less the
// taskbar and docked bars) and its DPI.
struct MonitorSpace {
    PixelRect Monitor;
    PixelRect WorkArea;
    int Dpi = ui::BaseDpi;
};

struct MainPlacement {
    int Dpi = ui::BaseDpi; // the layout's scale
    PixelPoint At;         // the outer top-left
    friend bool operator==(const MainPlacement&, const MainPlacement&) = default;
};

// The window's outer size laid out at `dpi`, with the frame the system draws
// at the monitor's DPI (outer size less client size).
constexpr PixelSize MainOuterSize(int dpi, PixelSize frame)
{
    return {ui::ScaleToDpi(MainClientWidth, dpi) + frame.Width, ui::ScaleToDpi(MainClientHeight, dpi) + frame.Height};
}

// The largest scale from the monitor's DPI down at which the window fits the
// work area; the 96-DPI table when none does. A monitor at 96 DPI (or below,
// which Windows never reports) keeps its own.
constexpr int FittingDpi(const MonitorSpace& monitor, PixelSize frame)
{
    const int width = monitor.WorkArea.Right - monitor.WorkArea.Left;
    const int height = monitor.WorkArea.Bottom - monitor.WorkArea.Top;
    for (int dpi = monitor.Dpi; dpi > ui::BaseDpi; --dpi) {
        const PixelSize outer = MainOuterSize(dpi, frame);
        if (outer.Width <= width && outer.Height <= height) return dpi;
    }
    return std::min(monitor.Dpi, ui::BaseDpi);
}

// A monitor at most SmallMonitorMaxHeight high in units of the layout's scale
// (a 1080-line monitor at 150 % is as small as a 720-line one at 100 %).
constexpr bool IsSmallMonitor(const MonitorSpace& monitor, int dpi)
{
    const long long height = monitor.Monitor.Bottom - monitor.Monitor.Top;
    return height * ui::BaseDpi <= static_cast<long long>(SmallMonitorMaxHeight) * dpi;
}

// `at` moved as little as it takes for a window of `outer` to lie inside the
// work area; its left and top edges win where it is larger.
constexpr PixelPoint KeptInside(PixelPoint at, PixelSize outer, const PixelRect& workArea)
{
    at.X = std::max(std::min(at.X, workArea.Right - outer.Width), workArea.Left);
    at.Y = std::max(std::min(at.Y, workArea.Bottom - outer.Height), workArea.Top);
    return at;
}

// The scale and the place: the designed place at that scale (its top at
// SmallMonitorTop on a small monitor when `smallMonitorRule`), or where the
// window stands when `standsAt` is given. Above 96 DPI the window is then
// kept inside the work area; at 96 DPI nothing moves it.
constexpr MainPlacement PlaceMainWindow(const MonitorSpace& monitor, PixelSize frame,
                                        std::optional<PixelPoint> standsAt, bool smallMonitorRule)
{
    const int dpi = FittingDpi(monitor, frame);
    PixelPoint at{ui::ScaleToDpi(MainLeft, dpi), ui::ScaleToDpi(MainTop, dpi)};
    if (standsAt) {
        at = *standsAt;
    } else if (smallMonitorRule && IsSmallMonitor(monitor, dpi)) {
        at.Y = ui::ScaleToDpi(SmallMonitorTop, dpi);
    }
    if (monitor.Dpi > ui::BaseDpi) at = KeptInside(at, MainOuterSize(dpi, frame), monitor.WorkArea);
    return {dpi, at};
}

} // namespace brisvane
