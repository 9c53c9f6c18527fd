#include "mousearea/Tracking.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "FakePadView.h"

namespace brisvane {

std::ostream& operator<<(std::ostream& os, const ScreenPoint& p)
{
    return os << "(" << p.X << "," << p.Y << ")";
}

namespace test {
namespace {

// The pad's controller reading the pointer at a mouse message: one look.
struct Tracker : PadRig<> {
    void Look() { pad.MouseMoved(); }
    // Runs `action` inside the first request sent, as a failing send runs
    // pending messages; the requests sent from inside it run nothing.
    void OnFirstSend(std::function<void()> action)
    {
        host.InsideSend = [this, action = std::move(action), ran = false]() mutable {
            if (ran) return;
            ran = true;
            action();
        };
    }
};

TEST(TrackingLimits, FromBoundsAndMetrics)
{
    struct Case {
        WindowBounds Bounds;
        std::int32_t Border, Caption;
        TrackingLimits Expected;
    };
    const std::vector<Case> cases{
        {Pad, 1, 19, {229, 430, 111, 787}},
        {Pad, 2, 23, {230, 429, 116, 786}},
        {{0, 0, 100, 100}, 0, 0, {4, 96, 4, 96}},
        // The border metric serves both axes; the caption only the top.
        {{-300, -50, 211, 705}, 3, 19, {-293, -96, -24, 648}},
    };
    for (const Case& c : cases) EXPECT_EQ(ComputeTrackingLimits(c.Bounds, c.Border, c.Caption), c.Expected);
}

struct TickCase {
    const char* Name;
    ScreenPoint Last;
    ScreenPoint Cursor;
    bool ClickPending;
    bool Paired;
    std::optional<Desktop> Screen;
    std::vector<ScreenPoint> ExpectedSet; // where the pointer was asked to go
    std::vector<Move> ExpectedMoves;
    ScreenPoint ExpectedLast;
};

std::vector<TickCase> TickCases()
{
    const std::optional<Desktop> anyScreen;
    // clang-format off: a table laid out by hand
    return {
        {"at rest", {300, 400}, {300, 400}, false, true, anyScreen, {}, {}, {300, 400}},
        {"10 right, 3 up", {300, 400}, {310, 397}, false, true, anyScreen, {}, {{10, -3}}, {310, 397}},
        {"on the limits is inside", {230, 112}, {229, 111}, false, true, anyScreen, {}, {{-1, -1}}, {229, 111}},
        {"on the far limits is inside", {429, 786}, {430, 787}, false, true, anyScreen, {}, {{1, 1}}, {430, 787}},
        {"past left while moving 2 down",
         {230, 400},
         {227, 402},
         false,
         true,
         anyScreen,
         {{430, 402}},
         {{-3, 2}},
         {430, 402}},
        {"past right while moving 1 up",
         {429, 400},
         {432, 399},
         false,
         true,
         anyScreen,
         {{229, 399}},
         {{3, -1}},
         {229, 399}},
        {"past top while moving 5 right",
         {300, 112},
         {305, 109},
         false,
         true,
         anyScreen,
         {{305, 787}},
         {{5, -3}},
         {305, 787}},
        {"past bottom while moving 2 left",
         {300, 786},
         {298, 790},
         false,
         true,
         anyScreen,
         {{298, 111}},
         {{-2, 4}},
         {298, 111}},
        {"wrap after one pixel", {229, 400}, {228, 400}, false, true, anyScreen, {{430, 400}}, {{-1, 0}}, {430, 400}},
        {"moved while a click is pending", {300, 400}, {320, 410}, true, true, anyScreen, {}, {}, {320, 410}},
        {"moved while not paired", {300, 400}, {320, 410}, false, false, anyScreen, {}, {}, {320, 410}},
        {"wrap while not paired", {230, 400}, {227, 402}, false, false, anyScreen, {{430, 402}}, {}, {430, 402}},
        {"wrap while a click is pending", {300, 786}, {300, 800}, true, true, anyScreen, {{300, 111}}, {}, {300, 111}},
        // The right limit 430 lies beyond a desktop ending at 400: the pointer
        // stops at 400, and the 30 pixels short of the limit are sent with the
        // 3 pixels up to the wrap.
        {"desktop refuses the position",
         {231, 500},
         {228, 501},
         false,
         true,
         Desktop{0, 0, 400, 1023},
         {{430, 501}},
         {{-33, 1}},
         {400, 501}},
    };
    // clang-format on
}

TEST(TrackingTick, EdgeCases)
{
    for (const TickCase& c : TickCases()) {
        Tracker t;
        t.view.Cursor = c.Cursor;
        t.view.ClickTimer = c.ClickPending;
        t.view.Screen = c.Screen;
        t.host.Paired = c.Paired;
        t.pad.LastCursorPos = c.Last;
        t.Look();
        EXPECT_EQ(t.view.SetCalls, c.ExpectedSet) << c.Name;
        EXPECT_EQ(t.host.Moves(), c.ExpectedMoves) << c.Name;
        EXPECT_EQ(t.pad.LastCursorPos, c.ExpectedLast) << c.Name;
    }
}

TEST(TrackingTick, WrapReadsThePointerAgainBeforeSending)
{
    Tracker t;
    t.view.Cursor = {227, 402};
    t.pad.LastCursorPos = {230, 400};
    t.view.Calls.clear();
    t.Look();
    EXPECT_EQ(t.view.Calls, (Log{"get", "set", "get", "send"}));
}

TEST(TrackingTick, CornerTakesTwoTicksHorizontalFirst)
{
    Tracker t;
    t.view.Cursor = {220, 800}; // beyond the left and the bottom limit
    t.pad.LastCursorPos = {230, 786};

    t.Look();
    EXPECT_EQ(t.view.SetCalls, (std::vector<ScreenPoint>{{430, 800}}));
    EXPECT_EQ(t.host.Moves(), (std::vector<Move>{{-10, 14}}));
    EXPECT_EQ(t.pad.LastCursorPos, (ScreenPoint{430, 800}));

    t.Look();
    EXPECT_EQ(t.view.SetCalls, (std::vector<ScreenPoint>{{430, 800}, {430, 111}}));
    EXPECT_EQ(t.host.Moves(), (std::vector<Move>{{-10, 14}})); // the jump is not sent
    EXPECT_EQ(t.pad.LastCursorPos, (ScreenPoint{430, 111}));
    EXPECT_EQ(t.view.Cursor, (ScreenPoint{430, 111}));

    // Inside now: no bounce back, and the next movement is measured from there.
    t.view.Cursor = {428, 113};
    t.Look();
    EXPECT_EQ(t.view.SetCalls.size(), 2u);
    EXPECT_EQ(t.host.Moves(), (std::vector<Move>{{-10, 14}, {-2, 2}}));
}

TEST(TrackingTick, MovesAddUpToTheHandsWayAcrossWraps)
{
    // Strokes of the hand, each read in one look, some far past an edge: what
    // is sent adds up to the whole way, and no jump of a wrap is in it.
    const std::vector<Move> strokes{{-150, 0}, {260, 5}, {0, -500}, {12, 700}, {-3, -4}, {-90, 0}};
    Tracker t;
    t.pad.LastCursorPos = {330, 450};
    t.view.Cursor = t.pad.LastCursorPos;
    Move hand{};
    for (const auto& [dx, dy] : strokes) {
        t.view.Cursor.X += dx;
        t.view.Cursor.Y += dy;
        hand.first += dx;
        hand.second += dy;
        t.Look();
    }
    ASSERT_FALSE(t.view.SetCalls.empty()) << "no stroke wrapped";
    Move sent{};
    for (const auto& [dx, dy] : t.host.Moves()) {
        sent.first += dx;
        sent.second += dy;
    }
    EXPECT_EQ(sent, hand);
}

TEST(TrackingTick, DroppedMovementIsNeverSentLater)
{
    Tracker t;
    t.pad.LastCursorPos = {300, 400};

    t.view.ClickTimer = true;
    t.view.Cursor = {305, 410};
    t.Look();
    t.view.ClickTimer = false;
    t.Look(); // pointer at rest since
    EXPECT_TRUE(t.host.Moves().empty());

    t.host.Paired = false;
    t.view.Cursor = {315, 420};
    t.Look();
    t.host.Paired = true;
    t.Look();
    EXPECT_TRUE(t.host.Moves().empty());

    t.view.Cursor = {316, 420};
    t.Look();
    EXPECT_EQ(t.host.Moves(), (std::vector<Move>{{1, 0}}));
}

TEST(TrackingTick, LimitsFollowThePadAtEveryLookAndTheMetricsWhenTheSystemAnnouncesThem)
{
    Tracker t;
    t.pad.LastCursorPos = {300, 400};
    t.view.Cursor = {300, 400};
    t.Look();

    // A thicker border moves the left limit from 229 to 234 once announced.
    t.view.Metrics.Border = 6;
    t.pad.MetricsChanged();
    t.view.Cursor = {232, 400};
    t.Look();
    EXPECT_EQ(t.view.SetCalls, (std::vector<ScreenPoint>{{425, 400}}));

    // The pad moved right by 100: 425 is now inside, 320 is past the left limit 329.
    t.view.Metrics.Border = Border;
    t.pad.MetricsChanged();
    t.view.Bounds.Left += 100;
    t.view.Cursor = {320, 400};
    t.Look();
    EXPECT_EQ(t.view.SetCalls.back(), (ScreenPoint{530, 400}));
}

TEST(TrackingTick, LateTickSendsTheWholeMovementOnce)
{
    Tracker t;
    t.pad.LastCursorPos = {300, 400};
    t.view.Cursor = {340, 380}; // many ticks' worth while the thread was blocked
    t.Look();
    t.Look();
    EXPECT_EQ(t.host.Moves(), (std::vector<Move>{{40, -20}}));
}

TEST(TrackingTick, TheSafetyTimerLooksAsAMouseMessageDoes)
{
    Tracker t;
    t.pad.LastCursorPos = {300, 400};
    t.view.Cursor = {227, 402};
    t.pad.TrackingTick();
    EXPECT_EQ(t.view.SetCalls, (std::vector<ScreenPoint>{{430, 402}}));
    EXPECT_EQ(t.host.Moves(), (std::vector<Move>{{-73, 2}}));
}

TEST(TrackingTick, NestedTickInsideAFailingSendKeepsItsWrap)
{
    // The move request fails: the link drops, pending messages run. The pointer
    // has gone past the left edge meanwhile, so the nested tick wraps it; a key
    // command among those messages pairs again. The outer tick must not bring
    // back its older position, or the next tick would send the wrap's jump.
    Tracker t;
    t.pad.LastCursorPos = {300, 400};
    t.view.Cursor = {310, 400};
    t.OnFirstSend([&] {
        t.host.Paired = false;
        t.view.Cursor = {220, 400};
        t.Look();
        t.host.Paired = true;
    });
    t.Look();
    EXPECT_EQ(t.view.SetCalls, (std::vector<ScreenPoint>{{430, 400}}));
    EXPECT_EQ(t.pad.LastCursorPos, (ScreenPoint{430, 400}));

    t.view.Cursor = {428, 401};
    t.Look();
    EXPECT_EQ(t.host.Moves(), (std::vector<Move>{{10, 0}, {-2, 1}}));
}

TEST(TrackingTick, NestedTickMeasuresFromTheOuterTicksPosition)
{
    // A nested tick that finds the link paired again measures from where the
    // outer tick saw the pointer, so no movement is sent twice.
    Tracker t;
    t.pad.LastCursorPos = {300, 400};
    t.view.Cursor = {310, 400};
    t.OnFirstSend([&] {
        t.view.Cursor = {313, 404};
        t.Look();
    });
    t.Look();
    EXPECT_EQ(t.host.Moves(), (std::vector<Move>{{10, 0}, {3, 4}}));
    EXPECT_EQ(t.pad.LastCursorPos, (ScreenPoint{313, 404}));
}

// The system as the pad meets it after its own warps: each look at the pointer
// gives the next scripted reading, whatever the pad asked for, at the
// reading's time.
struct Reading {
    std::uint32_t AtMs;
    ScreenPoint At;
};

class ScriptedPointer : public FakePadView {
public:
    std::vector<Reading> Script;
    std::size_t Next = 0;

