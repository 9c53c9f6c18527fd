#include "keypad/DoubleClick.h"

#include <cstdlib>

namespace brisvane {

std::optional<PressedButton> PressedButtonOf(std::uint32_t message)
{
    switch (message) {
    case winmsg::LeftButtonDown:
    case winmsg::LeftButtonDoubleClick:
        return PressedButton::Left;
    case winmsg::RightButtonDown:
    case winmsg::RightButtonDoubleClick:
        return PressedButton::Right;
    case winmsg::MiddleButtonDown:
    case winmsg::MiddleButtonDoubleClick:
        return PressedButton::Middle;
    case winmsg::OtherButtonDown:
    case winmsg::OtherButtonDoubleClick:
        return PressedButton::Other;
    default:
        return std::nullopt;
    }
}

bool DoubleClickRule::IsSecondPress(const ButtonPress& press, const DoubleClickLimits& limits)
{
    // Strictly inside both limits, as the system counts them.
    const bool second = first_.has_value() && first_->Window == press.Window && first_->Button == press.Button &&
                        first_->Modifiers == press.Modifiers &&
                        // Unsigned difference: a wrap of the tick count does no harm.
                        press.TimeMs - first_->TimeMs < limits.TimeMs &&
                        std::abs(press.X - first_->X) < limits.Width / 2 &&
                        std::abs(press.Y - first_->Y) < limits.Height / 2;
    if (second) {
        first_.reset(); // a third quick press is the first of a new double click
    } else {
        first_ = press;
    }
    return second;
}

} // namespace brisvane
