// The remote's rules: choice of TV, buttons, keys and the Escape rule, the hook
// and the middle-button gesture, the TV menu, the settings dialog and the pad,
// the link colour and the failure path. Every request goes to a scripted
// transport; the clock moves only when the remote sleeps or a test moves it.
#include "remote/RemoteController.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "keypad/KeyCodes.h"
#include "settings/SettingsStore.h"
#include "support/keypad/FakeSystemKeys.h"
#include "support/net/FakeNetwork.h"
#include "support/remote/RemoteRig.h"
#include "support/settings/FakeDataProtection.h"
#include "support/settings/InMemoryRegistry.h"
#include "support/udap/ManualClock.h"

namespace brisvane {
namespace {

using test::AnswersOk;
using test::AnswersStatus;
using test::ManualClock;
using test::ScriptedNetwork;
using test::StaysSilent;
using Strings = std::vector<std::string>;

// Short names for the messages the hook tests feed in. Middle and MiddleDouble also serve as
// expected values, because FilterMessage may rewrite the message it is handed.
constexpr std::uint32_t Wheel = winmsg::MouseWheel;
constexpr std::uint32_t Middle = winmsg::MiddleButtonDown;
constexpr std::uint32_t MiddleDouble = winmsg::MiddleButtonDoubleClick;

// The remote over fakes: TV 1 "Lounge" at 127.0.0.1 with key 111, TV 2
// "Kitchen" at 127.0.0.2 with key 222 in the registry. No connection is
// answered unless a test scripts it (AnswerOk, Start).
struct Rig : test::RemoteRig {
    // The base's registry already exists when this body runs, and the profiles are stored before a
    // test can call Start, which reads them. Tests of start-up itself call rig.remote.Start(), so
    // that its log can be checked; the others call rig.Start(), after which the logs hold only
    // what the test does next.
    Rig()
    {
        StoreProfile(registry, 1, {"Lounge", "127.0.0.1", "111"});
        StoreProfile(registry, 2, {"Kitchen", "127.0.0.2", "222"});
    }
};

// Window, time and position are the same in all messages built here, so only the message and its
// wParam vary. Where those other fields decide the result, as in the middle-button test, the
// message is filled in by hand.
QueuedMessage Message(std::uint32_t message, std::uint64_t wParam = 0)
{
    return {message, wParam, 0x1234, 0, 0, 0};
}

// ---- start-up and the choice of TV ----

TEST(RemoteStart, LoadsTheProfilesShowsTheNamesAndPairsWithTvOne)
{
    Rig rig;
    // Scripted before Start, because the hello goes out inside that call. The expected log puts
    // the silver colour last: it is painted only once the hello has succeeded, while the names and
    // the bold caption don't wait for the network.
    rig.AnswerOk(1);
    rig.remote.Start();
    EXPECT_EQ(rig.view.Log, (Strings{"names Lounge|Kitchen", "bold TV1", "colour silver"}));
    EXPECT_EQ(rig.Sent(), Strings{"127.0.0.1 hello 111"});
    EXPECT_EQ(rig.remote.ActiveTv(), 1);
    EXPECT_TRUE(rig.remote.Paired());
}

TEST(RemoteStart, AStoredValueOfTheWrongTypeStopsStartUpBeforeTheNamesAndThePairing)
{
    Rig rig;
    // The bad value sits in TV 2's profile although start-up pairs with TV 1. Both profiles must
    // therefore be read before anything is shown or sent, and the active TV stays 0, meaning none
    // chosen.
    rig.registry.SetValue(SettingsKeyPath, "TV2_IP", {RegistryType::Dword, {1, 0, 0, 0}});
    EXPECT_THROW(rig.remote.Start(), RegistryError);
    EXPECT_TRUE(rig.view.Log.empty());
    EXPECT_TRUE(rig.connector.log.Connects.empty());
    EXPECT_EQ(rig.remote.ActiveTv(), 0);
}

// Start is not called, so the active TV is still 0. The command takes the same failure path as a
// refused request (red, pending messages, 100 ms rest), but without a connect or a hello.
TEST(RemoteStart, BeforeAnyChoiceOfTvACommandFailsWithoutConnecting)
{
    Rig rig;
    rig.remote.PostCmdToTv({24, CommandKind::Key});
    EXPECT_TRUE(rig.connector.log.Connects.empty());
    EXPECT_EQ(rig.view.Log, (Strings{"colour red", "pending"}));
    EXPECT_EQ(rig.clock.Sleeps, std::vector<std::uint32_t>{100});
}

TEST(ChoiceOfTv, UnpairsShowsTheBoldCaptionAndPairsWithTheChosenSet)
{
    struct Case {
        const char* Name;
        ButtonId Sender;
        int ActiveAfter;
        std::string Bold;
        std::string Hello;
    };
    const Case cases[] = {
        {"the other TV", ButtonId::TV2, 2, "bold TV2", "127.0.0.2 hello 222"},
        {"the active TV again", ButtonId::TV1, 1, "bold TV1", "127.0.0.1 hello 111"},
    };
    for (const Case& c : cases) {
        Rig rig;
        rig.Start();
        rig.AnswerOk(1);
        // Starts as true so that the test fails if no sleep follows the hello. The callback
        // samples the pairing during that rest, which must come before the link counts as paired;
        // otherwise the check below would see true.
        bool pairedDuringHello = true;
        rig.connector.answers.front().front().TakesMs = 0;
        rig.clock.OnSleep = [&](std::uint32_t) { pairedDuringHello = rig.remote.Paired(); };
        rig.remote.ChooseTv(c.Sender);
        EXPECT_EQ(rig.view.Log, (Strings{c.Bold, "colour silver"})) << c.Name;
        EXPECT_EQ(rig.Sent(), Strings{c.Hello}) << c.Name << ": a hello even though the link was paired";
        EXPECT_FALSE(pairedDuringHello) << c.Name << ": paired only after the rest that follows the hello";
        EXPECT_EQ(rig.remote.ActiveTv(), c.ActiveAfter) << c.Name;
        EXPECT_TRUE(rig.remote.Paired()) << c.Name;
    }
}

TEST(ChoiceOfTv, AFailedHelloLeavesTheChosenTvActiveAndRed)
{
    Rig rig;
    rig.Start();
    // The hello is refused after the choice has been made. The choice is not rolled back: TV 2
    // stays active and bold, and only the pairing and the colour show the failure.
    rig.connector.answers = {AnswersStatus(401)};
    rig.remote.ChooseTv(ButtonId::TV2);
    EXPECT_EQ(rig.view.Log, (Strings{"bold TV2", "colour red", "pending"}));
    EXPECT_EQ(rig.remote.ActiveTv(), 2);
    EXPECT_FALSE(rig.remote.Paired());
    EXPECT_EQ(rig.remote.Colour(), LinkColour::Red);
}

// ---- buttons ----

TEST(Buttons, EachClickSendsItsCodeToTheActiveTv)
{
    struct Case {
        ButtonId Button;
        const char* Caption;
        Strings Sent;
    };
    // A digit's code is the digit plus two: caption 5 gives 7 and caption 7 gives 9. The two Hlp
    // rows use the same button, so there the caption alone decides. The last row shows that a
    // one-digit caption is not enough on a TV button.
    const Case cases[] = {
        {ButtonId::VolUp, "Vol+", {"127.0.0.1 key 24"}},
        {ButtonId::B5, "5", {"127.0.0.1 key 7"}},
        {ButtonId::Exit, "Exit", {"127.0.0.1 key 412"}},
        {ButtonId::Hlp, "Help", {}},               // a button without a code
        {ButtonId::Hlp, "7", {"127.0.0.1 key 9"}}, // a one-digit caption gives that digit
        {ButtonId::TV1, "1", {}},                  // a TV button is no keypad button
    };
    for (const Case& c : cases) {
        Rig rig;
        rig.Start();
        rig.AnswerOk(1);
        rig.remote.PressButton(c.Button, c.Caption);
        EXPECT_EQ(rig.Sent(), c.Sent) << c.Caption;
        EXPECT_EQ(rig.view.Closes, 0) << c.Caption;
    }
}

TEST(Buttons, PowerSleepsThenClosesThenSends)
{
    Rig rig;
    rig.Start();
    rig.AnswerOk(1);
    // An impossible count, so the test fails if the close callback never runs. Sampling inside the
    // callback is what proves the order: the final logs give the totals but not whether the close
    // came before or after the request.
    std::size_t sentAtClose = 99;
    std::vector<std::uint32_t> sleptAtClose;
    rig.view.OnClose = [&] {
        sentAtClose = rig.connector.log.Sent.size();
        sleptAtClose = rig.clock.Sleeps;
    };
    rig.remote.PressButton(ButtonId::Pow, "Pow");
    EXPECT_EQ(sleptAtClose, std::vector<std::uint32_t>{800});
    EXPECT_EQ(sentAtClose, 0u);
    EXPECT_EQ(rig.view.Closes, 1);
    EXPECT_EQ(rig.Sent(), Strings{"127.0.0.1 key 1"});
}

// ---- keys, the Escape rule, the hook and the middle button ----

TEST(Keys, KeysSendByTheirNumLockState)
{
    struct Case {
        std::uint16_t Key;
        bool NumLock;
        Strings Sent;
        int Toggles;
    };
    // NumLock picks between two codes for the same key: 38 gives 24, the Vol+ code, when it is on,
    // and 12 when it is off. Key 35 gives 412 in both states but also switches NumLock on if it
    // was off, hence one toggle in the first row and none in the second. Key 65 has no code and
    // sends nothing.
    const Case cases[] = {
        {38, true, {"127.0.0.1 key 24"}, 0},   {38, false, {"127.0.0.1 key 12"}, 0},
        {37, true, {"127.0.0.1 key 28"}, 0},   {37, false, {"127.0.0.1 key 14"}, 0},
        {8, true, {"127.0.0.1 key 403"}, 0},   {8, false, {"127.0.0.1 key 23"}, 0},
        {35, false, {"127.0.0.1 key 412"}, 1}, {35, true, {"127.0.0.1 key 412"}, 0},
        {13, false, {"127.0.0.1 key 20"}, 0},  {65, false, {}, 0},
    };
    for (const Case& c : cases) {
        Rig rig;
        rig.Start();
        rig.keys.Set(c.NumLock);
        rig.AnswerOk(1);
        rig.remote.PressKey(c.Key);
        EXPECT_EQ(rig.Sent(), c.Sent) << c.Key << " numlock " << c.NumLock;
        EXPECT_EQ(rig.keys.Toggles(), c.Toggles) << c.Key << " numlock " << c.NumLock;
    }
}

TEST(Keys, EscapeGoesBackWithinTwoSecondsOfAMenuKeyAndClosesOtherwise)
{
    struct Case {
        const char* Name;
        int KeyBefore; // 0: none
        std::uint32_t After;
        bool Back;
        bool TickKept; // a close leaves the menu tick; Back clears it
    };
    // The limit is inclusive: 2000 ms after the menu key still goes back, 2001 ms closes. Key 24
    // leaves no menu tick, so Escape 10 ms later closes. The row without a key closes because the
    // tick count is then more than 2000 above the stored 0.
    const Case cases[] = {
        {"menu key, 2000 ms later", 21, 2000, true, false}, {"menu key, 2001 ms later", 21, 2001, false, true},
        {"menu key, at once", 22, 0, true, false},          {"a key that leaves the menus alone", 24, 10, false, false},
        {"no key since start-up", 0, 10, false, false},
    };
    for (const Case& c : cases) {
        Rig rig;
        rig.Start();
        if (c.KeyBefore != 0) {
            rig.AnswerOk(1);
            rig.remote.PostCmdToTv({c.KeyBefore, CommandKind::Key});
        }
        rig.clock.Advance(c.After);
        rig.AnswerOk(1);
        // Drops the menu key's own request, so that Sent below holds only what Escape caused. The
        // answer scripted just above is a separate list and stays in place.
        rig.connector.log = {};
        rig.remote.PressKey(vkey::Escape);
        EXPECT_EQ(rig.Sent(), c.Back ? Strings{"127.0.0.1 key 23"} : Strings{}) << c.Name;
        EXPECT_EQ(rig.view.Closes, c.Back ? 0 : 1) << c.Name;
        EXPECT_EQ(rig.remote.LastMenuKeyTick() != 0, c.TickKept) << c.Name;
        if (c.Back) {
            // Going back has cleared the menu tick to 0, so the second Escape is measured against
            // 0 and closes, however soon it follows the first.
            rig.remote.PressKey(vkey::Escape);
            EXPECT_EQ(rig.view.Closes, 1) << c.Name << ": a second Escape closes";
        }
    }
}

// The rule compares the tick count with the last menu key's tick, 0 when there
// was none: while the system has been up for less than 2 s, Escape goes back.
TEST(Keys, EscapeBeforeAnyMenuKeyInTheFirstTwoSecondsOfUptimeSendsBack)
{
    for (const std::uint32_t uptime : {0u, 1999u, 2000u}) {
        Rig rig;
        rig.clock.Tick = 0;
        rig.Start();
        // Set again after Start, so that anything start-up added to the tick count is discarded
        // and the boundary is exact: 2000 - 0 is still within the limit. The late rig needs no
        // such reset, because its count starts at 2001 and can only grow.
        rig.clock.Tick = uptime;
        rig.AnswerOk(1);
        rig.remote.PressKey(vkey::Escape);
        EXPECT_EQ(rig.Sent(), Strings{"127.0.0.1 key 23"}) << uptime;
        EXPECT_EQ(rig.view.Closes, 0) << uptime;
    }
    Rig late;
    late.clock.Tick = 2001;
    late.Start();
    late.remote.PressKey(vkey::Escape);
    EXPECT_EQ(late.view.Closes, 1);
}

TEST(Keys, TheMenuTickIsTheTickCountAfterTheAnswer)
{
    Rig rig;
    rig.Start();
    const std::uint32_t before = rig.clock.Tick;
    // One connection with one step: the answer arrives after 350 ms of the manual clock. A tick
    // taken before sending would equal `before`, so the expected `before + 350` shows that
    // Escape's two seconds run from the answer.
    rig.connector.answers = {{{test::Step::Bytes, test::OkAnswer, 350}}};
    rig.remote.PostCmdToTv({21, CommandKind::Key});
    EXPECT_EQ(rig.remote.LastMenuKeyTick(), before + 350);
}

TEST(Keys, AFailedMenuKeyLeavesTheTickAsItWas)
{
    Rig rig;
    rig.Start();
    rig.AnswerOk(1);
    rig.remote.PostCmdToTv({21, CommandKind::Key});
    const std::uint32_t tick = rig.remote.LastMenuKeyTick();
    // A tick of 0 would make the final comparison pass even if no menu key had ever been recorded.
    ASSERT_NE(tick, 0u);
    // Moves the clock on so that a tick wrongly written by the failing key would differ from the
    // saved one. Key 22 is a menu key as well, so only its failure keeps the tick from changing.
    rig.clock.Advance(50);
    rig.connector.answers = {AnswersStatus(500)};
    rig.remote.PostCmdToTv({22, CommandKind::Key});
    EXPECT_EQ(rig.remote.LastMenuKeyTick(), tick);
}

TEST(Hook, WheelMiddleButtonAndKeysThroughTheHook)
{
    struct Case {
        const char* Name;
        std::uint32_t Message;
        std::uint64_t WParam;
        bool NumLock;
        bool Handled;
        Strings Sent;
    };
    // The wheel's distance is the signed high word of wParam: 0x0078 is 120, a turn up, and 0xFF88
    // is -120, a turn down. Escape is not handled here and sends nothing, so the hook leaves it to
    // the window, whose PressKey applies the Escape rule.
    const Case cases[] = {
        {"wheel up", Wheel, 0x00780000u, false, true, {"127.0.0.1 key 24"}},
        {"wheel down", Wheel, 0xFF880000u, false, true, {"127.0.0.1 key 25"}},
        {"middle button", Middle, 0x10, false, true, {"127.0.0.1 key 26"}},
        {"Up, NumLock on", winmsg::KeyDown, 38, true, true, {"127.0.0.1 key 24"}},
        {"Right, NumLock off", winmsg::KeyDown, 39, false, true, {"127.0.0.1 key 15"}},
        {"Escape passes", winmsg::KeyDown, 27, false, false, {}},
        {"a left press passes", winmsg::LeftButtonDown, 1, false, false, {}},
    };
    for (const Case& c : cases) {
        Rig rig;
        rig.Start();
        rig.keys.Set(c.NumLock);
        rig.AnswerOk(1);
        QueuedMessage msg = Message(c.Message, c.WParam);
        EXPECT_EQ(rig.remote.FilterMessage(msg, {}), c.Handled) << c.Name;
        EXPECT_EQ(rig.Sent(), c.Sent) << c.Name;
        // A single middle press must also come out unchanged; only a matching second press is
        // rewritten.
        EXPECT_EQ(msg.Message, c.Message) << c.Name;
    }
}

TEST(Hook, TheSettingsDialogKeepsEnterAndTheArrows)
{
    Rig rig;
    rig.Start();
    rig.AnswerOk(1);
    std::vector<bool> handled;
    // The callback runs while the dialog is open, which is the state under test. Enter is reported
    // as not handled so that the dialog receives it, while the wheel still reaches the TV. That is
    // why one scripted answer is enough. Returning false closes the dialog as cancelled.
    rig.view.OnDialog = [&](SettingsHost&) {
        QueuedMessage enter = Message(winmsg::KeyDown, 13);
        handled.push_back(rig.remote.FilterMessage(enter, {}));
        QueuedMessage wheel = Message(Wheel, 0x00780000u);
        handled.push_back(rig.remote.FilterMessage(wheel, {}));
        return false;
    };
    rig.remote.OpenSettings();
    EXPECT_EQ(handled, (std::vector<bool>{false, true}));
    EXPECT_EQ(rig.Sent(), Strings{"127.0.0.1 key 24"});
}

TEST(MiddleButton, AQuickSecondPressBecomesADoubleClickAndMutesNoMore)
{
    struct Press {
        std::uintptr_t Window;
        std::uint32_t TimeMs;
        std::int32_t X;
        std::uint64_t WParam = 0x10; // MK_MBUTTON, with MK_SHIFT (4) or MK_CONTROL (8) when held
    };
    struct Case {
        const char* Name;
        std::vector<Press> Presses;
        std::vector<std::uint32_t> Messages; // as the windows get them
    };
    const DoubleClickLimits limits{500, 4, 4};
    // With the 500 ms limit, 1000 to 1300 makes a double click and 1000 to 1500 does not: the gap
    // must be shorter than the limit. A move from 10 to 11 is near enough, 10 to 20 is not.
    // Modifiers must match between the two presses, so Ctrl on both still pairs but Shift on the
    // second alone does not. After a double click the next press counts as a first one again.
    const Case cases[] = {
        {"quick, same place", {{1, 1000, 10}, {1, 1300, 11}}, {Middle, MiddleDouble}},
        {"a third quick press starts anew",
         {{1, 1000, 10}, {1, 1100, 10}, {1, 1200, 10}},
         {Middle, MiddleDouble, Middle}},
        {"too late", {{1, 1000, 10}, {1, 1600, 10}}, {Middle, Middle}},
        {"at the double-click time", {{1, 1000, 10}, {1, 1500, 10}}, {Middle, Middle}},
        {"Shift held for the second press", {{1, 1000, 10}, {1, 1100, 10, 0x14}}, {Middle, Middle}},
        {"Ctrl held for both", {{1, 1000, 10, 0x18}, {1, 1100, 10, 0x18}}, {Middle, MiddleDouble}},
        {"too far", {{1, 1000, 10}, {1, 1100, 20}}, {Middle, Middle}},
        {"another window", {{1, 1000, 10}, {2, 1100, 10}}, {Middle, Middle}},
    };
    for (const Case& c : cases) {
        Rig rig;
        rig.Start();
        std::vector<std::uint32_t> messages;
        for (const Press& press : c.Presses) {
            rig.AnswerOk(1);
            QueuedMessage msg{Middle, press.WParam, press.Window, press.TimeMs, press.X, 100};
            rig.remote.FilterMessage(msg, limits);
            // Read after the call, because FilterMessage turns the second press of a pair into a
            // double click in the message itself.
            messages.push_back(msg.Message);
        }
        EXPECT_EQ(messages, c.Messages) << c.Name;
        // Each press that stayed a plain one sends the mute key once, and a press turned into a
        // double click sends nothing. Three quick presses thus give two mutes.
        const auto mutes = static_cast<std::size_t>(std::count(messages.begin(), messages.end(), Middle));
        EXPECT_EQ(rig.Sent(), Strings(mutes, "127.0.0.1 key 26")) << c.Name;
    }
}

// ---- the TV menu ----

TEST(TvMenu, InputMacroSendsItsKeysInOrderAfterTheirWaits)
{
    Rig rig;
    rig.Start();
    rig.AnswerOk(7);
    std::vector<std::size_t> sentBeforeSleep;
    // Records how many requests had gone out when each wait began. The values 1 to 6 prove that
    // every wait falls between two keys: none before the first and none after the seventh.
    rig.clock.OnSleep = [&](std::uint32_t) { sentBeforeSleep.push_back(rig.connector.log.Sent.size()); };
    rig.remote.SwitchInput(InputSource::Hdmi1);
    EXPECT_EQ(rig.Sent(), (Strings{"127.0.0.1 key 412", "127.0.0.1 key 47", "127.0.0.1 key 27", "127.0.0.1 key 47",
                                   "127.0.0.1 key 47", "127.0.0.1 key 47", "127.0.0.1 key 20"}));
    EXPECT_EQ(rig.clock.Sleeps, (std::vector<std::uint32_t>{1200, 2200, 700, 700, 700, 1200}));
    EXPECT_EQ(sentBeforeSleep, (std::vector<std::size_t>{1, 2, 3, 4, 5, 6}));
}

TEST(TvMenu, AFailedKeyDoesNotStopTheMacroAndTheNextKeyPairsAgain)
{
    Rig rig;
    rig.Start();
    // Only the first key fails. Its failure unpairs the link, so the second key sends a hello
    // first.
    rig.connector.answers = {AnswersStatus(500), AnswersOk(), AnswersOk(), AnswersOk(),
                             AnswersOk(),        AnswersOk(), AnswersOk()};
    rig.remote.SwitchInput(InputSource::Tv);
    EXPECT_EQ(rig.Sent(), (Strings{"127.0.0.1 key 412", "127.0.0.1 hello 111", "127.0.0.1 key 47", "127.0.0.1 key 27",
                                   "127.0.0.1 key 47", "127.0.0.1 key 20"}));
    // Two kinds of rest are mixed here: 100 follows the failed key and 10 follows the hello, while
    // 1200, 2200, 700 and 1200 are the macro's own waits. The failure shortens none of them, and
    // the wait of 1200 still separates the failed key from the hello.
    EXPECT_EQ(rig.clock.Sleeps, (std::vector<std::uint32_t>{100, 1200, 10, 2200, 700, 1200}));
}

TEST(TvMenu, GetTvPasswordSendsOnlyTheShowKeyAndLeavesThePairingAlone)
{
    for (const bool paired : {true, false}) {
        Rig rig;
        rig.Start();
        // Asking the set to show its key has to work before any pairing exists. Unlike an ordinary
        // command it sends no hello on an unpaired link, and its success does not pair the link
        // either. The colour still turns silver, so silver alone does not mean paired.
        if (!paired) rig.remote.Link().Unpair();
        rig.AnswerOk(1);
        rig.remote.RequestPairingKey();
        EXPECT_EQ(rig.Sent(), Strings{"127.0.0.1 showKey"}) << paired;
        EXPECT_EQ(rig.remote.Paired(), paired);
        EXPECT_EQ(rig.view.Log, Strings{"colour silver"});
    }
}

TEST(Settings, OkTakesTheEditedProfilesShowsTheNamesAndSavesThem)
{
    Rig rig;
    rig.Start();
    // The callback plays the user's part while the dialog is open, and its result stands for OK
    // (true) or Cancel (false). ShowTvNames is called before it returns, which is why the new
    // names come before "dialog ok" in the log.
    rig.view.OnDialog = [&](SettingsHost& host) {
        EXPECT_TRUE(rig.remote.IsSettingsOpen());
        TvProfiles& profiles = host.EditedProfiles();
        profiles[1] = {"Den", "127.0.0.7", "777"};
        // Only the name changes, so the stored address of TV 2 checked below must still be the old
        // one: saving a profile keeps the fields that were not edited.
        profiles[2].Name = "Hall";
        host.ShowTvNames();
        return true;
    };
    rig.remote.OpenSettings();
    EXPECT_EQ(rig.view.Log,
              (Strings{"dialog made Lounge|Kitchen", "dialog shown", "names Den|Hall", "dialog ok", "dialog gone"}));
    EXPECT_FALSE(rig.remote.IsSettingsOpen());
    TvProfiles stored;
    LoadSettings(rig.registry, rig.protection, stored);
    EXPECT_EQ(stored[1].Name, "Den");
    EXPECT_EQ(stored[1].IpAddress, "127.0.0.7");
    EXPECT_EQ(stored[1].PairingKey, "777");
    EXPECT_EQ(stored[2].Name, "Hall");
    EXPECT_EQ(stored[2].IpAddress, "127.0.0.2");
    // The next command goes to the new address; the link stays paired.
    rig.AnswerOk(1);
    rig.remote.PostCmdToTv({24, CommandKind::Key});
    EXPECT_EQ(rig.Sent(), Strings{"127.0.0.7 key 24"});
}

TEST(Settings, CancelSavesNothingAndASecondDialogNeverOpens)
{
    Rig rig;
    rig.Start();
    int dialogs = 0;
    rig.view.OnDialog = [&](SettingsHost&) {
        ++dialogs;
        // Without the check for an open dialog this call would run the same callback again and
        // recurse without end. The count of 1 shows that it returned without making a second
        // dialog.
        rig.remote.OpenSettings(); // from a nested handler: the open one stays the only one
        return false;
    };
    rig.remote.OpenSettings();
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(rig.view.Lines("dialog made").size(), 1u);
    TvProfiles stored;
    LoadSettings(rig.registry, rig.protection, stored);
    EXPECT_EQ(stored[1].Name, "Lounge");
    // Once closed it opens again.
    rig.remote.OpenSettings();
    EXPECT_EQ(dialogs, 2);
}

// ---- the pad ----

TEST(Pad, TheCursorRequestGoesFirstAndThePadTakesTheRemotesColourAfterIt)
{
    struct Case {
        const char* Name;
        LinkColour Before;
        bool CursorSucceeds;
        std::string MadeIn;
        std::string Takes;
    };
    // The pad is made in the colour the remote has before the cursor request and then takes the
    // colour that request leaves. In the second row the link starts silver, the request fails, and
    // the pad goes from silver to red before it is shown.
    const Case cases[] = {
        {"silver, cursor succeeds", LinkColour::Silver, true, "pad made silver", "pad colour silver"},
        {"silver, cursor fails", LinkColour::Silver, false, "pad made silver", "pad colour red"},
        {"red, cursor succeeds", LinkColour::Red, true, "pad made red", "pad colour silver"},
        {"red, cursor fails", LinkColour::Red, false, "pad made red", "pad colour red"},
    };
    for (const Case& c : cases) {
        Rig rig;
        rig.Start();
        // A red remote is produced by a real failing command, which also unpairs the link. OpenPad
        // then sends a hello before the cursor request, so the hello's answer has to be queued
        // ahead of the cursor's.
        if (c.Before == LinkColour::Red) {
            rig.connector.answers = {AnswersStatus(404)};
            rig.remote.PostCmdToTv({24, CommandKind::Key});
            ASSERT_EQ(rig.remote.Colour(), LinkColour::Red);
            rig.Forget();
            rig.AnswerOk(1); // the hello that a red remote sends first
        }
        rig.connector.answers.push_back(c.CursorSucceeds ? AnswersOk() : AnswersStatus(500));
        rig.remote.OpenPad();
        const std::string colour = c.CursorSucceeds ? "colour silver" : "colour red";
        Strings expected{c.MadeIn, colour};
        // Pending messages run only on the failure path, between painting the remote red and
        // handing that colour to the pad. The hello in the red rows adds no colour of its own to
        // the log.
        if (!c.CursorSucceeds) expected.push_back("pending");
        expected.insert(expected.end(), {c.Takes, "pad shown", "pad gone"});
        EXPECT_EQ(rig.view.Log, expected) << c.Name;
        // Only the last request is compared, since the red rows have a hello before it.
        EXPECT_EQ(rig.Sent().back(), "127.0.0.1 cursor") << c.Name;
        EXPECT_FALSE(rig.remote.IsPadOpen()) << c.Name;
    }
}

TEST(Pad, ItsCommandsGoToTheActiveTvAndAtMostOnePadOpens)
{
    Rig rig;
    rig.Start();
    rig.AnswerOk(1);
    rig.remote.ChooseTv(ButtonId::TV2);
    rig.Forget();
    // One answer each for the cursor, the move, the click and the drag. The nested OpenPad needs
    // none, because it returns without a request of its own.
    rig.AnswerOk(4);
    std::vector<bool> pairedSeen;
    rig.view.OnPadShown = [&](PadHost& pad) {
        EXPECT_TRUE(rig.remote.IsPadOpen());
        rig.remote.OpenPad(); // nested: no second pad
        pairedSeen.push_back(pad.PadPaired());
        pad.PostPadCommand({0, CommandKind::Move, -3, 4});
        pad.PostPadCommand({0, CommandKind::Click});
        pad.PostPadCommand({1, CommandKind::Drag});
        // Done after the last command, since a command on an unpaired link would send a hello
        // first. The second PadPaired shows that the pad asks for the current state and holds no
        // copy from when it opened.
        rig.remote.Link().Unpair();
        pairedSeen.push_back(pad.PadPaired());
    };
    rig.remote.OpenPad();
    EXPECT_EQ(rig.view.Lines("pad made").size(), 1u);
    EXPECT_EQ(rig.Sent(),
              (Strings{"127.0.0.2 cursor", "127.0.0.2 move -3,4", "127.0.0.2 click", "127.0.0.2 drag true"}));
    EXPECT_EQ(pairedSeen, (std::vector<bool>{true, false}));
}

// ---- the link colour and the failure path ----

TEST(LinkColour, RedAfterAFailureSilverAfterTheNextSuccess)
{
    Rig rig;
    rig.Start();
    // The silence is for the first key, the next answer for the hello that the now unpaired link
    // sends, and the last for the second key. The rests of 100 and 10 ms come from the failure and
    // from the hello.
    rig.connector.answers = {StaysSilent(), AnswersOk(), AnswersOk()};
    rig.remote.PostCmdToTv({24, CommandKind::Key});
    EXPECT_EQ(rig.view.Log, (Strings{"colour red", "pending"}));
    EXPECT_EQ(rig.clock.Sleeps, std::vector<std::uint32_t>{100});
    EXPECT_FALSE(rig.remote.Paired());
    rig.remote.PostCmdToTv({24, CommandKind::Key});
    EXPECT_EQ(rig.view.Colours, (std::vector<LinkColour>{LinkColour::Red, LinkColour::Silver}));
    EXPECT_EQ(rig.Sent(), (Strings{"127.0.0.1 key 24", "127.0.0.1 hello 111", "127.0.0.1 key 24"}));
    EXPECT_EQ(rig.clock.Sleeps, (std::vector<std::uint32_t>{100, 10}));
}

TEST(LinkColour, AKeyWithoutPositiveCodeSendsNothingButPaintsSilver)
{
    Rig rig;
    rig.Start();
    // These codes count as success without touching the network: no answer is scripted, and each
    // of the three commands still paints silver. INT32_MIN is included as the lowest value the
    // type can hold.
    for (const std::int32_t code : {0, -5, INT32_MIN}) rig.remote.PostCmdToTv({code, CommandKind::Key});
    EXPECT_TRUE(rig.connector.log.Connects.empty());
    EXPECT_EQ(rig.view.Log, (Strings{"colour silver", "colour silver", "colour silver"}));
}

// Input queued while a request failed runs inside the failure path and finds
// the link unpaired; the outer call then only rests.
TEST(FailurePath, ANestedCommandFromPendingMessagesPairsAgain)
{
    Rig rig;
    rig.Start();
    rig.connector.answers = {AnswersStatus(500), AnswersOk(), AnswersOk()};
    bool nestedSawPaired = true;
    // Runs inside the outer command's failure path, after the link has been unpaired. The nested
    // command succeeds, so it does not process pending messages again; had it failed, this
    // callback would be entered once more.
    rig.view.Pending = [&] {
        nestedSawPaired = rig.remote.Paired();
        rig.remote.PostCmdToTv({24, CommandKind::Key});
    };
    rig.remote.PostCmdToTv({21, CommandKind::Key});
    EXPECT_EQ(rig.Sent(), (Strings{"127.0.0.1 key 21", "127.0.0.1 hello 111", "127.0.0.1 key 24"}));
    EXPECT_FALSE(nestedSawPaired);
    EXPECT_TRUE(rig.remote.Paired()) << "the nested call paired; the outer one must not undo it";
    EXPECT_EQ(rig.view.Colours, (std::vector<LinkColour>{LinkColour::Red, LinkColour::Silver}));
    EXPECT_EQ(rig.view.PendingRuns, 1);
    // The 10 is the nested hello's rest and the 100 the outer failure's, so the outer command
    // rests only after the nested one has finished. It must not repaint or unpair after that rest,
    // or the nested success would be lost.
    EXPECT_EQ(rig.clock.Sleeps, (std::vector<std::uint32_t>{10, 100}));
}

// A window that throws must not carry an exception out of the command, and
// each step of the failure path runs despite the others.
TEST(FailurePath, NothingEscapesFromAThrowingWindow)
{
    // Only the two calls made by the failure path throw, and each counts itself first, so Calls
    // shows which steps were reached. The Make functions may return null because this test opens
    // no window.
    struct ThrowingView final : RemoteView {
        int Calls = 0;
        void ShowColour(LinkColour) override { Throw(); }
        void ShowTvNames(const std::string&, const std::string&) override {}
        void ShowActiveTv(int) override {}
        void ProcessPendingMessages() override { Throw(); }
        void CloseRemote() override {}
        std::unique_ptr<RemotePad> MakePad(PadHost&) override { return nullptr; }
        std::unique_ptr<RemoteDialog> MakeSettings(SettingsHost&) override { return nullptr; }
        std::unique_ptr<RemoteFind> MakeFind(FindHost&) override { return nullptr; }
        [[noreturn]] void Throw()
        {
            ++Calls;
            throw std::runtime_error("window");
        }
    };
    // Everything the remote is given is declared before it and so destroyed after it. Keep that
    // order when adding another fake.
    ManualClock clock;
    ScriptedNetwork connector(clock);
    ThrowingView view;
    brisvane::test::InMemoryRegistry registry;
    registry.SetString(SettingsKeyPath, "TV1_IP", "127.0.0.1");
    brisvane::test::FakeDataProtection protection;
    test::FakeSystemKeys keys;
    RemoteController remote(view, {registry, protection, connector, keys, clock});
    connector.answers = {AnswersOk()};
    remote.Start(); // the hello succeeds, then silver throws
    // The throw from painting silver turns the successful hello into a failure. Red and the
    // pending messages are then both tried, which makes 1 + 2 = 3 calls, and the 100 ms rest and
    // the unpairing still happen.
    EXPECT_EQ(view.Calls, 3) << "silver, then red and pending messages, each despite the others";
    EXPECT_EQ(clock.Sleeps, (std::vector<std::uint32_t>{10, 100}));
    EXPECT_FALSE(remote.Paired());
}

TEST(Close, NumLockIsLeftOn)
{
    for (const bool before : {true, false}) {
        Rig rig;
        rig.keys.Set(before);
        rig.remote.Close();
        EXPECT_TRUE(rig.keys.On());
        // Close switches NumLock on only when it is off, so the key is toggled once or not at all.
        // It needs no earlier Start, and it does not restore an "off" state found before.
        EXPECT_EQ(rig.keys.Toggles(), before ? 0 : 1);
    }
}

} // namespace
} // namespace brisvane
