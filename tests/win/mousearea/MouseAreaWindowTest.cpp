// The touch pad under Wine against a fake television: opening, look, pointer
// tracking with edge wrap, clicks, double clicks and the ways it closes.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ostream>

#include "mousearea/MouseAreaForm.h"
#include "support/window/OpenForms.h"
#include "support/window/RemoteHarness.h"
#include "ui/Application.h"

namespace brisvane::test {
namespace {

constexpr POINT FreeArea = PadFreeArea;

using std::chrono::milliseconds;
using Strings = std::vector<std::string>;

POINT CursorNow()
{
    POINT p{};
    GetCursorPos(&p);
    return p;
}

// The sum of every "move x,y" among the requests' names.
POINT MovedInAll(const std::vector<std::string>& names)
{
    POINT sum{};
    for (const std::string& name : names) {
        int x = 0;
        int y = 0;
        if (std::sscanf(name.c_str(), "move %d,%d", &x, &y) == 2) {
            sum.x += x;
            sum.y += y;
        }
    }
    return sum;
}

POINT Way(POINT from, POINT to)
{
    return {to.x - from.x, to.y - from.y};
}

bool SamePoint(POINT a, POINT b)
{
    return a.x == b.x && a.y == b.y;
}

// Counts the ticks of one timer of a window as the GUI thread takes them off
// its queue, through a message hook of that thread: a wait for ticks that have
// happened, not for time that ought to be enough for them.
class TimerTicks {
public:
    TimerTicks(GuiThread& gui, HWND window, UINT_PTR id) : gui_(gui)
    {
        watchedWindow = window;
        watchedId = id;
        ticks = 0;
        hook_ = gui_.Get([] { return SetWindowsHookExA(WH_GETMESSAGE, &Taken, nullptr, GetCurrentThreadId()); })
                    .value_or(nullptr);
    }
    ~TimerTicks()
    {
        if (hook_ != nullptr) gui_.Run([hook = hook_] { UnhookWindowsHookEx(hook); });
    }
    TimerTicks(const TimerTicks&) = delete;
    TimerTicks& operator=(const TimerTicks&) = delete;

    [[nodiscard]] bool Hooked() const { return hook_ != nullptr; }
    [[nodiscard]] int Count() const { return ticks; }

private:
    static LRESULT CALLBACK Taken(int code, WPARAM removed, LPARAM lParam)
    {
        const auto* msg = reinterpret_cast<const MSG*>(lParam);
        if (code == HC_ACTION && removed == PM_REMOVE && msg->message == WM_TIMER && msg->hwnd == watchedWindow &&
            msg->wParam == watchedId)
            ++ticks;
        return CallNextHookEx(nullptr, code, removed, lParam);
    }

    static inline std::atomic<HWND> watchedWindow{nullptr};
    static inline std::atomic<UINT_PTR> watchedId{0};
    static inline std::atomic<int> ticks{0};
    GuiThread& gui_;
    HHOOK hook_ = nullptr;
};

// The limits the pad wraps at, worked out here from the main window's bounds.
struct Limits {
    LONG Left, Right, Top, Bottom;
};

Limits LimitsOf(const RECT& r)
{
    const int b = GetSystemMetrics(SM_CYBORDER);
    const int c = GetSystemMetrics(SM_CYCAPTION);
    return {r.left + b + 4, r.right - b - 4, r.top + b + c + 4, r.bottom - b - 4};
}

class MouseAreaTest : public ::testing::Test {
protected:
    // Each test has its own television address, so runs never meet.
    void Begin(const char* address, Answer answer = Answer::Ok())
    {
        remote_ = std::make_unique<Remote>(address, std::move(answer));
        remote_->Start();
        mainBounds_ = remote_->Form().Bounds();
        centre_ = {(mainBounds_.left + mainBounds_.right) / 2, (mainBounds_.top + mainBounds_.bottom) / 2};
        remote_->MovePointer(centre_.x, centre_.y); // inside the tracking zone when the pad opens
        before_ = remote_->RequestCount();
    }

    // Opens the pad and runs `script` once the pointer has settled in it.
    void OpenPad(const std::function<void(HWND)>& script)
    {
        remote_->DriveModal([this] { remote_->Form().lblMouseAreaClick(); }, "TFormMouseArea",
                            [&](HWND window) {
                                // Under Wine the pad's appearance can bring back a late report of where
                                // the previous test left the pointer, and the pad sends that as a move.
                                remote_->MovePointer(centre_.x, centre_.y);
                                EXPECT_TRUE(WaitUntil([this] {
                                    return remote_->Gui().Get([this] { return Pad()->Controller().LastCursorPos; }) ==
                                           ScreenPoint{centre_.x, centre_.y};
                                })) << "the pad never saw the pointer at the centre";
                                settled_ = remote_->RequestCount();
                                script(window);
                            });
    }

