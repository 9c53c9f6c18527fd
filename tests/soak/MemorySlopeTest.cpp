// The soak's leak measure: the least-squares slope of memory over commands.
#include "MemorySlope.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace brisvane::soak {
namespace {

constexpr std::uint64_t Page = 4096;
constexpr std::uint64_t Base = 4u << 20; // what the process holds before any growth

// `count` readings `every` commands apart from `first`, the bytes of each from `bytesAt`.
using BytesAt = std::uint64_t (*)(std::size_t index, std::uint64_t commands);
std::vector<MemoryReading> Series(std::uint64_t first, std::uint64_t every, std::size_t count, BytesAt bytesAt)
{
    std::vector<MemoryReading> readings;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint64_t commands = first + every * i;
        readings.push_back({commands, bytesAt(i, commands)});
    }
    return readings;
}

TEST(LeastSquaresSlope, FitsBytesPerCommand)
{
    const struct {
        const char* Name;
        std::vector<MemoryReading> Readings;
        std::optional<double> Slope;
        double Tolerance;
    } cases[] = {
        {"flat", Series(500, 100, 20, [](std::size_t, std::uint64_t) { return Base; }), 0.0, 0.0},
        // Resident memory moves by pages; here the first reading is two pages
        // high and the last two low, which the difference of the two end
        // readings would take for a fall of 8.6 bytes per command.
        {"noisy flat",
         Series(500, 100, 20,
                [](std::size_t i, std::uint64_t) {
                    if (i == 0) return Base + 2 * Page;
                    if (i == 19) return Base - 2 * Page;
                    return i % 2 == 1 ? Base + Page : Base - Page;
                }),
         0.0, 4.0},
        // 256 bytes kept by every command, seen a page at a time.
        {"steady leak",
         Series(500, 100, 20, [](std::size_t, std::uint64_t commands) { return Base + 256 * commands / Page * Page; }),
         256.0, 1.0},
        // 64 KiB taken once, halfway, and kept: 1.5 h n / ((n^2 - 1) d) for
        // n readings d commands apart, far below a leak that goes on.
        {"step", Series(500, 100, 20, [](std::size_t i, std::uint64_t) { return i < 10 ? Base : Base + 64 * 1024; }),
         1.5 * 65536 * 20 / (399.0 * 100), 1e-9},
        // Large figures: raw sums of squares would round the slope away.
        {"leak far from the origin",
         Series(100'000'000, 100, 20,
                [](std::size_t, std::uint64_t commands) {
                    return (std::uint64_t{1} << 40) + 3 * (commands - 100'000'000);
                }),
         3.0, 1e-6},
        {"one reading", Series(500, 100, 1, [](std::size_t, std::uint64_t) { return Base; }), std::nullopt, 0.0},
        {"readings at one command count",
         Series(500, 0, 5, [](std::size_t i, std::uint64_t) { return Base + i * Page; }), std::nullopt, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::optional<double> slope = LeastSquaresSlope(c.Readings);
        ASSERT_EQ(slope.has_value(), c.Slope.has_value());
        if (slope) {
            EXPECT_NEAR(*slope, *c.Slope, c.Tolerance);
        }
    }
}

} // namespace
} // namespace brisvane::soak
