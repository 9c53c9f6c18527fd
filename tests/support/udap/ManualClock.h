// The tests' clock: time stands still until a test, a sleep or a scripted
// wait moves it on. Every sleep is recorded; none blocks unless asked to.
// Against a real socket, "now" can follow the steady clock instead.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

#include "base/Clock.h"

namespace brisvane::test {

class ManualClock final : public Clock {
public:
    std::uint32_t TickCount() override
    {
        ++TickReads;
        return Tick;
    }
    std::chrono::milliseconds Now() override { return RealNow ? SystemSteadyClock().Now() : Steady; }
    void Sleep(std::uint32_t ms) override
    {
        Sleeps.push_back(ms);
        if (OnSleep) OnSleep(ms);
        if (RealSleep) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        Advance(ms);
    }

    // Moves both the tick count (which wraps) and the steady time on.
    void Advance(std::uint32_t ms)
    {
        Tick += ms;
        Steady += std::chrono::milliseconds(ms);
    }

    std::uint32_t Tick = 100000;
    std::chrono::milliseconds Steady{1000000};
    int TickReads = 0;
    std::vector<std::uint32_t> Sleeps;
    std::function<void(std::uint32_t)> OnSleep; // runs inside Sleep, before time moves on
    bool RealSleep = false;                     // also wait for real (gaps measured at a television)
    bool RealNow = false; // "now" from the steady clock: limits over real sockets run on real time
};

} // namespace brisvane::test