    // What opening the pad sent: `opening` byte for byte first; after it only
    // the settling moves described above may come.
    void ExpectOpeningSent(const std::vector<std::string>& opening)
    {
        const auto sent = remote_->RequestsFrom(before_);
        ASSERT_GE(sent.size(), settled_ - before_);
        ASSERT_GE(settled_ - before_, opening.size()) << ::testing::PrintToString(Describe(sent));
        for (std::size_t i = 0; i < opening.size(); ++i) EXPECT_EQ(sent[i].Raw, opening[i]) << "request " << i;
        for (std::size_t i = opening.size(); i < settled_ - before_; ++i)
            EXPECT_EQ(Describe(sent[i]).rfind("move ", 0), 0u) << "while settling: " << Describe(sent[i]);
    }

    // Requests since the pointer settled in the open pad.
    std::vector<RecordedRequest> Sent() const { return remote_->RequestsFrom(settled_); }
    Strings SentNames() const { return Describe(Sent()); }

    // Waits until the television has handled `count` requests since the pointer settled.
    bool WaitForSent(std::size_t count, milliseconds bound = milliseconds(3000))
    {
        return remote_->Tv().WaitForRequests(settled_ + count, bound);
    }

    // The pad while the main window has it open, empty otherwise.
    [[nodiscard]] static TFormMouseArea* Pad() { return FindOpenForm<TFormMouseArea>(); }

    std::string Cursor(const char* address) const { return ExpectedWire(address, "/udap/api/event", CursorBody()); }

    // The colour the pad window shows at its free area, read from the screen on
    // the GUI thread: `expected` once painted so, or what it showed when the wait
    // ran out.
    COLORREF PadPixelOnceShowing(HWND pad, COLORREF expected) const
    {
        COLORREF shown = CLR_INVALID;
        WaitUntil([&] {
            shown = remote_->Gui()
                        .Get([pad] {
                            HDC dc = GetDC(pad);
                            const COLORREF colour = GetPixel(dc, FreeArea.x, FreeArea.y);
                            ReleaseDC(pad, dc);
                            return colour;
                        })
                        .value_or(CLR_INVALID);
            return shown == expected;
        });
        return shown;
    }

    // Opens the pad, reads the colour it shows and closes it with Escape.
    COLORREF OpenPadAndReadItsColour(COLORREF expected)
    {
        COLORREF shown = CLR_INVALID;
        HWND pad = nullptr;
        OpenPad([&](HWND window) {
            pad = window;
            shown = PadPixelOnceShowing(window, expected);
            PostKeyPress(window, VK_ESCAPE);
        });
        ExpectClosedAndGone(pad);
        return shown;
    }

    void ExpectClosedAndGone(HWND pad)
    {
        EXPECT_EQ(Pad(), nullptr);
        EXPECT_FALSE(IsWindow(pad)) << "the pad window was not destroyed";
    }

