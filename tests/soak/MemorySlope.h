// How fast the soak's memory grows: the least-squares line through its
// readings, so that one reading's noise or a single allocation that stays
// does not read as a leak the way the difference of two readings would.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace brisvane::soak {

struct MemoryReading {
    std::uint64_t Commands = 0; // commands run when the reading was taken
    std::uint64_t Bytes = 0;    // the process's memory then
};

// Bytes per command of the least-squares line through the readings; nothing
// when fewer than two distinct command counts leave no slope to fit.
std::optional<double> LeastSquaresSlope(std::span<const MemoryReading> readings);

} // namespace brisvane::soak
