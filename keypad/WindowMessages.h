// The window-message numbers the portable core reads (the values of WM_*): the
// keys and the wheel the hook looks at, the mouse buttons' presses and double clicks.
#pragma once

#include <cstdint>

namespace brisvane::winmsg {

inline constexpr std::uint32_t KeyDown = 0x100;                 // WM_KEYDOWN
inline constexpr std::uint32_t KeyUp = 0x101;                   // WM_KEYUP
inline constexpr std::uint32_t LeftButtonDown = 0x201;          // WM_LBUTTONDOWN
inline constexpr std::uint32_t LeftButtonDoubleClick = 0x203;   // WM_LBUTTONDBLCLK
inline constexpr std::uint32_t RightButtonDown = 0x204;         // WM_RBUTTONDOWN
inline constexpr std::uint32_t RightButtonDoubleClick = 0x206;  // WM_RBUTTONDBLCLK
inline constexpr std::uint32_t MiddleButtonDown = 0x207;        // WM_MBUTTONDOWN
inline constexpr std::uint32_t MiddleButtonDoubleClick = 0x209; // WM_MBUTTONDBLCLK
inline constexpr std::uint32_t MouseWheel = 0x20A;              // WM_MOUSEWHEEL
inline constexpr std::uint32_t OtherButtonDown = 0x20B;         // WM_XBUTTONDOWN
inline constexpr std::uint32_t OtherButtonDoubleClick = 0x20D;  // WM_XBUTTONDBLCLK

} // namespace brisvane::winmsg
