// The system's double-click rule, for windows whose class does not report
// double clicks (the keypad buttons, so that two quick presses of "Vol+" stay two
// clicks): a press of the same mouse button in the same window, with the same
// Shift and Ctrl state, less than the double-click time after the press before
// it and inside the double-click rectangle around it, is the second press of a
// double click, and the press after that starts a new one.
#pragma once

#include <cstdint>
#include <optional>

#include "keypad/WindowMessages.h"

namespace brisvane {

enum class PressedButton { Left, Right, Middle, Other };

// Which button a press or double-click message is about; none for any other message.
std::optional<PressedButton> PressedButtonOf(std::uint32_t message);

struct ButtonPress {
    std::uintptr_t Window = 0; // which window took the press
    PressedButton Button = PressedButton::Left;
    std::uint32_t TimeMs = 0; // the message time: a 32-bit tick count
    std::int32_t X = 0;       // screen pixels
    std::int32_t Y = 0;
    std::uint32_t Modifiers = 0; // the press's Shift and Ctrl state (see ModifiersOf)
};

// The Shift and Ctrl flags (MK_SHIFT, MK_CONTROL) of a press message's wParam.
constexpr std::uint32_t ModifiersOf(std::uint64_t wParam)
{
    return static_cast<std::uint32_t>(wParam & 0x000Cu);
}

// The system's settings: the double-click time, and the size of the rectangle
// around the first press in which the second must fall.
struct DoubleClickLimits {
    std::uint32_t TimeMs = 500;
    std::int32_t Width = 4;
    std::int32_t Height = 4;
};

class DoubleClickRule {
public:
    // Takes one press, of any button, in the order they happen; true when it is
    // the second press of a double click.
    bool IsSecondPress(const ButtonPress& press, const DoubleClickLimits& limits);

private:
    std::optional<ButtonPress> first_;
};

} // namespace brisvane
