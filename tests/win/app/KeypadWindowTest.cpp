// The keypad, the keyboard, the wheel and the middle button on the live main
// window, with real queued messages, against a fake television.
#include <array>
#include <optional>

#include "support/window/MainWindowFixture.h"

namespace brisvane::test {
namespace {

using namespace std::chrono_literals;

class KeypadWindowTest : public MainWindowTest {
protected:
    // Opens the remote on a television of its own and takes the creation's hello
    // out of the way.
    void OpenOn(const std::string& address)
    {
        tv_.emplace(address);
        ASSERT_TRUE(tv_->Listening());
        StoreProfile(registry_, 1, {"Lounge", address, PairingKey1});
        Open();
        ASSERT_TRUE(tv_->WaitForRequests(1));
        ASSERT_TRUE(form_->Controller().Paired());
    }

    // What the television received after the creation's pairing hello.
    std::vector<std::string> SentAfterHello()
    {
        std::vector<std::string> lines = Describe(tv_->Finish());
        EXPECT_FALSE(lines.empty());
        if (lines.empty()) return lines;
        EXPECT_EQ(lines.front(), "hello " + std::string(PairingKey1));
        lines.erase(lines.begin());
        return lines;
    }

    // Lets the window handle its input until the television has this many requests
    // (or five seconds have passed; the caller's check then shows what came).
    void WaitForRequests(std::size_t count)
    {
        for (int i = 0; i < 500 && tv_->Requests().size() < count; ++i) {
            Pump();
            Sleep(10);
        }
    }

