/*
 * Pure functions of their arguments, holding no state, so each can be asked at any time and in any
 * order.
 */
#include "mousearea/PadWindow.h"

#include <array>

namespace brisvane {
namespace {

constexpr std::array<std::uint32_t, 2> RefusedSystemCommands{SysCommandSize, SysCommandMove};
constexpr std::uint16_t EscapeKey = 27;

} // namespace

ClientPoint LabelPosition(WindowBounds outer, std::int32_t labelWidth, std::int32_t labelHeight)
{
    // A label larger than the window gets a negative position.
    return {outer.Width / 2 - labelWidth / 2, outer.Height / 2 - labelHeight / 2};
}

bool RefusesSystemCommand(std::uint64_t commandType)
{
    // 0xF012 becomes 0xF010 and is refused as a move; bits above the low sixteen are dropped too.
    const auto masked = static_cast<std::uint32_t>(commandType & 0xFFF0u);
    for (const std::uint32_t refused : RefusedSystemCommands) {
        if (masked == refused) return true;
    }
    return false;
}

bool ClosesPad(std::uint16_t virtualKey)
{
    return (virtualKey & 0xFFu) == EscapeKey;
}

namespace {

bool Contains(ScreenRect r, ScreenPoint p)
{
    // Half-open, so a rectangle of zero width or height contains no point.
    return p.X >= r.Left && p.X < r.Right && p.Y >= r.Top && p.Y < r.Bottom;
}

} // namespace

bool PressReachesPad(ScreenPoint at, ScreenRect client, ScreenRect label)
{
    return Contains(client, at) && !Contains(label, at);
}

} // namespace brisvane
