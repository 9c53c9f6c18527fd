/*
 * Tests how clicks and double clicks on a pad become touch clicks and drags. A click only starts a
 * timer, and the touch click is sent when that timer fires; a double click stops the timer and
 * sends a drag instead. The state table checks the exact host calls for single events, using a
 * fake that records them. TimedPad then adds simulated time, so whole sequences can be checked by
 * when each send happens.
 */
#include "mousearea/ClickGestures.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace brisvane {
namespace {

using Log = std::vector<std::string>;

class FakeGestures : public GestureHost {
public:
    bool ClickTimer = false;
    bool TrackingTimer = true;
    Log Calls;
    // Starts as true so that the check for false can pass only if SendClick really ran while
    // tracking was off.
    bool TrackingWhenClickSent = true;

    bool ClickTimerEnabled() override { return ClickTimer; }
    void EnableClickTimer(bool enabled) override
    {
        Calls.push_back(enabled ? "click timer on" : "click timer off");
        ClickTimer = enabled;
    }
    void EnableTracking(bool enabled) override
    {
        Calls.push_back(enabled ? "tracking on" : "tracking off");
        TrackingTimer = enabled;
    }
    void SendClick() override
    {
        Calls.push_back("click");
        TrackingWhenClickSent = TrackingTimer;
    }
    void SendDrag() override { Calls.push_back("drag"); }
};

enum class Event { Click, DoubleClick, ClickTimer };

void Fire(Event event, GestureHost& host)
{
    switch (event) {
    case Event::Click:
        OnPadClick(host);
        break;
    case Event::DoubleClick:
        OnPadDoubleClick(host);
        break;
    case Event::ClickTimer:
        OnClickTimer(host);
        break;
    }
}

struct StateCase {
    const char* Name;
    // Whether the click timer is running, which is the state that decides what an event does.
    bool Pending;
    Event On;
    Log Expected;
    bool PendingAfter;
};

TEST(ClickLogic, StateTable)
{
    // A click while one is pending makes no host call at all: enabling the timer again would
    // restart its period and delay the touch click. A double click turns the timer off in both
    // states.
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
        FakeGestures host;
        host.ClickTimer = c.Pending;
        Fire(c.On, host);
        EXPECT_EQ(host.Calls, c.Expected) << c.Name;
        EXPECT_EQ(host.ClickTimer, c.PendingAfter) << c.Name;
        // Tracking must be on again after each event, including the timer event that switches it
        // off around the click.
        EXPECT_TRUE(host.TrackingTimer) << c.Name;
    }
}

TEST(ClickLogic, NoTickCanRunInsideTheTouchClick)
{
    FakeGestures host;
    host.ClickTimer = true;
    // Tracking is turned off before the click goes out, so the value recorded inside SendClick has
    // to be false.
    OnClickTimer(host);
    EXPECT_FALSE(host.TrackingWhenClickSent);
}

// Drives the core with a clock and a one-shot timer that, like a Win32 timer,
// restarts its period whenever it is enabled.
class TimedPad : public FakeGestures {
public:
    unsigned Now = 0;
    std::optional<unsigned> Due;
    std::vector<std::pair<unsigned, std::string>> Sent;

    void EnableClickTimer(bool enabled) override
    {
        FakeGestures::EnableClickTimer(enabled);
        // Enabling sets a new due time counted from now, even if the timer was already running, so
        // a needless second enable shows up as a later send.
        Due = enabled ? std::optional<unsigned>(Now + ClickDelayMs) : std::nullopt;
    }
    void SendClick() override
    {
        FakeGestures::SendClick();
        Sent.emplace_back(Now, "click");
    }
    void SendDrag() override
    {
        FakeGestures::SendDrag();
        Sent.emplace_back(Now, "drag");
    }
    void RunUntil(unsigned t)
    {
        // The loop ends because OnClickTimer disables the timer, which empties Due. Now is moved
        // to the due time first, so a send is stamped with the moment the timer fired and not with
        // t.
        while (Due && *Due <= t) {
            Now = *Due;
            OnClickTimer(*this);
        }
        Now = t;
    }
    void At(unsigned t, Event event)
    {
        // A timer due at or before t fires ahead of the event at t.
        RunUntil(t);
        Fire(event, *this);
    }
};

using Sends = std::vector<std::pair<unsigned, std::string>>;

TEST(ClickLogic, QuickDoubleClickSendsDragOnly)
{
    TimedPad pad;
    pad.At(0, Event::Click);         // first release
    pad.At(100, Event::DoubleClick); // second press
    pad.RunUntil(1000);
    EXPECT_EQ(pad.Sent, (Sends{{100, "drag"}}));
}

TEST(ClickLogic, SlowDoubleClickSendsClickThenDrag)
{
    TimedPad pad;
    pad.At(0, Event::Click);
    pad.At(300, Event::DoubleClick);
    pad.RunUntil(1000);
    // The timer started at 0 fires at 200, before the double click at 300, so the click can no
    // longer be held back and both go out.
    EXPECT_EQ(pad.Sent, (Sends{{200, "click"}, {300, "drag"}}));
}

TEST(ClickLogic, TwoClicksCountFromTheFirst)
{
    TimedPad pad;
    pad.At(0, Event::Click);
    pad.At(100, Event::Click);
    pad.RunUntil(1000);
    // The second click at 100 leaves the running timer alone. Had it restarted the period, the
    // click would have been sent at 300.
    EXPECT_EQ(pad.Sent, (Sends{{200, "click"}}));
}

TEST(ClickLogic, EachClickAfterTheLastWasSentIsSentAgain)
{
    TimedPad pad;
    pad.At(0, Event::Click);
    pad.At(250, Event::Click);
    pad.RunUntil(1000);
    // The first click was sent at 200, so the one at 250 finds nothing pending and starts its own
    // period, ending at 450.
    EXPECT_EQ(pad.Sent, (Sends{{200, "click"}, {450, "click"}}));
}

} // namespace
} // namespace brisvane
