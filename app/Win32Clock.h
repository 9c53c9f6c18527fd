// The system's clock.
#pragma once

#include "base/Clock.h"

namespace brisvane {

// GetTickCount for the tick count, the steady clock for "now", ::Sleep for the sleep.
class Win32Clock final : public Clock {
public:
    std::uint32_t TickCount() override;
    std::chrono::milliseconds Now() override;
    void Sleep(std::uint32_t ms) override;
};

} // namespace brisvane
