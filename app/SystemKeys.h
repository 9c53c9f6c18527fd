// The system's own NumLock toggle and clock.
#pragma once

#include "base/Clock.h"
#include "keypad/SystemKeys.h"

namespace brisvane {

class Win32SystemKeys final : public SystemKeys {
public:
    bool IsNumLockOn() override;
    void ToggleNumLock() override;
};

// GetTickCount for the tick count, the steady clock for "now", ::Sleep for the sleep.
class Win32Clock final : public Clock {
public:
    std::uint32_t TickCount() override;
    std::chrono::milliseconds Now() override;
    void Sleep(std::uint32_t ms) override;
};

} // namespace brisvane
