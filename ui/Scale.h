// The display scale's arithmetic: the layout tables are in 96-DPI units, and
// every place, size and font height of a window is scaled by its layout DPI
// over 96. Plain arithmetic, shared with the portable rules that choose a scale.
#pragma once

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

} // namespace brisvane::ui