    ScreenPoint CursorPos() override
    {
        Calls.push_back("get");
        return Next < Script.size() ? Script[Next++].At : Cursor;
    }
    bool SetCursorPos(ScreenPoint p) override
    {
        Calls.push_back("set");
        SetCalls.push_back(p);
        return !RefusesWarps;
    }
    std::uint32_t TickCount() override { return Next < Script.size() ? Script[Next].AtMs : Now; }
};

// One look per reading in the script; a wrap takes its second look there too.
struct ScriptedTracker : PadRig<ScriptedPointer> {
    void RunScript()
    {
        while (view.Next < view.Script.size()) pad.MouseMoved();
    }
};

struct WarpCase {
    const char* Name;
    ScreenPoint Last;
    std::vector<Reading> Readings;
    std::vector<ScreenPoint> ExpectedSet;
    std::vector<Move> ExpectedMoves;
};

// The pad's limits here: left 229, right 430, top 111, bottom 787.
std::vector<WarpCase> WarpCases()
{
    // clang-format off: a table laid out by hand
    return {
        {"the warp is read at once",
         {230, 400},
         {{0, {227, 402}}, {0, {430, 402}}, {5, {428, 402}}},
         {{430, 402}},
         {{-3, 2}, {-2, 0}}},
        {"the reading right after the warp is the old place",
         {230, 400},
         {{0, {227, 402}}, {0, {227, 402}}, {3, {430, 402}}, {8, {429, 403}}},
         {{430, 402}},
         {{-3, 2}, {-1, 1}}},
        {"late reports of the old place after the new one",
         {230, 400},
         {{0, {227, 402}}, {0, {430, 402}}, {4, {227, 402}}, {20, {227, 402}}, {30, {429, 402}}},
         {{430, 402}},
         {{-3, 2}, {-1, 0}}},
        // The jump of the first warp, never seen taken, is not counted twice.
        {"the old place for 50 ms is where the pointer is: it wraps again",
         {230, 400},
         {{0, {227, 402}}, {0, {227, 402}}, {49, {227, 402}}, {50, {227, 402}}, {50, {430, 402}}},
         {{430, 402}, {430, 402}},
         {{-3, 2}}},
        {"seen at the new place, the old place counts again: as a way back to it",
         {230, 400},
         {{0, {227, 402}}, {0, {430, 402}}, {5, {430, 402}}, {10, {227, 402}}, {10, {430, 402}}},
         {{430, 402}, {430, 402}},
         {{-3, 2}, {-203, 0}}},
        {"a place near the old one is movement",
         {230, 400},
         {{0, {227, 402}}, {0, {430, 402}}, {5, {227, 403}}, {5, {430, 403}}},
         {{430, 402}, {430, 403}},
         {{-3, 2}, {-203, 1}}},
        {"top edge, old place read right after the warp",
         {300, 112},
         {{0, {305, 109}}, {0, {305, 109}}, {2, {305, 109}}, {6, {305, 787}}},
         {{305, 787}},
         {{5, -3}}},
        {"bottom edge, late report of the old place",
         {300, 786},
         {{0, {298, 790}}, {0, {298, 111}}, {7, {298, 790}}, {9, {299, 112}}},
         {{298, 111}},
         {{-2, 4}, {1, 1}}},
        // A desktop that ends at 400 stops the pointer short of the right limit
        // 430: the 30 pixels are sent with the 3 up to the wrap, late reports or not.
        {"landed elsewhere than asked",
         {231, 500},
         {{0, {228, 501}}, {0, {400, 501}}, {3, {228, 501}}, {6, {400, 501}}},
         {{430, 501}},
         {{-33, 1}}},
        {"landed elsewhere, read late",
         {231, 500},
         {{0, {228, 501}}, {0, {228, 501}}, {4, {400, 501}}},
         {{430, 501}},
         {{-33, 1}}},
        // The warp never took: the pointer moved on, still past the edge it
        // was wrapped at. The first jump is not counted, the second wrap's is not sent.
        {"the warp never took and the pointer moved on past the edge",
         {230, 400},
         {{0, {227, 402}}, {0, {227, 402}}, {60, {225, 403}}, {60, {430, 403}}, {70, {428, 404}}},
         {{430, 402}, {430, 403}},
         {{-5, 3}, {-2, 1}}},
        {"the clock wraps during the watch",
         {230, 400},
         {{0xFFFFFFF0u, {227, 402}}, {0xFFFFFFF0u, {430, 402}}, {0x10, {227, 402}}, {0x20, {430, 402}}},
         {{430, 402}},
         {{-3, 2}}},
    };
    // clang-format on
}

TEST(TrackingTick, ReadingsOfTheOldPlaceAfterAWarpAreNoMovement)
{
    for (const WarpCase& c : WarpCases()) {
        ScriptedTracker t;
        t.view.Script = c.Readings;
        t.pad.LastCursorPos = c.Last;
        t.RunScript();
        EXPECT_EQ(t.view.SetCalls, c.ExpectedSet) << c.Name;
        EXPECT_EQ(t.host.Moves(), c.ExpectedMoves) << c.Name;
    }
}

TEST(MoveUnits, PixelsBecome96DpiUnitsAndTheRestIsKept)
{
    struct Case {
        const char* Name;
        std::int32_t Dpi;
        std::vector<Move> Pixels;
        std::vector<Move> Units; // what each move becomes
    };
    const std::vector<Case> cases{
        {"96 DPI: pixels are units", 96, {{7, -4}, {1, 0}, {-300, 250}}, {{7, -4}, {1, 0}, {-300, 250}}},
        {"150 %: 30 pixels are 20 units", 144, {{30, -30}}, {{20, -20}}},
        {"150 %: single pixels add up", 144, {{1, -1}, {1, -1}, {1, -1}}, {{0, 0}, {1, -1}, {1, -1}}},
        {"150 %: back and forth leaves nothing behind", 144, {{2, 0}, {-2, 0}, {1, 0}}, {{1, 0}, {-1, 0}, {0, 0}}},
        {"200 %: halves", 192, {{3, 1}, {1, 1}}, {{1, 0}, {1, 1}}},
        {"125 %", 120, {{5, 10}, {1, 1}, {3, 4}}, {{4, 8}, {0, 0}, {3, 4}}},
        {"no DPI read: taken as 96", 0, {{5, -5}}, {{5, -5}}},
    };
    for (const Case& c : cases) {
        MoveUnits units(c.Dpi);
        std::vector<Move> got;
        for (const auto& [dx, dy] : c.Pixels) {
            const ScreenPoint u = units.Convert(dx, dy);
            got.emplace_back(u.X, u.Y);
        }
        EXPECT_EQ(got, c.Units) << c.Name;
    }
}

TEST(MoveUnits, NothingIsLostOverManyMoves)
{
    for (const std::int32_t dpi : {96, 120, 144, 168, 192, 240}) {
        MoveUnits units(dpi);
        std::int64_t pixels = 0;
        std::int64_t sent = 0;
        for (int i = 0; i < 1000; ++i) {
            const std::int32_t dx = (i * 7919) % 13 - 5; // a wandering hand, both ways
            pixels += dx;
            sent += units.Convert(dx, 0).X;
        }
        // Short of the exact amount by less than one unit, either way.
        const std::int64_t exact = pixels * 96;
        EXPECT_LT(std::abs(sent * dpi - exact), dpi) << dpi;
    }
}

} // namespace
} // namespace test
} // namespace brisvane
