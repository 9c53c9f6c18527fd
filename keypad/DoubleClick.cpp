#include "keypad/DoubleClick.h"

#include <cstdlib>

namespace brisvane {

bool DoubleClickRule::IsSecondPress(const ButtonPress& press, const DoubleClickLimits& limits)
{
    const bool second = first_.has_value() && first_->Window == press.Window && first_->Button == press.Button &&
                        // Unsigned difference: a wrap of the tick count does no harm.
                        press.TimeMs - first_->TimeMs <= limits.TimeMs &&
                        std::abs(press.X - first_->X) <= limits.Width / 2 &&
                        std::abs(press.Y - first_->Y) <= limits.Height / 2;
    if (second) {
        first_.reset(); // a third quick press is the first of a new double click
    } else {
        first_ = press;
    }
    return second;
}

} // namespace brisvane
