// The touch pad's window and system as its controller meets them, faked: a
// pointer the test places, a confinement that the system may trim to the
// desktop as Windows does, the mouse's capture, the pad's bounds and timers;
// and a remote that records the commands the pad posts. Each call that acts is
// logged in order.
#pragma once

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "mousearea/PadController.h"
#include "mousearea/PadHost.h"
#include "mousearea/PadView.h"

namespace brisvane::test {

using Move = std::pair<std::int32_t, std::int32_t>;
using Log = std::vector<std::string>;

// A pad over the main window at (224,87), 211 by 705, with Wine's metrics:
// limits left 229, right 430, top 111, bottom 787.
inline constexpr WindowBounds Pad{224, 87, 211, 705};
inline constexpr std::int32_t Border = 1;
inline constexpr std::int32_t Caption = 19;

// The inclusive pixel range the pointer can reach.
struct Desktop {
    std::int32_t Left, Top, Right, Bottom;
};

class FakePadView : public PadView {
public:
    ScreenPoint Cursor{};
    WindowBounds Bounds = Pad;
    std::optional<WindowBounds> Main = Pad;
    FrameMetrics Metrics{Border, Caption};
    std::int32_t Dpi = 96;
    // Clamps SetCursorPos like the system does; and the rectangle a confinement is trimmed to.
    std::optional<Desktop> Screen;
    bool RefusesWarps = false;
    // Trims a confinement to the screen, as Windows does.
    bool Trims = false;
    std::optional<ScreenRect> Clip; // none while the pointer is free
    int ConfineCalls = 0;
    bool Captured = false;
    bool Shown = true;
    bool Active = true;
    bool ClickTimer = false;
    bool TrackingTimer = true;
    int Closes = 0;
    std::uint32_t Now = 0;
    std::vector<ScreenPoint> SetCalls;
    Log Calls; // "get", "set", and what the controller sends ("send", see FakePadHost)

    [[nodiscard]] ScreenRect Whole() const
    {
        const Desktop d = Screen.value_or(Desktop{0, 0, 1279, 1023});
        return {d.Left, d.Top, d.Right + 1, d.Bottom + 1};
    }

    ScreenPoint CursorPos() override
    {
        Calls.push_back("get");
        return Cursor;
    }
    bool SetCursorPos(ScreenPoint p) override
    {
        Calls.push_back("set");
        SetCalls.push_back(p);
        if (RefusesWarps) return false;
        if (Screen) {
            p.X = std::clamp(p.X, Screen->Left, Screen->Right);
            p.Y = std::clamp(p.Y, Screen->Top, Screen->Bottom);
        }
        Cursor = p;
        return true;
    }
    // Each look comes a while after the one before, later than a late report could.
    std::uint32_t TickCount() override { return Now += StaleReadingMs; }
    bool Confine(ScreenRect area) override
    {
        Calls.push_back("confine");
        ++ConfineCalls;
        if (Trims) {
            const ScreenRect whole = Whole();
            area = {std::max(area.Left, whole.Left), std::max(area.Top, whole.Top), std::min(area.Right, whole.Right),
                    std::min(area.Bottom, whole.Bottom)};
        }
        Clip = area;
        return true;
    }
    std::optional<ScreenRect> Confinement() override { return Clip.value_or(Whole()); }
    void FreePointer() override
    {
        Calls.push_back("free");
        Clip.reset();
    }
    bool HasCapture() override { return Captured; }
    void TakeCapture() override
    {
        Calls.push_back("capture");
        Captured = true;
    }
    void GiveCaptureBack() override
    {
        Calls.push_back("release capture");
        Captured = false;
    }
    bool ShownAndActive() override { return Shown && Active; }
    WindowBounds PadBounds() override { return Bounds; }
    void PlacePad(WindowBounds bounds) override
    {
        Calls.push_back("place");
        Bounds = bounds;
    }
    std::optional<WindowBounds> MainWindowBounds() override { return Main; }
    FrameMetrics ReadFrameMetrics() override { return Metrics; }
    std::int32_t PadDpi() override { return Dpi; }
    void ClosePad() override
    {
        Calls.push_back("close");
        ++Closes;
        Shown = false;
    }
    bool ClickTimerEnabled() override { return ClickTimer; }
    void EnableClickTimer(bool enabled) override
    {
        Calls.push_back(enabled ? "click timer on" : "click timer off");
        ClickTimer = enabled;
    }
    void EnableTrackingTimer(bool enabled) override
    {
        Calls.push_back(enabled ? "tracking on" : "tracking off");
        TrackingTimer = enabled;
    }
};

// The remote behind the pad: whether the link is paired, and what the pad posted.
class FakePadHost : public PadHost {
public:
    explicit FakePadHost(Log& log) : log_(log) {}

    bool Paired = true;
    std::vector<TvCommand> Commands;
    std::function<void()> InsideSend; // what runs while a request is on the wire

    [[nodiscard]] bool PadPaired() const override { return Paired; }
    void PostPadCommand(const TvCommand& command) override
    {
        log_.push_back(command.Kind == CommandKind::Move    ? "send"
                       : command.Kind == CommandKind::Click ? "click"
                                                            : "drag");
        Commands.push_back(command);
        if (InsideSend) InsideSend();
    }
    [[nodiscard]] std::vector<Move> Moves() const
    {
        std::vector<Move> moves;
        for (const TvCommand& c : Commands) {
            if (c.Kind == CommandKind::Move) moves.emplace_back(c.X, c.Y);
        }
        return moves;
    }

private:
    Log& log_;
};

// A pad's controller over a fake view and a fake remote. The view is set up
// first: the controller reads the pointer and the metrics when it is made.
template <typename View = FakePadView>
struct PadRig {
    View view;
    FakePadHost host{view.Calls};
    PadController pad{view, host};
};

} // namespace brisvane::test
