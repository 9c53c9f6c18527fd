/*
 * Plays the key macro of each input source against a recording host and a manual clock, so waits
 * of several seconds take no real time. InputMacro turns a source or an index into steps, and
 * PlayMacro sends their codes through the host and sleeps on the host's clock. The tests then
 * compare the codes, the moment of each send and the total time slept.
 */
#include "keypad/InputMacro.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "keypad/KeyCodes.h"
#include "support/udap/ManualClock.h"

namespace brisvane {
namespace {

// A clock that only moves when the macro sleeps; each send is stamped with it.
class FakeMacroHost : public KeySender {
public:
    std::vector<std::pair<std::uint64_t, int>> Sent; // (time, code)
    test::ManualClock Clock;
    // Time since the start of the fake, so that expected times can be written from 0 whatever the
    // clock's first reading is.
    std::uint64_t Now() const { return Clock.Steady.count() - Start; }
    std::size_t Sleeps() const { return Clock.Sleeps.size(); }

    void SendKey(int code) override { Sent.emplace_back(Now(), code); }

private:
    // Read from a separate, freshly built ManualClock, so it matches Clock only while new clocks
    // begin at the same reading.
    const std::uint64_t Start = static_cast<std::uint64_t>(test::ManualClock().Steady.count());
};

struct MacroCase {
    InputSource Source;
    std::vector<int> Codes;
    std::uint64_t TotalWaitMs;
};

const std::vector<MacroCase>& MacroCases()
{
    // Each row after the first adds one more 47 and 700 ms: 5300, 6000, 6700, 7400. A change to
    // that wait therefore shifts the later totals by a growing amount.
    static const std::vector<MacroCase> cases{
        {InputSource::Tv, {412, 47, 27, 47, 20}, 5300},
        {InputSource::Dlna, {412, 47, 27, 47, 47, 20}, 6000},
        {InputSource::Hdmi1, {412, 47, 27, 47, 47, 47, 20}, 6700},
        {InputSource::Hdmi2, {412, 47, 27, 47, 47, 47, 47, 20}, 7400},
    };
    return cases;
}

TEST(InputMacro, SequencesAndTotalWaits)
{
    for (const MacroCase& c : MacroCases()) {
        FakeMacroHost host;
        const std::vector<MacroStep> steps = InputMacro(c.Source);
        PlayMacro(steps, host, host.Clock);

        std::vector<int> codes;
        for (const auto& [time, code] : host.Sent) codes.push_back(code);
        EXPECT_EQ(codes, c.Codes) << static_cast<int>(c.Source);
        EXPECT_EQ(host.Now(), c.TotalWaitMs) << static_cast<int>(c.Source);
        // The last key goes out after the last wait: nothing is left to sleep.
        ASSERT_FALSE(host.Sent.empty());
        EXPECT_EQ(host.Sent.back().first, c.TotalWaitMs);
        // The overload that takes an int must agree with the one that takes the enum; only the
        // number of steps is compared here.
        EXPECT_EQ(InputMacro(static_cast<int>(c.Source)).size(), steps.size());
    }
}

TEST(InputMacro, KeysGoOutAtTheirTimes)
{
    FakeMacroHost host;
    PlayMacro(InputMacro(InputSource::Hdmi1), host, host.Clock);
    // The gaps are 1200, 2200, 700, 700, 700 and 1200 ms, which add up to 6700. Seven keys have
    // six gaps, hence the six sleeps expected below.
    const std::vector<std::pair<std::uint64_t, int>> expected{{0, 412},   {1200, 47}, {3400, 27}, {4100, 47},
                                                              {4800, 47}, {5500, 47}, {6700, 20}};
    EXPECT_EQ(host.Sent, expected);
    EXPECT_EQ(host.Sleeps(), 6u); // no zero-length sleep before the first key
}

TEST(InputMacro, EveryCodeIsAKeypadCode)
{
    for (const MacroCase& c : MacroCases()) {
        for (const MacroStep& step : InputMacro(c.Source)) EXPECT_TRUE(IsKnownKeyCode(step.Code)) << step.Code;
    }
}

TEST(InputMacro, UnknownIndexGivesNoSteps)
{
    for (const int index : {-2, -1, 4, 5, 1000000}) {
        EXPECT_TRUE(InputMacro(index).empty()) << index;
        FakeMacroHost host;
        // An empty macro must still be playable, with no key sent and no time spent.
        PlayMacro(InputMacro(index), host, host.Clock);
        EXPECT_TRUE(host.Sent.empty());
        EXPECT_EQ(host.Now(), 0u);
    }
}

} // namespace
} // namespace brisvane
