/*
 * Feeds sequences of mouse button presses to a DoubleClickRule and compares its answer for each
 * press with the expected one. The rule carries state from one press to the next, so an answer
 * depends on what came before: the previous press's time, place, window, button and modifiers, and
 * whether that press had already completed a pair. The limits are passed in on each call, which
 * lets the second test change them halfway through a sequence.
 */
#include "keypad/DoubleClick.h"

#include <gtest/gtest.h>

#include <vector>

namespace brisvane {
namespace {

// A second press has to come less than 500 ms after the first and less than half of 4, that is 2
// pixels, away on each axis. So x 101 after 100 passes, while 102 is already on the edge and
// fails.
constexpr DoubleClickLimits Limits{500, 4, 4};
constexpr std::uintptr_t VolUp = 0x1010;
constexpr std::uintptr_t Mute = 0x2020;

ButtonPress Middle(std::uint32_t time, std::int32_t x = 100, std::int32_t y = 200, std::uintptr_t window = VolUp)
{
    return {window, PressedButton::Middle, time, x, y};
}

// A middle press with Shift and/or Ctrl held, as wParam carries them.
ButtonPress MiddleWith(std::uint64_t wParam, std::uint32_t time)
{
    ButtonPress press = Middle(time);
    // The raw flags go through ModifiersOf, so its filtering is tested along with the rule: a
    // press with 0x0010 and one with 0 must count as having the same modifiers.
    press.Modifiers = ModifiersOf(wParam);
    return press;
}

constexpr std::uint64_t Shift = 0x0004;      // MK_SHIFT
constexpr std::uint64_t Ctrl = 0x0008;       // MK_CONTROL
constexpr std::uint64_t MiddleFlag = 0x0010; // MK_MBUTTON: not a modifier

struct PressCase {
    const char* Name;
    std::vector<ButtonPress> Presses;
    std::vector<bool> Second; // the rule's answer for each press
};

TEST(DoubleClickRule, SecondPressWithinTheSystemsTimeAndRectangle)
{
    // Times are unsigned 32-bit ticks, so differences are taken modulo 2^32. In the wrap case 0x50
    // - 0xFFFFFF00 gives 0x150, or 336 ms, which is under 500. A press at 1000 after one at 2000
    // gives a difference of over four billion and fails.
    const std::vector<PressCase> cases{
        {"one press", {Middle(1000)}, {false}},
        {"two quick presses", {Middle(1000), Middle(1080)}, {false, true}},
        {"one millisecond before the double-click time", {Middle(1000), Middle(1499)}, {false, true}},
        {"at the double-click time", {Middle(1000), Middle(1500)}, {false, false}},
        {"one millisecond later", {Middle(1000), Middle(1501)}, {false, false}},
        {"inside the rectangle", {Middle(1000), Middle(1080, 101, 199)}, {false, true}},
        {"on the rectangle's edge across", {Middle(1000), Middle(1080, 102, 200)}, {false, false}},
        {"on the rectangle's edge down", {Middle(1000), Middle(1080, 100, 198)}, {false, false}},
        {"Shift held for the second press only", {Middle(1000), MiddleWith(Shift, 1080)}, {false, false}},
        {"Ctrl held for the first press only", {MiddleWith(Ctrl, 1000), Middle(1080)}, {false, false}},
        {"Shift for one, Ctrl for the other", {MiddleWith(Shift, 1000), MiddleWith(Ctrl, 1080)}, {false, false}},
        {"Shift and Ctrl held for both",
         {MiddleWith(Shift | Ctrl, 1000), MiddleWith(Shift | Ctrl, 1080)},
         {false, true}},
        {"other flags of wParam do not count", {MiddleWith(MiddleFlag, 1000), MiddleWith(0, 1080)}, {false, true}},
        {"outside the rectangle across", {Middle(1000), Middle(1080, 103, 200)}, {false, false}},
        {"outside the rectangle down", {Middle(1000), Middle(1080, 100, 197)}, {false, false}},
        {"over another window", {Middle(1000), Middle(1080, 100, 200, Mute)}, {false, false}},
        {"another button between",
         {Middle(1000), {VolUp, PressedButton::Left, 1040, 100, 200}, Middle(1080)},
         {false, false, false}},
        {"a left double click counts for the left button only",
         {{VolUp, PressedButton::Left, 1000, 100, 200}, {VolUp, PressedButton::Left, 1080, 100, 200}},
         {false, true}},
        // The third press starts anew, the fourth completes a new double click.
        {"four quick presses", {Middle(1000), Middle(1080), Middle(1160), Middle(1240)}, {false, true, false, true}},
        {"too slow, then quick", {Middle(1000), Middle(2000), Middle(2100)}, {false, false, true}},
        {"across a wrap of the tick count", {Middle(0xFFFFFF00u), Middle(0x00000050u)}, {false, true}},
        {"a press that seems to come earlier", {Middle(2000), Middle(1000)}, {false, false}},
    };
    for (const PressCase& c : cases) {
        // Each case needs its own rule, or the last press of one case could pair with the first
        // press of the next.
        DoubleClickRule rule;
        std::vector<bool> answers;
        for (const ButtonPress& press : c.Presses) answers.push_back(rule.IsSecondPress(press, Limits));
        EXPECT_EQ(answers, c.Second) << c.Name;
    }
}

TEST(DoubleClickRule, FollowsTheSystemsCurrentSettings)
{
    DoubleClickRule rule;
    EXPECT_FALSE(rule.IsSecondPress(Middle(1000), {200, 20, 20}));
    EXPECT_FALSE(rule.IsSecondPress(Middle(1300, 109, 209), {200, 20, 20})); // too slow for 200 ms
    // The press at 1300 was refused but became the new first press. This one comes 300 ms later,
    // under 900, and 9 pixels off, under 10, so it completes the pair.
    EXPECT_TRUE(rule.IsSecondPress(Middle(1600, 100, 200), {900, 20, 20}));
    // Only 100 ms later, yet false: the press at 1600 completed a pair, so this one starts a new
    // one.
    EXPECT_FALSE(rule.IsSecondPress(Middle(1700, 100, 200), {900, 20, 20}));
    EXPECT_FALSE(rule.IsSecondPress(Middle(1800, 110, 200), {900, 20, 20})) << "10 is half of 20: on the edge";
}

} // namespace
} // namespace brisvane
