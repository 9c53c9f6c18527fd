// NumLock as a plain flag: tests never touch the real keyboard state, and
// Wine's own NumLock is not to be trusted. Portable: the controller's tests use it too.
#pragma once

#include "keypad/SystemKeys.h"
#include "support/faketv/FakeTv.h"

namespace brisvane::test {

class FakeSystemKeys final : public SystemKeys {
public:
    bool IsNumLockOn() override { return on_; }
    void ToggleNumLock() override
    {
        on_ = !on_;
        ++toggles_;
        lastToggle_ = RealClock::now();
    }
    void Set(bool on) { on_ = on; }
    [[nodiscard]] bool On() const { return on_; }
    [[nodiscard]] int Toggles() const { return toggles_; }
    [[nodiscard]] RealClock::time_point LastToggle() const { return lastToggle_; }

private:
    bool on_ = false;
    int toggles_ = 0;
    RealClock::time_point lastToggle_{};
};

} // namespace brisvane::test
