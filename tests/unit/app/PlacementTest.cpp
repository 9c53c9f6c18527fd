/*
 * Tests the DPI and top-left corner that PlaceMainWindow chooses for the main window. A table
 * worked out by hand compares exact results for single monitors, and a sweep over many work areas
 * tests the rules alone: the scale stays between 96 and the monitor's DPI, is the largest that
 * fits, and leaves the window inside the work area. The sweep takes window sizes from
 * MainOuterSize, so it shows that the two functions agree, while the table holds the actual
 * figures.
 */
#include "app/Placement.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <vector>

namespace brisvane {

// Stands outside the unnamed namespace so that GoogleTest finds it through the argument's type;
// otherwise a failed comparison would print raw bytes.
std::ostream& operator<<(std::ostream& os, const MainPlacement& p)
{
    return os << p.Dpi << " DPI at (" << p.At.X << "," << p.At.Y << ")";
}

namespace {

struct Case {
    const char* Name;
    // The whole monitor, then its work area without the taskbar, then its DPI.
    MonitorSpace Monitor;
    // What the frame adds to the client area in all: at 96 DPI, {6, 25} makes 197 by 672 into 203
    // by 697.
    PixelSize Frame; // at the monitor's DPI
    // Empty means the designed place. A given point is kept as far as the work area allows: at 150
    // % the window is 1038 high, so in 1040 lines a top of 200 becomes 2, while the left edge
    // stays at 1500.
    std::optional<PixelPoint> StandsAt;
    // Turns on the top of 8 for low monitors, measured in units and not pixels: 1080 lines at 144
    // DPI are 720 units, so the top is 8 * 1.5 = 12, but 1800 lines at 192 DPI are 900 units and
    // keep 87 * 2 = 174.
    bool SmallMonitorRule;
    // For 1024 lines at 144 DPI: 142 DPI gives 672 * 142 / 96 = 994 lines, and 30 for the frame
    // fill the 1024 exactly, where 143 DPI would need 1031. The left edge is 224 * 142 / 96, cut
    // to 331.
    MainPlacement Expected;
};

constexpr PixelRect Rect(int left, int top, int right, int bottom)
{
    return {left, top, right, bottom};
}

// The client area is 197 by 672 units; the designed place (224, 87), top 8 on
// a monitor at most 800 units high.
std::vector<Case> Cases()
{
    // clang-format off: a table laid out by hand
    return {
        {"96 DPI: the design",
         {Rect(0, 0, 1280, 1024), Rect(0, 0, 1280, 1024), 96},
         {6, 25},
         std::nullopt,
         true,
         {96, {224, 87}}},
        {"96 DPI, 800 lines: top 8",
         {Rect(0, 0, 1280, 800), Rect(0, 0, 1280, 770), 96},
         {6, 25},
         std::nullopt,
         true,
         {96, {224, 8}}},
        {"96 DPI, 801 lines: the design",
         {Rect(0, 0, 1280, 801), Rect(0, 0, 1280, 801), 96},
         {6, 25},
         std::nullopt,
         true,
         {96, {224, 87}}},
        {"96 DPI, before the monitor rule",
         {Rect(0, 0, 1280, 800), Rect(0, 0, 1280, 800), 96},
         {6, 25},
         std::nullopt,
         false,
         {96, {224, 87}}},
        {"96 DPI, a monitor too small: nothing moves",
         {Rect(0, 0, 1024, 600), Rect(0, 0, 1024, 560), 96},
         {6, 25},
         std::nullopt,
         true,
         {96, {224, 8}}},
        {"96 DPI, partly off the desktop where it was dragged",
         {Rect(0, 0, 1280, 1024), Rect(0, 0, 1280, 1024), 96},
         {6, 25},
         PixelPoint{-60, 87},
         false,
         {96, {-60, 87}}},
        {"150 %, 1080 lines: it fits at 150 %",
         {Rect(0, 0, 1280, 1080), Rect(0, 0, 1280, 1080), 144},
         {8, 30},
         std::nullopt,
         true,
         {144, {336, 12}}},
        {"150 %, 1024 lines: 142 DPI, moved up to the work area's top",
         {Rect(0, 0, 1280, 1024), Rect(0, 0, 1280, 1024), 144},
         {8, 30},
         std::nullopt,
         true,
         {142, {331, 0}}},
        {"150 % laptop, 1008 lines above the taskbar",
         {Rect(0, 0, 1920, 1080), Rect(0, 0, 1920, 1008), 144},
         {8, 30},
         std::nullopt,
         true,
         {139, {324, 5}}},
        {"125 %, 1366x768 with a taskbar",
         {Rect(0, 0, 1366, 768), Rect(0, 0, 1366, 728), 120},
         {8, 28},
         std::nullopt,
         true,
         {100, {233, 0}}},
        {"200 %, 1800 lines: it fits at 200 %",
         {Rect(0, 0, 1600, 1800), Rect(0, 0, 1600, 1800), 192},
         {10, 40},
         std::nullopt,
         true,
         {192, {448, 174}}},
        {"200 % on 720 lines: never below the 96-DPI table",
         {Rect(0, 0, 1280, 720), Rect(0, 0, 1280, 680), 192},
         {10, 40},
         std::nullopt,
         true,
         {96, {224, 0}}},
        {"a narrow work area limits the width",
         {Rect(0, 0, 250, 1200), Rect(0, 0, 250, 1200), 144},
         {8, 30},
         PixelPoint{0, 0},
         false,
         {118, {0, 0}}},
        {"moved onto a second monitor at 150 %: kept where it stands, inside",
         {Rect(1280, 0, 3200, 1080), Rect(1280, 0, 3200, 1040), 144},
         {8, 30},
         PixelPoint{1500, 200},
         false,
         {144, {1500, 2}}},
        {"a taskbar on the left at 150 %",
         {Rect(0, 0, 1280, 1024), Rect(100, 0, 1280, 1024), 144},
         {8, 30},
         PixelPoint{20, 0},
         false,
         {142, {100, 0}}},
    };
    // clang-format on
}

// On a 96-DPI monitor the window is never pulled inside, even where it overhangs, as the rows with
// 560 lines and with a left edge of -60 show. At a higher DPI it is, even when the scale has
// dropped to 96: a window of 712 lines in 680 starts at 0.
TEST(MainWindowPlacement, ScaleAndPlaceForEachMonitor)
{
    for (const Case& c : Cases()) {
        EXPECT_EQ(PlaceMainWindow(c.Monitor, c.Frame, c.StandsAt, c.SmallMonitorRule), c.Expected) << c.Name;
    }
}

TEST(MainWindowPlacement, TheLargestScaleThatFitsAndTheWholeWindowInsideTheWorkArea)
{
    const PixelSize frame{8, 30};
    for (const int dpi : {96, 120, 144, 168, 192}) {
        // The lowest heights can't hold the 702 lines needed at 96 DPI, so the lower limit is
        // reached too.
        for (int height = 500; height <= 2200; height += 37) {
            // 220 and 300 can make the width the limit: 220 allows 103 DPI, since 104 would need
            // 221. At the two large widths only the height decides.
            for (const int width : {220, 300, 1280, 1920}) {
                const MonitorSpace monitor{Rect(0, 0, width, height + 40), Rect(0, 0, width, height), dpi};
                const MainPlacement placed = PlaceMainWindow(monitor, frame, std::nullopt, true);
                ASSERT_GE(placed.Dpi, 96);
                ASSERT_LE(placed.Dpi, dpi);
                const PixelSize outer = MainOuterSize(placed.Dpi, frame);
                const bool fits = outer.Width <= width && outer.Height <= height;
                // At 96 DPI the window may be too large, because the scale goes no lower; a higher
                // scale must have been chosen because it fits.
                if (placed.Dpi > 96) {
                    EXPECT_TRUE(fits) << dpi << " " << width << "x" << height;
                }
                // Left out are 96-DPI monitors, where nothing is moved, and windows too large to
                // lie wholly inside.
                if (fits && dpi > 96) {
                    EXPECT_GE(placed.At.X, 0);
                    EXPECT_GE(placed.At.Y, 0);
                    EXPECT_LE(placed.At.X + outer.Width, width) << dpi << " " << width << "x" << height;
                    EXPECT_LE(placed.At.Y + outer.Height, height) << dpi << " " << width << "x" << height;
                }
                // Trying one DPI more is enough, as the window doesn't shrink when the scale
                // grows. At the monitor's own DPI the upper limit decides, not the space.
                if (placed.Dpi < dpi) {
                    const PixelSize larger = MainOuterSize(placed.Dpi + 1, frame);
                    EXPECT_TRUE(larger.Width > width || larger.Height > height)
                        << "a larger scale fits: " << dpi << " " << width << "x" << height;
                }
            }
        }
    }
}

} // namespace
} // namespace brisvane
