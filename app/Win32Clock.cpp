/*
 * Adapts the Windows tick count and sleep, and the standard steady clock, to the program's Clock
 * interface.
 */
#include "app/Win32Clock.h"

#include <windows.h>

namespace brisvane {

std::uint32_t Win32Clock::TickCount()
{
    return GetTickCount();
}

std::chrono::milliseconds Win32Clock::Now()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
}

void Win32Clock::Sleep(std::uint32_t ms)
{
    ::Sleep(ms);
}

} // namespace brisvane