    std::optional<FakeTv> tv_;
};

struct KeypadCase {
    ButtonId Id;
    const char* Name;
    int Code; // 0: sends nothing
};

// Every keypad button and what its click sends; the power button last, as it
// ends the program.
constexpr std::array<KeypadCase, 51> KeypadCases{{
    {ButtonId::Hlp, "Help", 0},       {ButtonId::Ratio, "Ratio", 46},
    {ButtonId::Input, "Input", 47},   {ButtonId::TvRad, "Tv/Rad", 0},
    {ButtonId::B1, "1", 3},           {ButtonId::B2, "2", 4},
    {ButtonId::B3, "3", 5},           {ButtonId::B4, "4", 6},
    {ButtonId::B5, "5", 7},           {ButtonId::B6, "6", 8},
    {ButtonId::B7, "7", 9},           {ButtonId::B8, "8", 10},
    {ButtonId::B9, "9", 11},          {ButtonId::List, "List", 50},
    {ButtonId::B0, "0", 2},           {ButtonId::Qview, "Qview", 403},
    {ButtonId::VolUp, "Vol+", 24},    {ButtonId::VolDown, "Vol-", 25},
    {ButtonId::FAV, "FAV", 404},      {ButtonId::B3D, "3D", 400},
    {ButtonId::Mute, "Mute", 26},     {ButtonId::ChUp, "Ch+", 27},
    {ButtonId::ChDown, "Ch-", 28},    {ButtonId::Settings, "Settings", 22},
    {ButtonId::Home, "Home", 21},     {ButtonId::Myapps, "My apps", 417},
    {ButtonId::Up, "^", 12},          {ButtonId::Ok, "Ok", 20},
    {ButtonId::Down, "\\/", 13},      {ButtonId::Left, "<", 14},
    {ButtonId::Right, ">", 15},       {ButtonId::Back, "Back", 23},
    {ButtonId::Guide, "Guide", 44},   {ButtonId::Exit, "Exit", 412},
    {ButtonId::Red, "Red", 31},       {ButtonId::Green, "Green", 30},
    {ButtonId::Yellow, "Yellow", 32}, {ButtonId::Blue, "Blue", 29},
    {ButtonId::Text, "Text", 51},     {ButtonId::Topt, "Topt", 406},
    {ButtonId::Qmenu, "Qmenu", 405},  {ButtonId::Stop, "[]", 35},
    {ButtonId::Play, "|>", 33},       {ButtonId::Pause, "| |", 34},
    {ButtonId::Rewind, "<<", 37},     {ButtonId::Forward, ">>", 36},
    {ButtonId::Rec, "Rec", 40},       {ButtonId::Info, "Info", 45},
    {ButtonId::AD, "AD", 407},        {ButtonId::App, "App", 0},
    {ButtonId::Pow, "Pow", 1},
}};

TEST_F(KeypadWindowTest, EachKeypadButtonSendsItsCode)
{
    OpenOn("127.0.61.20");
    std::vector<std::string> expected;
    for (const KeypadCase& c : KeypadCases) {
        SCOPED_TRACE(c.Name);
        ASSERT_FALSE(Terminated());
        Click(c.Id);
        if (c.Code != 0) expected.push_back(Key(c.Code));
        EXPECT_EQ(form_->Colour(), RGB(192, 192, 192));
    }
    EXPECT_EQ(SentAfterHello(), expected);
    EXPECT_TRUE(Terminated()) << "the power button ends the program";
}

TEST_F(KeypadWindowTest, TheWheelSendsVolumeUpOrDownByTheSignOfItsDelta)
{
    OpenOn("127.0.61.21");
    const HWND focus = GetFocus();
    ASSERT_NE(focus, nullptr);
    for (const short delta : {short{120}, short{-120}, short{0}, short{-360}, short{1}}) {
        PostMessageA(GetFocus(), WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(delta)), MAKELPARAM(300, 300));
        Pump();
    }
    EXPECT_EQ(SentAfterHello(), (std::vector<std::string>{Key(24), Key(25), Key(25), Key(25), Key(24)}));
    EXPECT_EQ(GetFocus(), focus);
}

TEST_F(KeypadWindowTest, TheMiddleButtonMutesOverAButtonAndOverTheFreeArea)
{
    OpenOn("127.0.61.22");
    PostMessageA(ButtonHandle(ButtonId::B5), WM_MBUTTONDOWN, MK_MBUTTON, MAKELPARAM(5, 5));
    PostMessageA(ButtonHandle(ButtonId::B5), WM_MBUTTONUP, 0, MAKELPARAM(5, 5));
    PostMessageA(form_->Handle(), WM_MBUTTONDOWN, MK_MBUTTON, MAKELPARAM(66, 240));
    PostMessageA(form_->Handle(), WM_MBUTTONUP, 0, MAKELPARAM(66, 240));
    // A quick second press comes as a double click, which is not a press.
    PostMessageA(form_->Handle(), WM_MBUTTONDBLCLK, MK_MBUTTON, MAKELPARAM(66, 240));
    Pump();
    EXPECT_EQ(SentAfterHello(), (std::vector<std::string>{Key(26), Key(26)}));
}

// Through the system's input queue, as a mouse makes them: a quick double press
// of the middle button mutes once over a keypad button as over the free area,
// and two quick left presses of a button stay two clicks.
TEST_F(KeypadWindowTest, AQuickDoubleMiddlePressMutesOnceOverAButtonToo)
{
    OpenOn("127.0.61.42");
    BringToFront(ButtonId::Hlp);
    const INPUT middleDown = MouseEvent(MOUSEEVENTF_MIDDLEDOWN);
    const INPUT middleUp = MouseEvent(MOUSEEVENTF_MIDDLEUP);
    const INPUT leftDown = MouseEvent(MOUSEEVENTF_LEFTDOWN);
    const INPUT leftUp = MouseEvent(MOUSEEVENTF_LEFTUP);

    // Each pair of presses once the pointer rests where they are meant to land,
    // and once what came before has been handled.
    const auto pressesAt = [&](POINT client, const INPUT& down, const INPUT& up, std::size_t requestsAfter) {
        RestPointerOn(client);
        ASSERT_TRUE(Inject({MoveTo(client), down, up, down, up}));
        WaitForRequests(requestsAfter);
    };
    pressesAt(CentreOf(ButtonId::VolUp), middleDown, middleUp, 2);
    pressesAt({2, 338}, middleDown, middleUp, 3); // the free area
    pressesAt(CentreOf(ButtonId::VolDown), leftDown, leftUp, 5);
    // Input is handled in order: once "1" arrives, everything before it has been.
    ASSERT_TRUE(Inject(Chord({'1'})));
    WaitForRequests(6);
    EXPECT_EQ(SentAfterHello(), (std::vector<std::string>{Key(26), Key(26), Key(25), Key(25), Key(3)}));
}

// Keys pressed with Alt, Ctrl or Shift send what they send alone; keys the remote
// has no use for keep their system meaning (Alt+F4 closes).
TEST_F(KeypadWindowTest, ModifiersNeverChangeWhatAKeySends)
{
    OpenOn("127.0.61.43");
    keys_.Set(false);
    BringToFront(ButtonId::VolUp);
    CountCloses();
    ASSERT_TRUE(Inject(Chord({VK_MENU, '1'})));
    ASSERT_TRUE(Inject(Chord({VK_MENU, VK_DELETE})));
    ASSERT_TRUE(Inject(Chord({VK_CONTROL, '2'})));
    ASSERT_TRUE(Inject(Chord({VK_SHIFT, '3'})));
    ASSERT_TRUE(Inject(Chord({VK_MENU, VK_UP})));
    ASSERT_TRUE(Inject(Chord({VK_MENU, VK_RETURN})));
    ASSERT_TRUE(Inject(Chord({VK_MENU, VK_SHIFT, VK_BACK})));
    ASSERT_TRUE(Inject(Chord({VK_MENU, VK_END})));
    WaitForRequests(9);
    EXPECT_EQ(closes_, 0);
    EXPECT_EQ(GetFocus(), ButtonHandle(ButtonId::VolUp)) << "Alt and an arrow moved the focus";

    ASSERT_TRUE(Inject(Chord({VK_MENU, VK_F4})));
    for (int i = 0; i < 500 && !Terminated(); ++i) {
        Pump();
        Sleep(10);
    }
    EXPECT_TRUE(Terminated()) << "Alt+F4 no longer closes the remote";
    EXPECT_EQ(closes_, 1);
    EXPECT_EQ(SentAfterHello(),
              (std::vector<std::string>{Key(3), Key(23), Key(4), Key(5), Key(12), Key(20), Key(23), Key(412)}));
}

TEST_F(KeypadWindowTest, EnterOnAKeypadButtonSendsOkNeverTheButtonsOwnCode)
{
    OpenOn("127.0.61.23");
    for (const ButtonId id : {ButtonId::B5, ButtonId::VolUp, ButtonId::Pow}) {
        FocusButton(id);
        PostKeyPress(ButtonHandle(id), VK_RETURN);
        Pump();
        EXPECT_EQ(GetFocus(), ButtonHandle(id));
    }
    EXPECT_FALSE(Terminated());
    EXPECT_EQ(SentAfterHello(), (std::vector<std::string>{Key(20), Key(20), Key(20)}));
}

TEST_F(KeypadWindowTest, ArrowKeysSendTheirCodesByNumLockAndKeepTheFocus)
{
    OpenOn("127.0.61.24");
    const struct {
        bool NumLock;
        std::array<int, 4> Codes; // up, down, left, right
    } states[] = {{false, {12, 13, 14, 15}}, {true, {24, 25, 28, 27}}};
    const std::array<WORD, 4> arrows{VK_UP, VK_DOWN, VK_LEFT, VK_RIGHT};

    std::vector<std::string> expected;
    for (const auto& state : states) {
        keys_.Set(state.NumLock);
        for (std::size_t i = 0; i < arrows.size(); ++i) {
            FocusButton(ButtonId::B5);
            PostKeyPress(ButtonHandle(ButtonId::B5), arrows[i]);
            Pump();
            EXPECT_EQ(GetFocus(), ButtonHandle(ButtonId::B5)) << "arrow " << arrows[i];
            expected.push_back(Key(state.Codes[i]));
        }
    }
    EXPECT_EQ(keys_.Toggles(), 0);
    EXPECT_EQ(SentAfterHello(), expected);
}

TEST_F(KeypadWindowTest, TheSpaceBarPressesTheFocusedButton)
{
    OpenOn("127.0.61.25");
    FocusButton(ButtonId::B5);
    PostKeyPress(ButtonHandle(ButtonId::B5), VK_SPACE);
    Pump();
    FocusButton(ButtonId::Mute);
    PostKeyPress(ButtonHandle(ButtonId::Mute), VK_SPACE);
    Pump();
    EXPECT_EQ(SentAfterHello(), (std::vector<std::string>{Key(7), Key(26)}));
}

TEST_F(KeypadWindowTest, EscapeRightAfterStartClosesTheProgramAndLeavesNumLockOn)
{
    OpenOn("127.0.61.26");
    CountCloses();
    keys_.Set(false);
    PostKeyPress(GetFocus(), VK_ESCAPE);
    Pump();
    EXPECT_TRUE(Terminated());
    EXPECT_EQ(closes_, 1);
    EXPECT_TRUE(keys_.On());
    EXPECT_EQ(keys_.Toggles(), 1);
    EXPECT_TRUE(SentAfterHello().empty());
}

TEST_F(KeypadWindowTest, EscapeSoonAfterHomeSendsBackAndTheNextEscapeCloses)
{
    OpenOn("127.0.61.27");
    CountCloses();
    keys_.Set(true);
    Click(ButtonId::Home);
    ASSERT_NE(form_->Controller().LastMenuKeyTick(), 0u);
    PostKey(GetFocus(), WM_KEYDOWN, VK_ESCAPE);
    Pump();
    EXPECT_FALSE(Terminated());
    EXPECT_EQ(form_->Controller().LastMenuKeyTick(), 0u);
    PostKey(GetFocus(), WM_KEYDOWN, VK_ESCAPE);
    Pump();
    EXPECT_TRUE(Terminated());
    EXPECT_EQ(closes_, 1);
    EXPECT_EQ(keys_.Toggles(), 0) << "NumLock was on already";
    EXPECT_EQ(SentAfterHello(), (std::vector<std::string>{Key(21), Key(23)}));
}

TEST_F(KeypadWindowTest, EndSendsExitAndSwitchesNumLockOnOnlyWhenItWasOff)
{
    OpenOn("127.0.61.28");
    const struct {
        bool Before;
        int Toggles;
    } cases[] = {{false, 1}, {true, 0}};
    for (const auto& c : cases) {
        keys_ = FakeSystemKeys{};
        keys_.Set(c.Before);
        PostKeyPress(GetFocus(), VK_END);
        Pump();
        EXPECT_EQ(keys_.Toggles(), c.Toggles) << "NumLock was " << c.Before;
        EXPECT_TRUE(keys_.On());
    }
    EXPECT_FALSE(Terminated());
    EXPECT_EQ(SentAfterHello(), (std::vector<std::string>{Key(412), Key(412)}));
}

TEST_F(KeypadWindowTest, PowerWaitsClosesThenSendsItsCodeAndTheProgramEnds)
{
    OpenOn("127.0.61.29");
    CountCloses();
    const auto start = RealClock::now();
    Click(ButtonId::Pow);
    EXPECT_TRUE(Terminated());
    EXPECT_EQ(closes_, 1);
    EXPECT_EQ(keys_.Toggles(), 1);

    const auto requests = tv_->Finish();
    ASSERT_EQ(Describe(requests), (std::vector<std::string>{"hello " + std::string(PairingKey1), Key(1)}));
    EXPECT_GE(closedAt_ - start, 800ms);
    EXPECT_LE(closedAt_, requests[1].Accepted) << "the close handler runs before the power key goes out";
    EXPECT_LT(RealClock::now() - start, 8s) << "the wait and two requests, not ten times the wait";
}

TEST_F(KeypadWindowTest, PowerWithNoTelevisionStillEnds)
{
    StoreProfile(registry_, 1, {"Lounge", "127.0.61.30", PairingKey1}); // nobody listens here
    Open();
    CountCloses();
    const auto start = RealClock::now();
    Click(ButtonId::Pow);
    EXPECT_TRUE(Terminated());
    EXPECT_EQ(closes_, 1);
    EXPECT_EQ(keys_.Toggles(), 1);
    EXPECT_GE(closedAt_ - start, 800ms);
    EXPECT_EQ(form_->Colour(), RGB(255, 0, 0));
    // Creation's hello, then the power command's hello: the key cannot follow.
    const auto attempts = connector_.Attempts();
    ASSERT_EQ(attempts.size(), 2u);
    EXPECT_GE(attempts[1].At, closedAt_);
}

// ---- input that runs inside a failing request ----

struct NestedInputCase {
    const char* Name;
    bool PowerFirst; // a power click queued before the Escape
    friend void PrintTo(const NestedInputCase& c, std::ostream* out) { *out << c.Name; }
};

class ReentryTest : public MainWindowTest, public ::testing::WithParamInterface<NestedInputCase> {};

TEST_P(ReentryTest, QueuedInputThatClosesTheWindowEndsTheProgramCleanlyAndClosesOnce)
{
    StoreProfile(registry_, 1, {"Lounge", "127.0.61.31", PairingKey1}); // nobody listens: every request fails
    Open();
    ASSERT_EQ(form_->Colour(), RGB(255, 0, 0));
    CountCloses();
    keys_.Set(false);
    const HWND focus = ButtonHandle(ButtonId::B5);
    FocusButton(ButtonId::B5);

    PostKey(focus, WM_KEYDOWN, VK_UP); // fails too, and nests once more
    if (GetParam().PowerFirst) PostMessageA(ButtonHandle(ButtonId::Pow), BM_CLICK, 0, 0);
    PostKey(focus, WM_KEYDOWN, VK_ESCAPE);
    PostKey(focus, WM_KEYDOWN, VK_ESCAPE);
    PostKey(focus, WM_KEYDOWN, '7');
    PostMessageA(ButtonHandle(ButtonId::VolUp), BM_CLICK, 0, 0);
    Click(ButtonId::B1); // the outer command: its failure runs the queue

    EXPECT_TRUE(Terminated());
    EXPECT_EQ(closes_, 1);
    EXPECT_EQ(keys_.Toggles(), 1);
    EXPECT_TRUE(keys_.On());
    ASSERT_NE(form_->Handle(), nullptr);
    EXPECT_TRUE(IsWindow(form_->Handle()));

    // Asking again, as the close box would, runs no second close.
    SendMessageA(form_->Handle(), WM_CLOSE, 0, 0);
    Pump();
    EXPECT_EQ(closes_, 1);

    // Creation, the click, the nested Up and, with power, its command: nothing
    // of the input queued behind the close goes out.
    const auto attempts = connector_.Attempts();
    EXPECT_EQ(attempts.size(), GetParam().PowerFirst ? 4u : 3u);
    if (!GetParam().PowerFirst) {
        for (std::size_t i = 0; i < attempts.size(); ++i) EXPECT_LT(attempts[i].At, closedAt_) << "attempt " << i;
    }
    // The window goes only now, after every handler has returned.
    form_.reset();
}

INSTANTIATE_TEST_SUITE_P(Nested, ReentryTest,
                         ::testing::Values(NestedInputCase{"Escape", false}, NestedInputCase{"PowerThenEscape", true}),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
} // namespace brisvane::test
