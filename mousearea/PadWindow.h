// Rules of the touch-pad window itself: where its label goes, which system
// commands it refuses and which key closes it.
#pragma once

#include <cstdint>

#include "mousearea/Tracking.h"

namespace brisvane {

struct ClientPoint {
    std::int32_t X = 0;
    std::int32_t Y = 0;
    friend bool operator==(const ClientPoint&, const ClientPoint&) = default;
};

// Centred on the window's outer size (frame and title bar included), so the
// label sits slightly right of and below the centre of the client area.
ClientPoint LabelPosition(WindowBounds outer, std::int32_t labelWidth, std::int32_t labelHeight);

inline constexpr std::uint32_t SysCommandSize = 0xF000; // SC_SIZE
inline constexpr std::uint32_t SysCommandMove = 0xF010; // SC_MOVE

// True for moving and sizing, so the pad stays exactly over the main window.
// The low four bits of the command type are the system's own.
bool RefusesSystemCommand(std::uint64_t commandType);

// Escape (in the low eight bits of the virtual key) closes the pad.
bool ClosesPad(std::uint16_t virtualKey);

// A rectangle in screen pixels; Right and Bottom lie just outside it.
struct ScreenRect {
    std::int32_t Left = 0;
    std::int32_t Top = 0;
    std::int32_t Right = 0;
    std::int32_t Bottom = 0;
    friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
};

// While the pad holds the mouse, every press comes to it wherever it is. The
// pad acts only on those over its free area: inside its client area and not
// over its label (which has no handlers), as without the hold.
bool PressReachesPad(ScreenPoint at, ScreenRect client, ScreenRect label);

} // namespace brisvane
