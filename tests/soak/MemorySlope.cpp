#include "MemorySlope.h"

namespace brisvane::soak {

std::optional<double> LeastSquaresSlope(std::span<const MemoryReading> readings)
{
    if (readings.size() < 2) return std::nullopt;
    // Two passes about the means: a soak's figures are large (gigabytes,
    // millions of commands) and one pass of raw sums would lose the slope to
    // rounding.
    double meanCommands = 0;
    double meanBytes = 0;
    for (const MemoryReading& reading : readings) {
        meanCommands += static_cast<double>(reading.Commands);
        meanBytes += static_cast<double>(reading.Bytes);
    }
    const auto count = static_cast<double>(readings.size());
    meanCommands /= count;
    meanBytes /= count;

    double spread = 0;
    double together = 0;
    for (const MemoryReading& reading : readings) {
        const double commands = static_cast<double>(reading.Commands) - meanCommands;
        spread += commands * commands;
        together += commands * (static_cast<double>(reading.Bytes) - meanBytes);
    }
    if (spread == 0) return std::nullopt;
    return together / spread;
}

} // namespace brisvane::soak
