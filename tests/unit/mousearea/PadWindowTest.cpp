#include "mousearea/PadWindow.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <vector>

namespace brisvane {

std::ostream& operator<<(std::ostream& os, const ClientPoint& p)
{
    return os << "(" << p.X << "," << p.Y << ")";
}

namespace {

TEST(PadLabel, CentredOnTheOuterSizeWithIntegerDivisions)
{
    struct Case {
        WindowBounds Outer;
        std::int32_t Width, Height;
        ClientPoint Expected;
    };
    const std::vector<Case> cases{
        {{224, 87, 211, 705}, 167, 13, {22, 346}}, // 105 - 83, 352 - 6
        {{0, 0, 212, 706}, 168, 14, {22, 346}},
        {{0, 0, 212, 706}, 167, 13, {23, 347}},   // halved apart, not (W - w) / 2
        {{500, 8, 211, 705}, 165, 11, {23, 347}}, // the window's place does not matter
        {{0, 0, 100, 20}, 167, 13, {-33, 4}},     // a label wider than the window
        {{0, 0, 1, 1}, 1, 1, {0, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(LabelPosition(c.Outer, c.Width, c.Height), c.Expected);
}

TEST(PadSystemCommands, MoveAndSizeAreRefused)
{
    struct Case {
        std::uint64_t Type;
        bool Refused;
    };
    const std::vector<Case> cases{
        {0xF000, true}, // SC_SIZE
        {0xF001, true}, // sizing from the left edge
        {0xF008, true}, // sizing from the bottom-right corner
        {0xF010, true}, // SC_MOVE
        {0xF012, true}, // moving by dragging the caption
        {0xF01F, true},
        {0xF020, false}, // SC_MINIMIZE
        {0xF030, false}, // SC_MAXIMIZE
        {0xF060, false}, // SC_CLOSE
        {0xF100, false}, // SC_KEYMENU
        {0xF120, false}, // SC_RESTORE
        {0xF140, false}, // SC_SCREENSAVE
        {0x0000, false},
        {0x0010, false},
        {0x1F010, true}, // bits above the low word do not count
        {0xFFFFFFFF0000F012ull, true},
        {0xFFFFFFFF0000F060ull, false},
    };
    for (const Case& c : cases) EXPECT_EQ(RefusesSystemCommand(c.Type), c.Refused) << std::hex << c.Type;
}

TEST(PadKeys, EscapeInTheLowByteCloses)
{
    struct Case {
        std::uint16_t Key;
        bool Closes;
    };
    const std::vector<Case> cases{
        {27, true}, {0x011B, true}, {0xFF1B, true}, {13, false}, {0, false}, {0x1B00, false}, {28, false},
    };
    for (const Case& c : cases) EXPECT_EQ(ClosesPad(c.Key), c.Closes) << c.Key;
}

TEST(PadPresses, OnlyTheFreeAreaTakesThem)
{
    // Client area (224,107)-(435,792); the label (246,440)-(413,453) in it.
    constexpr ScreenRect Client{224, 107, 435, 792};
    constexpr ScreenRect Label{246, 440, 413, 453};
    struct Case {
        ScreenPoint At;
        bool Reaches;
    };
    const std::vector<Case> cases{
        {{244, 167}, true},  {{224, 107}, true},  {{434, 791}, true},  {{245, 446}, true},
        {{413, 446}, true},  {{300, 439}, true},  {{300, 453}, true},  {{246, 440}, false},
        {{412, 452}, false}, {{330, 446}, false}, {{223, 400}, false}, {{435, 400}, false},
        {{300, 106}, false}, {{300, 792}, false}, {{300, 90}, false},  {{-5, -5}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(PressReachesPad(c.At, Client, Label), c.Reaches) << c.At.X << "," << c.At.Y;
}

} // namespace
} // namespace brisvane
