// The one clock of the program: the system's tick count (the Escape rule and the
// double-click rule compare against it), a steady "now" for limits that must not
// wrap, and the sleep that blocks the calling thread. The program passes the
// Win32 clock in, the tests a fake one, so that no rule waits in a test.
#pragma once

#include <chrono>
#include <cstdint>
#include <thread>

namespace brisvane {

class Clock {
public:
    virtual ~Clock() = default;
    Clock() = default;
    Clock(const Clock&) = delete;
    Clock& operator=(const Clock&) = delete;

    // Milliseconds since the system started, as a 32-bit count that wraps after
    // about 49.7 days (GetTickCount): compare by unsigned difference.
    [[nodiscard]] virtual std::uint32_t TickCount() = 0;
    // Milliseconds from any fixed origin, never wrapping; only differences count.
    [[nodiscard]] virtual std::chrono::milliseconds Now() = 0;
    // Blocks the calling thread (the GUI thread, in the program).
    virtual void Sleep(std::uint32_t ms) = 0;
};

// The standard library's steady clock: the tick count is its low 32 bits. For
// code that runs without the Win32 clock (the tools, benchmarks and the tests
// that wait on real sockets).
class SteadyClock final : public Clock {
public:
    std::uint32_t TickCount() override { return static_cast<std::uint32_t>(Now().count()); }
    std::chrono::milliseconds Now() override
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now().time_since_epoch());
    }
    void Sleep(std::uint32_t ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
};

// One shared steady clock, for defaults.
inline Clock& SystemSteadyClock()
{
    static SteadyClock clock;
    return clock;
}

} // namespace brisvane
