// Where the command client reads the time: the steady clock in the program, a
// fake in the tests, so that its limits are tested without waiting.
#pragma once

#include <chrono>

namespace brisvane {

class MonotonicClock {
public:
    virtual ~MonotonicClock() = default;
    // Any fixed origin; only differences count.
    [[nodiscard]] virtual std::chrono::milliseconds Now() = 0;
};

// The system's steady clock.
MonotonicClock& SteadyClock();

} // namespace brisvane
