// The touch pad's hold of the pointer and the mouse, how it opens and the ways
// it is left, and how it follows a change of display scale.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "FakePadView.h"
#include "mousearea/PadController.h"

namespace brisvane {

std::ostream& operator<<(std::ostream& os, const ScreenRect& r)
{
    return os << "(" << r.Left << "," << r.Top << ")-(" << r.Right << "," << r.Bottom << ")";
}

namespace test {
namespace {

ScreenRect RectOf(WindowBounds b)
{
    return {b.Left, b.Top, b.Left + b.Width, b.Top + b.Height};
}

// The remote dragged 60 pixels past the desktop's left edge: the pad over it
// runs from -60 to 151, and the system keeps the pointer on the desktop.
constexpr WindowBounds PartlyOff{-60, 87, 211, 705};

struct Way {
    const char* Name;
    std::function<void(PadController&)> Leave;
    bool Closes; // the pad asks its window to close
};

std::vector<Way> WaysOut()
{
    return {
        {"another window comes in front", [](PadController& pad) { pad.Deactivated(); }, false},
        {"the pad is hidden (closed from outside)", [](PadController& pad) { pad.Hidden(); }, false},
        {"the pad is destroyed (the main window goes)", [](PadController& pad) { pad.Destroyed(); }, false},
        {"a right press", [](PadController& pad) { pad.RightPressed(); }, true},
        {"Escape", [](PadController& pad) { pad.KeyPressed(27); }, true},
    };
}

TEST(PadHold, EveryWayOutFreesThePointerAndTheMouseWhereverThePadStands)
{
    struct Place {
        const char* Name;
        WindowBounds Bounds;
        bool Trims;
    };
    const std::vector<Place> places{
        {"on the desktop", Pad, false},
        {"on the desktop, a system that trims", Pad, true},
        {"partly past the desktop's left edge, trimmed as Windows does", PartlyOff, true},
        {"partly past the desktop's left edge, not trimmed", PartlyOff, false},
    };
    for (const Place& place : places) {
        for (const Way& way : WaysOut()) {
            SCOPED_TRACE(std::string(place.Name) + ", " + way.Name);
            PadRig<> rig;
            rig.view.Bounds = place.Bounds;
            rig.view.Trims = place.Trims;
            rig.pad.Shown();
            rig.pad.Activated();
            ASSERT_TRUE(rig.view.Clip.has_value()) << "the active pad confines the pointer";
            EXPECT_TRUE(rig.view.Captured) << "and holds the mouse";
            rig.pad.TrackingTick();
            EXPECT_EQ(rig.view.ConfineCalls, 1) << "a tick confines again only what changed";

            way.Leave(rig.pad);
            EXPECT_FALSE(rig.view.Clip.has_value()) << "still confined to " << *rig.view.Clip;
            EXPECT_FALSE(rig.view.Captured);
            EXPECT_EQ(rig.view.Closes, way.Closes ? 1 : 0);
        }
    }
}

TEST(PadHold, AConfinementSetByAnotherProgramSinceIsLeftAlone)
{
    for (const bool trims : {false, true}) {
        PadRig<> rig;
        rig.view.Bounds = PartlyOff;
        rig.view.Trims = trims;
        rig.pad.Shown();
        rig.pad.Activated();
        const ScreenRect theirs{600, 300, 900, 500};
        rig.view.Clip = theirs;
        rig.pad.Deactivated();
        EXPECT_EQ(rig.view.Clip, std::optional<ScreenRect>(theirs)) << trims;
        EXPECT_FALSE(rig.view.Captured);
    }
}

TEST(PadHold, OnlyAShownAndActivePadHoldsAndNotOnceItIsLeaving)
{
    struct Case {
        const char* Name;
        bool Shown, Active;
        bool Holds;
    };
    const std::vector<Case> cases{
        {"shown and active", true, true, true},
        {"shown, another window active", true, false, false},
        {"not shown yet", false, true, false},
    };
    for (const Case& c : cases) {
        PadRig<> rig;
        rig.view.Shown = c.Shown;
        rig.view.Active = c.Active;
        rig.pad.Activated();
        rig.pad.TrackingTick();
        rig.pad.MouseLeft();
        EXPECT_EQ(rig.view.Clip.has_value(), c.Holds) << c.Name;
        EXPECT_EQ(rig.view.Captured, c.Holds) << c.Name;
    }

    // From the right press on, nothing takes the pointer again until the pad is shown anew.
    PadRig<> rig;
    rig.pad.Shown();
    rig.pad.Activated();
    rig.pad.RightPressed();
    rig.view.Shown = true; // still on screen while it closes
    rig.pad.TrackingTick();
    rig.pad.ButtonReleased();
    rig.pad.Activated();
    EXPECT_FALSE(rig.view.Clip.has_value());
    EXPECT_FALSE(rig.view.Captured);
    rig.pad.Shown();
    rig.pad.Activated();
    EXPECT_TRUE(rig.view.Clip.has_value());
    EXPECT_TRUE(rig.view.Captured);
}

TEST(PadHold, TheSafetyTickAndAReleaseTakeTheMouseBack)
{
    PadRig<> rig;
    rig.pad.Shown();
    rig.pad.Activated();
    rig.view.Captured = false; // taken by something else, or ended by a click's release
    rig.pad.ButtonReleased();
    EXPECT_TRUE(rig.view.Captured);

    rig.view.Captured = false;
    rig.view.Clip.reset(); // something cleared the confinement too
    rig.pad.TrackingTick();
    EXPECT_TRUE(rig.view.Captured);
    EXPECT_EQ(rig.view.Clip, std::optional<ScreenRect>(RectOf(Pad)));

    // While the touch click is sent, tracking is paused: the release takes nothing.
    rig.view.Captured = false;
    rig.view.ClickTimer = true;
    rig.host.InsideSend = [&] { rig.pad.ButtonReleased(); };
    rig.pad.ClickTimerExpired();
    EXPECT_FALSE(rig.view.Captured);
}

TEST(PadHold, TheConfinementFollowsThePad)
{
    PadRig<> rig;
    rig.pad.Shown();
    rig.pad.PositionChanged(); // not confined yet: nothing
    EXPECT_FALSE(rig.view.Clip.has_value());
    rig.pad.Activated();
    rig.view.Bounds.Left = 500;
    rig.pad.PositionChanged();
    EXPECT_EQ(rig.view.Clip, std::optional<ScreenRect>(RectOf(rig.view.Bounds)));
}

TEST(PadOpening, TheFirstLookMeasuresFromWhereThePointerWasPulledIn)
{
    struct Case {
        ScreenPoint Cursor;
        ScreenPoint Expected;
    };
    // The pad from (224,87) to (435,792), its last pixel 434,791.
    const std::vector<Case> cases{
        {{300, 400}, {300, 400}},  {{100, 400}, {224, 400}}, {{900, 30}, {434, 87}},
        {{300, 1000}, {300, 791}}, {{224, 87}, {224, 87}},   {{435, 792}, {434, 791}},
    };
    for (const Case& c : cases) {
        PadRig<> rig;
        rig.view.Cursor = c.Cursor;
        rig.pad.Shown();
        EXPECT_EQ(rig.pad.LastCursorPos, c.Expected) << c.Cursor.X << "," << c.Cursor.Y;
    }
}

TEST(PadOpening, BeforeItIsShownALookMeasuresFromWhereThePointerWasWhenThePadWasMade)
{
    FakePadView view;
    view.Cursor = {350, 420};
    Log log;
    FakePadHost host(log);
    PadController pad(view, host);
    EXPECT_EQ(pad.LastCursorPos, (ScreenPoint{350, 420}));
    pad.TrackingTick();
    EXPECT_TRUE(host.Commands.empty());
}

TEST(PadOpening, MovesAreSentInUnitsOfThePadsDpiAtShow)
{
    PadRig<> rig;
    rig.view.Dpi = 144;
    rig.view.Cursor = {300, 400};
    rig.pad.Shown();
    rig.view.Cursor = {330, 400};
    rig.pad.MouseMoved();
    EXPECT_EQ(rig.host.Moves(), (std::vector<Move>{{20, 0}}));
}

TEST(PadKeys, EscapeClosesAndOtherKeysDoNot)
{
    for (const std::uint16_t key : {13, 37, 38, 39, 40, 0x1B00}) {
        PadRig<> rig;
        rig.pad.Shown();
        rig.pad.KeyPressed(key);
        EXPECT_EQ(rig.view.Closes, 0) << key;
    }
    PadRig<> rig;
    rig.pad.KeyPressed(0x011B);
    EXPECT_EQ(rig.view.Closes, 1);
}

TEST(PadSystemCommands, MoveAndSizeAreRefused)
{
    PadRig<> rig;
    EXPECT_TRUE(rig.pad.SystemCommand(0xF012));
    EXPECT_TRUE(rig.pad.SystemCommand(0xF000));
    EXPECT_FALSE(rig.pad.SystemCommand(0xF060));
}

TEST(PadScale, AChangeOfDpiPutsThePadOverTheMainWindowAndRenewsTheUnitsAndMetrics)
{
    PadRig<> rig;
    rig.view.Cursor = {300, 400};
    rig.pad.Shown();
    rig.pad.Activated();
    // On a monitor at 150 %: the system suggested a rectangle of its own; the
    // main window has been laid out there at its own size.
    rig.view.Dpi = 144;
    rig.view.Bounds = {336, 130, 316, 1057};
    rig.view.Main = WindowBounds{336, 130, 311, 1040};
    rig.view.Metrics = {2, 28};
    rig.pad.DpiChanged();
    EXPECT_EQ(RectOf(rig.view.Bounds), RectOf(*rig.view.Main)) << "the pad covers the main window";

    // Moves in 96-DPI units at the new scale: 30 pixels are 20 units.
    rig.view.Cursor = {450, 600};
    rig.pad.LastCursorPos = {420, 600};
    rig.pad.MouseMoved();
    EXPECT_EQ(rig.host.Moves(), (std::vector<Move>{{20, 0}}));

    // The limits take the new metrics: left 336 + 2 + 4.
    rig.view.Cursor = {341, 600};
    rig.pad.MouseMoved();
    ASSERT_FALSE(rig.view.SetCalls.empty());
    EXPECT_EQ(rig.view.SetCalls.back(), (ScreenPoint{336 + 311 - 2 - 4, 600}));
}

TEST(PadScale, WithoutAMainWindowThePadStaysWhereItIs)
{
    PadRig<> rig;
    rig.view.Main.reset();
    rig.view.Bounds = {10, 20, 400, 400};
    rig.pad.DpiChanged();
    EXPECT_EQ(RectOf(rig.view.Bounds), (ScreenRect{10, 20, 410, 420}));
}

TEST(PadWarps, ARefusedWarpIsNoJumpAndMovementPastTheEdgeCountsOnce)
{
    // The system refuses the warp at the left edge; the hand goes on left,
    // still past the edge, and the next warp is granted. What is sent is the
    // way the hand went, never a jump.
    PadRig<> rig;
    rig.pad.LastCursorPos = {230, 400};
    rig.view.RefusesWarps = true;
    rig.view.Cursor = {227, 402};
    rig.pad.MouseMoved();
    rig.view.Cursor = {225, 403};
    rig.pad.MouseMoved();
    rig.view.RefusesWarps = false;
    rig.view.Cursor = {224, 403};
    rig.pad.MouseMoved();
    EXPECT_EQ(rig.view.Cursor, (ScreenPoint{430, 403}));
    rig.view.Cursor = {428, 404};
    rig.pad.MouseMoved();
    Move sent{};
    for (const auto& [dx, dy] : rig.host.Moves()) {
        sent.first += dx;
        sent.second += dy;
    }
    // From 230,400 to 224,403 by hand, then 430,403 to 428,404.
    EXPECT_EQ(sent, (Move{-6 - 2, 3 + 1})) << ::testing::PrintToString(rig.host.Moves());
}

} // namespace
} // namespace test
} // namespace brisvane
