// Clicks on the touch pad: a single click becomes a touch click once the
// double-click chance has passed; a double click switches drag mode on.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "FakePadView.h"
#include "mousearea/PadController.h"

namespace brisvane::test {
namespace {

// Notes whether the tracking timer ran while the touch click was sent.
class ClickPad : public FakePadView {
public:
    bool TrackingWhenClickSent = true;
};

struct Clicks : PadRig<ClickPad> {
    Clicks()
    {
        host.InsideSend = [this] {
            if (host.Commands.back().Kind == CommandKind::Click) view.TrackingWhenClickSent = view.TrackingTimer;
        };
    }
};

enum class Event { Click, DoubleClick, ClickTimer };

void Fire(Event event, PadController& pad)
{
    switch (event) {
    case Event::Click:
        pad.Click();
        break;
    case Event::DoubleClick:
        pad.DoubleClick();
        break;
    case Event::ClickTimer:
        pad.ClickTimerExpired();
        break;
    }
}

struct StateCase {
    const char* Name;
    bool Pending;
    Event On;
    Log Expected;
    bool PendingAfter;
};

TEST(ClickLogic, StateTable)
{
    const std::vector<StateCase> cases{
        {"idle, click", false, Event::Click, {"click timer on"}, true},
        {"idle, double click", false, Event::DoubleClick, {"click timer off", "drag"}, false},
        {"pending, click", true, Event::Click, {}, true},
        {"pending, double click", true, Event::DoubleClick, {"click timer off", "drag"}, false},
        {"pending, timer", true, Event::ClickTimer, {"click timer off", "tracking off", "click", "tracking on"}, false},
        // A timer message queued before the timer was disabled.
        {"idle, stale timer", false, Event::ClickTimer, {}, false},
    };
    for (const StateCase& c : cases) {
        Clicks rig;
        rig.view.ClickTimer = c.Pending;
        rig.view.Calls.clear();
        Fire(c.On, rig.pad);
        EXPECT_EQ(rig.view.Calls, c.Expected) << c.Name;
        EXPECT_EQ(rig.view.ClickTimer, c.PendingAfter) << c.Name;
        EXPECT_TRUE(rig.view.TrackingTimer) << c.Name;
    }
}

TEST(ClickLogic, TheCommandsAreATouchClickAndDragModeOn)
{
    Clicks rig;
    rig.pad.DoubleClick();
    rig.pad.Click();
    rig.pad.ClickTimerExpired();
    EXPECT_EQ(rig.host.Commands, (std::vector<TvCommand>{{1, CommandKind::Drag}, {0, CommandKind::Click}}));
}

TEST(ClickLogic, NoTickCanRunInsideTheTouchClick)
{
    Clicks rig;
    rig.view.ClickTimer = true;
    rig.view.Cursor = {310, 405};
    rig.pad.LastCursorPos = {300, 400};
    // A look nested in the request (a failing send processes pending messages).
    rig.host.InsideSend = [&] {
        rig.view.TrackingWhenClickSent = rig.view.TrackingTimer;
        rig.pad.MouseMoved();
    };
    rig.pad.ClickTimerExpired();
    EXPECT_FALSE(rig.view.TrackingWhenClickSent);
    EXPECT_EQ(rig.host.Commands, (std::vector<TvCommand>{{0, CommandKind::Click}})) << "no move inside the click";
}

// Drives the controller with a clock and a one-shot timer that, like a Win32
// timer, restarts its period whenever it is enabled.
class TimedView : public FakePadView {
public:
    unsigned Clock = 0;
    std::optional<unsigned> Due;

    void EnableClickTimer(bool enabled) override
    {
        FakePadView::EnableClickTimer(enabled);
        Due = enabled ? std::optional<unsigned>(Clock + ClickDelayMs) : std::nullopt;
    }
};

struct TimedPad : PadRig<TimedView> {
    std::vector<std::pair<unsigned, std::string>> Sent;

    TimedPad()
    {
        host.InsideSend = [this] {
            Sent.emplace_back(view.Clock, host.Commands.back().Kind == CommandKind::Click ? "click" : "drag");
        };
    }
    void RunUntil(unsigned t)
    {
        while (view.Due && *view.Due <= t) {
            view.Clock = *view.Due;
            pad.ClickTimerExpired();
        }
        view.Clock = t;
    }
    void At(unsigned t, Event event)
    {
        RunUntil(t);
        Fire(event, pad);
    }
};

using Sends = std::vector<std::pair<unsigned, std::string>>;

// Two mouse events at their times (the release of a first click, then a second
// click or the second press of a double click) and what the pad sends, when.
TEST(ClickLogic, TwoEventsInTime)
{
    struct Case {
        const char* Name;
        Event Second;
        unsigned SecondAt;
        Sends Expected;
    };
    const std::vector<Case> cases{
        {"a quick double click sends drag only", Event::DoubleClick, 100, {{100, "drag"}}},
        {"a slow double click sends the click, then drag", Event::DoubleClick, 300, {{200, "click"}, {300, "drag"}}},
        {"two clicks count from the first", Event::Click, 100, {{200, "click"}}},
        {"a click after the last was sent is sent again", Event::Click, 250, {{200, "click"}, {450, "click"}}},
    };
    for (const Case& c : cases) {
        TimedPad pad;
        pad.At(0, Event::Click);
        pad.At(c.SecondAt, c.Second);
        pad.RunUntil(1000);
        EXPECT_EQ(pad.Sent, c.Expected) << c.Name;
    }
}

} // namespace
} // namespace brisvane::test