    std::unique_ptr<Remote> remote_;
    RECT mainBounds_{};
    POINT centre_{};
    std::size_t before_ = 0;
    std::size_t settled_ = 0;
};

TEST_F(MouseAreaTest, OpensOverTheMainWindowWithItsLookAndAsksForTheCursor)
{
    Begin("127.0.41.1");
    struct Seen {
        RECT Bounds{};
        std::string Caption;
        LONG_PTR Style = 0, ExStyle = 0;
        COLORREF Colour = 0;
        RECT Label{};
        std::string LabelCaption;
        bool Registered = false;
    };
    std::optional<Seen> seen;
    HWND pad = nullptr;
    OpenPad([&](HWND window) {
        pad = window;
        seen = remote_->Gui().Get([&] {
            Seen s;
            s.Registered = Pad() != nullptr && Pad()->Handle() == window;
            GetWindowRect(window, &s.Bounds);
            char text[128] = {};
            GetWindowTextA(window, text, sizeof text);
            s.Caption = text;
            s.Style = GetWindowLongPtrA(window, GWL_STYLE);
            s.ExStyle = GetWindowLongPtrA(window, GWL_EXSTYLE);
            if (Pad() != nullptr) {
                s.Colour = Pad()->Colour();
                s.Label = Pad()->Label().Place();
                s.LabelCaption = Pad()->Label().Caption();
            }
            return s;
        });
        PostMessageA(window, WM_RBUTTONDOWN, MK_RBUTTON, At(FreeArea));
    });

    ExpectClosedAndGone(pad);
    ASSERT_TRUE(seen.has_value()) << "the GUI thread did not answer while the pad was open";
    EXPECT_TRUE(seen->Registered) << "FormMouseArea did not designate the open pad";
    EXPECT_EQ(seen->Bounds.left, mainBounds_.left);
    EXPECT_EQ(seen->Bounds.top, mainBounds_.top);
    EXPECT_EQ(seen->Bounds.right, mainBounds_.right);
    EXPECT_EQ(seen->Bounds.bottom, mainBounds_.bottom);
    EXPECT_EQ(seen->Caption, "Brisvane - Mouse Area");
    EXPECT_NE(seen->Style & WS_CAPTION, 0) << "the pad has a title bar";
    EXPECT_EQ(seen->Style & (WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME), 0)
        << "no system menu, no title-bar buttons, no sizing frame";
    EXPECT_EQ(seen->ExStyle & WS_EX_CONTEXTHELP, 0);
    EXPECT_NE(seen->ExStyle & WS_EX_TOPMOST, 0) << "the pad stays on top";
    EXPECT_EQ(seen->Colour, ui::ColourSilver);

    // The label is centred on the outer size, each half rounded down.
    const LONG w = seen->Bounds.right - seen->Bounds.left;
    const LONG h = seen->Bounds.bottom - seen->Bounds.top;
    const LONG lw = seen->Label.right - seen->Label.left;
    const LONG lh = seen->Label.bottom - seen->Label.top;
    EXPECT_EQ(seen->LabelCaption, "Right click for exit from Mouse Area");
    EXPECT_GT(lw, 100) << "the label is sized to its text";
    EXPECT_GT(lh, 5);
    EXPECT_EQ(seen->Label.left, w / 2 - lw / 2);
    EXPECT_EQ(seen->Label.top, h / 2 - lh / 2);

    // Paired since the start: the cursor request alone, byte for byte.
    EXPECT_EQ(CursorBody().size(), 145u);
    ExpectOpeningSent({Cursor("127.0.41.1")});
    EXPECT_EQ(SentNames(), Strings{});
}

TEST_F(MouseAreaTest, OpeningUnpairedSendsThePairingHelloFirstAndEscapeCloses)
{
    Begin("127.0.41.2");
    remote_->Form().Controller().Link().Unpair();
    HWND pad = nullptr;
    std::optional<COLORREF> colour;
    OpenPad([&](HWND window) {
        pad = window;
        colour = remote_->Gui().Get([this] { return Pad() != nullptr ? Pad()->Colour() : 0; });
        PostKeyPress(window, VK_ESCAPE);
    });
    ExpectClosedAndGone(pad);
    EXPECT_EQ(colour, std::optional<COLORREF>(ui::ColourSilver));
    ExpectOpeningSent(
        {ExpectedWire("127.0.41.2", "/udap/api/pairing", PairingHelloBody("246810")), Cursor("127.0.41.2")});
    EXPECT_EQ(SentNames(), Strings{});
    EXPECT_TRUE(remote_->Form().Controller().Paired());
}

TEST_F(MouseAreaTest, EscapeWithAltHeldClosesThePadToo)
{
    Begin("127.0.41.12");
    HWND pad = nullptr;
    OpenPad([&](HWND window) {
        pad = window;
        // Pressed with Alt, keys come as system keys.
        PostKey(window, WM_SYSKEYDOWN, VK_MENU);
        PostKey(window, WM_SYSKEYDOWN, VK_ESCAPE);
        PostKey(window, WM_SYSKEYUP, VK_ESCAPE);
        PostKey(window, WM_SYSKEYUP, VK_MENU);
    });
    ExpectClosedAndGone(pad);
    EXPECT_EQ(SentNames(), Strings{});
}

TEST_F(MouseAreaTest, WithoutATelevisionThePadOpensRedAndMovingSendsNothing)
{
    Begin("127.0.41.3", Answer::Status(404)); // every request fails
    std::optional<COLORREF> colour;
    OpenPad([&](HWND window) {
        colour = remote_->Gui().Get([this] { return Pad() != nullptr ? Pad()->Colour() : 0; });
        // The moves, then a right press in the same input stream: the pad has
        // handled every move by the time it closes.
        std::vector<INPUT> input;
        for (int step = 1; step <= 5; ++step) input.push_back(PointerTo({centre_.x + 7 * step, centre_.y - 5 * step}));
        input.push_back(MouseEvent(MOUSEEVENTF_RIGHTDOWN));
        input.push_back(MouseEvent(MOUSEEVENTF_RIGHTUP));
        EXPECT_TRUE(Inject(input));
        EXPECT_TRUE(WaitUntil([&] { return !IsWindowVisible(window); })) << "the right press did not close the pad";
    });
    EXPECT_EQ(Pad(), nullptr);
    EXPECT_EQ(colour, std::optional<COLORREF>(ui::ColourRed));
    EXPECT_EQ(remote_->Form().Colour(), ui::ColourRed);
    // The failed pairing hello of the opening, and nothing after it.
    remote_->Tv().Finish();
    EXPECT_EQ(Describe(remote_->RequestsFrom(before_)), Strings({"hello 246810"}));
    EXPECT_FALSE(remote_->Form().Controller().Paired());
}

// The pad takes the colour its opening's cursor request leaves, whatever the
// remote showed before. A remote made red by a failed Mute is unpaired, so its
// opening pairs again before the cursor request.
struct ColourCase {
    const char* Name;
    const char* Address;
    bool RedBefore;   // a failed Mute before the pad opens
    bool CursorFails; // the answer to the opening's cursor request
};

std::ostream& operator<<(std::ostream& out, const ColourCase& c)
{
    return out << c.Name;
}

class PadColourTest : public MouseAreaTest, public ::testing::WithParamInterface<ColourCase> {};

TEST_P(PadColourTest, ThePadShowsWhatItsCursorRequestLeft)
{
    const ColourCase& c = GetParam();
    Begin(c.Address);
    if (c.RedBefore) {
        remote_->Tv().QueueAnswer(Answer::Status(404)); // the Mute below fails
        SendMessageA(remote_->Form().Button(ButtonId::Mute).Handle(), BM_CLICK, 0, 0);
        ASSERT_TRUE(remote_->Tv().WaitForRequests(before_ + 1));
        ASSERT_EQ(Describe(remote_->RequestsFrom(before_)), Strings({"key 26"}));
        before_ = remote_->RequestCount();
        remote_->Tv().QueueAnswer(Answer::Ok()); // the opening's pairing hello
    }
    ASSERT_EQ(remote_->Form().Colour(), c.RedBefore ? ui::ColourRed : ui::ColourSilver);
    remote_->Tv().QueueAnswer(c.CursorFails ? Answer::Status(404) : Answer::Ok());
    const COLORREF expected = c.CursorFails ? ui::ColourRed : ui::ColourSilver;

    EXPECT_EQ(OpenPadAndReadItsColour(expected), expected);
    std::vector<std::string> opening{Cursor(c.Address)};
    if (c.RedBefore)
        opening.insert(opening.begin(), ExpectedWire(c.Address, "/udap/api/pairing", PairingHelloBody("246810")));
    ExpectOpeningSent(opening);
    EXPECT_EQ(SentNames(), Strings{});
    EXPECT_EQ(remote_->Form().Colour(), expected);
    EXPECT_EQ(remote_->Form().Controller().Paired(), !c.CursorFails);
}

INSTANTIATE_TEST_SUITE_P(EveryWay, PadColourTest,
                         ::testing::Values(ColourCase{"SilverRemoteCursorFails", "127.0.41.13", false, true},
                                           ColourCase{"RedRemoteCursorSucceeds", "127.0.41.14", true, false},
                                           ColourCase{"SilverRemoteCursorSucceeds", "127.0.41.17", false, false},
                                           ColourCase{"RedRemoteCursorFails", "127.0.41.18", true, true}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(MouseAreaTest, PointerMovesArriveAsTouchMovesAndRestSendsNothing)
{
    Begin("127.0.41.4");
    struct Step {
        int Dx, Dy;
    };
    constexpr Step steps[] = {{10, -3}, {-7, 12}, {1, 0}, {0, -1}, {-25, -30}};
    constexpr int RestTicks = 3;
    Strings expected;
    OpenPad([&](HWND window) {
        POINT at = CursorNow();
        for (const Step& step : steps) {
            const std::size_t count = remote_->RequestCount();
            at = {at.x + step.Dx, at.y + step.Dy};
            remote_->MovePointer(at.x, at.y);
            EXPECT_TRUE(remote_->Tv().WaitForRequests(count + 1)) << "no move for " << step.Dx << "," << step.Dy;
            expected.push_back("move " + std::to_string(step.Dx) + "," + std::to_string(step.Dy));
        }
        // At rest: tick after tick, nothing. After a few ticks of the pad's
        // tracking timer a one-pixel step is the marker: requests go out in
        // order, so once its move has arrived, whatever a tick at rest sent has
        // arrived before it.
        const std::size_t count = remote_->RequestCount();
        {
            const UINT_PTR timer = remote_->Gui().Get([this] { return Pad()->TrackingTimer().Id(); }).value_or(0);
            TimerTicks ticks(remote_->Gui(), window, timer);
            ASSERT_TRUE(ticks.Hooked());
            EXPECT_TRUE(WaitUntil([&] { return ticks.Count() >= RestTicks; }, milliseconds(10000)))
                << "the pad's tracking timer ticked " << ticks.Count() << " times";
        }
        at = {at.x + 1, at.y};
        remote_->MovePointer(at.x, at.y);
        const auto markerArrived = [&] {
            const Strings since = Describe(remote_->RequestsFrom(count));
            return std::find(since.begin(), since.end(), "move 1,0") != since.end();
        };
        EXPECT_TRUE(WaitUntil(markerArrived)) << "no move for the marker step";
        EXPECT_EQ(Describe(remote_->RequestsFrom(count)), Strings{"move 1,0"}) << "requests while the pointer rested";
        expected.push_back("move 1,0");
        PostMessageA(window, WM_RBUTTONDOWN, MK_RBUTTON, At(FreeArea));
    });
    const auto sent = Sent();
    EXPECT_EQ(Describe(sent), expected);
    ASSERT_GE(sent.size(), 1u);
    EXPECT_EQ(sent[0].Raw, ExpectedWire("127.0.41.4", "/udap/api/command", TouchMoveBody(10, -3)));
}

TEST_F(MouseAreaTest, PointerWrapsAtTheEdgesAndOnlyTheWayUpToTheWrapIsSent)
{
    Begin("127.0.41.5");
    const Limits limits = LimitsOf(mainBounds_);
    // Each case starts where the previous one left the pointer.
    struct Case {
        const char* Edge;
        POINT (*Push)(POINT from, const Limits& l);  // where the pointer is pushed
        POINT (*Lands)(POINT from, const Limits& l); // where the pad puts it
    };
    // clang-format off: a table laid out by hand
    const Case cases[] = {
        {"left",
         [](POINT p, const Limits& l) {
             return POINT{l.Left - 3, p.y + 2};
         },
         [](POINT p, const Limits& l) {
             return POINT{l.Right, p.y + 2};
         }},
        {"right",
         [](POINT p, const Limits& l) {
             return POINT{l.Right + 3, p.y - 5};
         },
         [](POINT p, const Limits& l) {
             return POINT{l.Left, p.y - 5};
         }},
        {"top",
         [](POINT p, const Limits& l) {
             return POINT{p.x + 4, l.Top - 2};
         },
         [](POINT p, const Limits& l) {
             return POINT{p.x + 4, l.Bottom};
         }},
        {"bottom",
         [](POINT p, const Limits& l) {
             return POINT{p.x + 6, l.Bottom + 2};
         },
         [](POINT p, const Limits& l) {
             return POINT{p.x + 6, l.Top};
         }},
    };
    // clang-format on
    // Pushes are warps held until they have settled (see Remote::MovePointer):
    // under Wine an injected motion is at times followed by a late report of
    // the place before it, which a pad rightly sends back. After the pad has put the pointer on the opposite limit, a step one pixel
    // back inside is the probe: requests go out in order, so once its move has
    // arrived, a jump sent for the wrap would have arrived before it. Every
    // request of a case is then known, byte for byte.
    std::vector<std::vector<RecordedRequest>> perCase;
    std::vector<std::pair<int, int>> probes;
    std::vector<POINT> ways; // from where the pointer was to where it was pushed: that tick's move
    OpenPad([&](HWND window) {
        for (const Case& c : cases) {
            const POINT from = CursorNow();
            const POINT push = c.Push(from, limits);
            const POINT lands = c.Lands(from, limits);
            const std::size_t count = remote_->RequestCount();
            ways.push_back(Way(from, push));
            remote_->MovePointer(push.x, push.y);
            EXPECT_TRUE(WaitUntil([&] { return SamePoint(CursorNow(), lands); }))
                << c.Edge << ": the pointer is at " << CursorNow().x << "," << CursorNow().y << ", expected " << lands.x
                << "," << lands.y;
            EXPECT_TRUE(remote_->Tv().WaitForRequests(count + 1)) << c.Edge << ": no move sent";
            // Inwards from the limit the pointer landed on.
            const int probeX = lands.x == limits.Right ? -1 : lands.x == limits.Left ? 1 : 0;
            const int probeY = lands.y == limits.Bottom ? -1 : lands.y == limits.Top ? 1 : 0;
            probes.emplace_back(probeX, probeY);
            remote_->MovePointer(lands.x + probeX, lands.y + probeY);
            EXPECT_TRUE(WaitUntil([&] { return remote_->RequestCount() >= count + 2; })) << c.Edge << ": no probe";
            perCase.push_back(remote_->RequestsFrom(count));
        }
        PostMessageA(window, WM_RBUTTONDOWN, MK_RBUTTON, At(FreeArea));
    });
    ASSERT_EQ(perCase.size(), std::size(cases));
    for (std::size_t i = 0; i < perCase.size(); ++i) {
        const Case& c = cases[i];
        const auto& [probeX, probeY] = probes[i];
        const std::vector<std::string> expected{
            ExpectedWire("127.0.41.5", "/udap/api/command", TouchMoveBody(ways[i].x, ways[i].y)),
            ExpectedWire("127.0.41.5", "/udap/api/command", TouchMoveBody(probeX, probeY)),
        };
        std::vector<std::string> raw;
        for (const auto& request : perCase[i]) raw.push_back(request.Raw);
        EXPECT_EQ(raw, expected) << c.Edge << ": sent " << ::testing::PrintToString(Describe(perCase[i]));
    }
}

TEST_F(MouseAreaTest, TheSafetyTimerTakesTheMouseBackWhenSomethingTookIt)
{
    Begin("127.0.41.15");
    std::optional<bool> taken;
    bool heldAgain = false;
    OpenPad([&](HWND window) {
        const auto holds = [&] { return remote_->Gui().Get([&] { return GetCapture() == window; }) == true; };
        EXPECT_TRUE(WaitUntil(holds)) << "the pad never held the mouse";
        // Taken on the pad's own thread with the pointer at rest over the pad:
        // no mouse message and no leave notice follows, only the timer's ticks.
        taken = remote_->Gui().Get([] {
            ReleaseCapture();
            return GetCapture() == nullptr;
        });
        heldAgain = WaitUntil(holds);
        PostMessageA(window, WM_RBUTTONDOWN, MK_RBUTTON, At(FreeArea));
    });
    EXPECT_EQ(taken, std::optional<bool>(true));
    EXPECT_TRUE(heldAgain) << "the safety timer did not take the mouse back";
    EXPECT_EQ(SentNames(), Strings{});
}

TEST_F(MouseAreaTest, APointerThatGotOutIsWrappedAtTheLeaveNotice)
{
    Begin("127.0.41.16");
    const Limits limits = LimitsOf(mainBounds_);
    bool wrapped = false;
    bool heldAgain = false;
    std::string heldState;
    OpenPad([&](HWND window) {
        EXPECT_TRUE(WaitUntil([&] { return remote_->Gui().Get([&] { return GetCapture() == window; }) == true; }));
        // The pointer gets out as on a system that hands the pad no message
        // over another window: the safety timer stopped, the mouse and the
        // pointer free, the pointer put 40 pixels right of the pad. Only the
        // leave notice the pad asked for can bring it back now.
        remote_->Gui().Run([&] {
            Pad()->TrackingTimer().SetEnabled(false);
            ReleaseCapture();
            ClipCursor(nullptr);
            SetCursorPos(mainBounds_.right + 40, centre_.y);
        });
        wrapped = WaitUntil([&] { return SamePoint(CursorNow(), {limits.Left, centre_.y}); });
        heldAgain = WaitUntil([&] {
            return remote_->Gui().Get([&] {
                RECT clip{};
                GetClipCursor(&clip);
                return GetCapture() == window && EqualRect(&clip, &mainBounds_);
            }) == true;
        });
        // What the pad holds now, for the message of a failure.
        const auto state = remote_->Gui().Get([&] {
            RECT clip{};
            GetClipCursor(&clip);
            char text[160];
            std::snprintf(text, sizeof text, "capture %d active %d clip %ld,%ld,%ld,%ld bounds %ld,%ld,%ld,%ld",
                          GetCapture() == window, GetActiveWindow() == window, clip.left, clip.top, clip.right,
                          clip.bottom, mainBounds_.left, mainBounds_.top, mainBounds_.right, mainBounds_.bottom);
            return std::string(text);
        });
        heldState = state.value_or("no answer");
        // Requests go out in order: a probe step's move comes after the wrap's.
        const std::size_t count = remote_->RequestCount();
        remote_->MovePointer(limits.Left + 1, centre_.y);
        EXPECT_TRUE(remote_->Tv().WaitForRequests(count + 1));
        PostMessageA(window, WM_RBUTTONDOWN, MK_RBUTTON, At(FreeArea));
    });
    EXPECT_TRUE(wrapped) << "the pointer is at " << CursorNow().x << "," << CursorNow().y;
    EXPECT_TRUE(heldAgain) << "the mouse and the confinement were not taken again: " << heldState;
    // The way out to where the pointer got and the probe step are sent, the jump is not.
    const Strings sent = SentNames();
    EXPECT_TRUE(SamePoint(MovedInAll(sent), Way(centre_, {mainBounds_.right + 41, centre_.y})))
        << ::testing::PrintToString(sent);
}

TEST_F(MouseAreaTest, AClickSendsTheTouchClick200MsLaterAndMovementMeanwhileIsDropped)
{
    Begin("127.0.41.6");
    std::optional<std::chrono::steady_clock::time_point> released;
    std::optional<bool> pendingWhenMoved;
    OpenPad([&](HWND window) {
        // One task on the GUI thread: the click, then a warp of the pointer
        // (held until it has settled, as Remote::MovePointer does) while the
        // click is pending. The motion it queues is input, taken before any
        // timer message, so the pad reads it before its click timer expires.
        released = remote_->Gui().Get([&] {
            SendMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, At(FreeArea));
            SendMessageA(window, WM_LBUTTONUP, 0, At(FreeArea));
            const auto at = std::chrono::steady_clock::now();
            const POINT p = CursorNow();
            pendingWhenMoved = Pad()->ClickTimer().Enabled();
            EXPECT_TRUE(SettlePointerAt({p.x + 9, p.y + 4}));
            return at;
        });
        EXPECT_TRUE(WaitForSent(1));
        // A probe one pixel on: the dropped movement would come with it.
        const POINT p = CursorNow();
        remote_->MovePointer(p.x + 1, p.y);
        EXPECT_TRUE(WaitForSent(2));
        PostMessageA(window, WM_RBUTTONDOWN, MK_RBUTTON, At(FreeArea));
    });
    ASSERT_TRUE(released.has_value());
    EXPECT_EQ(pendingWhenMoved, std::optional<bool>(true));
    const auto sent = Sent();
    ASSERT_EQ(Describe(sent), Strings({"click", "move 1,0"}));
    EXPECT_EQ(sent[0].Raw, ExpectedWire("127.0.41.6", "/udap/api/command", TouchClickBody()));
    const auto delay = std::chrono::duration_cast<milliseconds>(sent[0].Accepted - *released);
    EXPECT_GE(delay.count(), 195) << "the click went out before the double-click chance had passed";
    EXPECT_LT(delay.count(), 3000);
}

TEST_F(MouseAreaTest, ADoubleClickSwitchesDragModeOnAndSendsNoClick)
{
    Begin("127.0.41.7");
    std::optional<bool> clickPending;
    OpenPad([&](HWND window) {
        PostMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, At(FreeArea));
        PostMessageA(window, WM_LBUTTONUP, 0, At(FreeArea));
        PostMessageA(window, WM_LBUTTONDBLCLK, MK_LBUTTON, At(FreeArea));
        PostMessageA(window, WM_LBUTTONUP, 0, At(FreeArea));
        EXPECT_TRUE(WaitForSent(1));
        // With the click timer off no click can follow.
        clickPending = remote_->Gui().Get([this] { return Pad()->ClickTimer().Enabled(); });
        PostMessageA(window, WM_RBUTTONDOWN, MK_RBUTTON, At(FreeArea));
    });
    EXPECT_EQ(clickPending, std::optional<bool>(false));
    const auto sent = Sent();
    ASSERT_EQ(Describe(sent), Strings({"drag true"}));
    EXPECT_EQ(sent[0].Raw, ExpectedWire("127.0.41.7", "/udap/api/event", DragModeBody(true)));
}

TEST_F(MouseAreaTest, PressesAndClicksOnTheLabelDoNothing)
{
    Begin("127.0.41.8");
    bool stillOpen = false;
    std::optional<bool> holdsTheMouse;
    std::optional<bool> clickPending;
    HWND pad = nullptr;
    POINT onLabel{};
    POINT below{};
    OpenPad([&](HWND window) {
        pad = window;
        // The pad holds the mouse, so presses over the label come to the pad.
        EXPECT_TRUE(WaitUntil([&] { return remote_->Gui().Get([&] { return GetCapture() == window; }) == true; }));
        holdsTheMouse = remote_->Gui().Get([&] { return GetCapture() == window; });
        const auto label = remote_->Gui().Get([this] {
            RECT r{};
            GetWindowRect(Pad()->Label().Handle(), &r);
            return r;
        });
        ASSERT_TRUE(label.has_value());
        onLabel = {(label->left + label->right) / 2, (label->top + label->bottom) / 2};
        below = {onLabel.x, label->bottom + 30};
        // A right press, a click and a double click on the label as the held
        // mouse delivers them (to the pad, at the pad's client point), then a
        // step off the label below: once that move has arrived, every press
        // before it was handled.
        remote_->MovePointer(onLabel.x, onLabel.y);
        POINT client = onLabel;
        ScreenToClient(window, &client);
        for (const auto& [message, keys] : {std::pair<UINT, WPARAM>{WM_RBUTTONDOWN, MK_RBUTTON},
                                            {WM_RBUTTONUP, 0},
                                            {WM_LBUTTONDOWN, MK_LBUTTON},
                                            {WM_LBUTTONUP, 0},
                                            {WM_LBUTTONDBLCLK, MK_LBUTTON},
                                            {WM_LBUTTONUP, 0}})
            PostMessageA(window, message, keys, At(client));
        remote_->MovePointer(below.x, below.y);
        // The two steps may reach the set as one move: the system merges mouse
        // moves, and each move carries the whole way since the one before.
        EXPECT_TRUE(WaitUntil([&] { return SamePoint(MovedInAll(SentNames()), Way(centre_, below)); }));
        stillOpen = IsWindowVisible(window) != FALSE;
        clickPending = remote_->Gui().Get([this] { return Pad()->ClickTimer().Enabled(); });
        PostKeyPress(window, VK_ESCAPE);
    });
    EXPECT_EQ(holdsTheMouse, std::optional<bool>(true));
    EXPECT_TRUE(stillOpen) << "a right press on the label closed the pad";
    EXPECT_EQ(clickPending, std::optional<bool>(false)) << "a click on the label is pending";
    ExpectClosedAndGone(pad);
    // Nothing but moves reached the set (no click, no drag mode), and they
    // carry the whole way from the centre to below the label, nothing more.
    const Strings sent = SentNames();
    for (const std::string& name : sent) EXPECT_EQ(name.rfind("move ", 0), 0u) << name;
    EXPECT_TRUE(SamePoint(MovedInAll(sent), Way(centre_, below))) << ::testing::PrintToString(sent);
}

TEST_F(MouseAreaTest, EnterAndTheArrowsGoToTheTelevisionAndLeaveThePadOpen)
{
    Begin("127.0.41.9");
    remote_->Keys().Set(false); // the arrows navigate
    bool stillOpen = false;
    OpenPad([&](HWND window) {
        for (WPARAM key : {VK_RETURN, VK_UP, VK_DOWN, VK_LEFT, VK_RIGHT}) PostKeyPress(window, key);
        EXPECT_TRUE(WaitForSent(5));
        EXPECT_TRUE(remote_->Gui().Settle()); // every key handled, the releases too
        stillOpen = IsWindowVisible(window) != FALSE;
        PostMessageA(window, WM_RBUTTONDOWN, MK_RBUTTON, At(FreeArea));
    });
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(SentNames(), Strings({"key 20", "key 12", "key 13", "key 14", "key 15"}));
}

TEST_F(MouseAreaTest, SystemMoveAndSizeCommandsLeaveThePadWhereItIs)
{
    Begin("127.0.41.10");
    RECT after{};
    OpenPad([&](HWND window) {
        // Keyboard move, mouse move by the title bar, keyboard size.
        PostMessageA(window, WM_SYSCOMMAND, SC_MOVE, 0);
        PostMessageA(window, WM_SYSCOMMAND, SC_MOVE | HTCAPTION, At({30, 10}));
        PostMessageA(window, WM_SYSCOMMAND, SC_SIZE, 0);
        // Were a move loop running, these keys would move the window instead.
        // A loop's own message pump handles the barrier's tasks as well.
        for (WPARAM key : {VK_RIGHT, VK_DOWN, VK_RETURN}) PostKeyPress(window, key);
        EXPECT_TRUE(remote_->Gui().Settle());
        GetWindowRect(window, &after);
        PostKeyPress(window, VK_ESCAPE);
    });
    EXPECT_EQ(Pad(), nullptr);
    EXPECT_EQ(after.left, mainBounds_.left);
    EXPECT_EQ(after.top, mainBounds_.top);
    EXPECT_EQ(after.right, mainBounds_.right);
    EXPECT_EQ(after.bottom, mainBounds_.bottom);
}

} // namespace
} // namespace brisvane::test

namespace brisvane::test {
namespace {

// Told that its DPI changed, the pad takes the rectangle the system suggests
// and then covers the main window again, whatever size the system suggested.
TEST_F(MouseAreaTest, AChangeOfThePadsDpiPutsItBackOverTheMainWindow)
{
    Begin("127.0.41.19");
    RECT suggested{};
    RECT after{};
    OpenPad([&](HWND window) {
        remote_->Gui().Run([&] {
            suggested = {mainBounds_.left + 40, mainBounds_.top + 30, mainBounds_.left + 360, mainBounds_.top + 930};
            SendMessageA(window, WM_DPICHANGED, MAKEWPARAM(96, 96), reinterpret_cast<LPARAM>(&suggested));
            GetWindowRect(window, &after);
        });
        PostKeyPress(window, VK_ESCAPE);
    });
    EXPECT_EQ(Pad(), nullptr);
    EXPECT_EQ(after.left, mainBounds_.left);
    EXPECT_EQ(after.top, mainBounds_.top);
    EXPECT_EQ(after.right, mainBounds_.right);
    EXPECT_EQ(after.bottom, mainBounds_.bottom);
}

} // namespace
} // namespace brisvane::test
