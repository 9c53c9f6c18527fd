/*
 * Sends key presses through HandleKeyDown with a recording host and a manual clock, then checks
 * which codes, NumLock toggles and close requests come out, and in what order. Ordinary keys
 * follow a table that depends on the NumLock state. Escape follows EscapeRule, which remembers the
 * tick of the last menu key: soon after one it sends Back, otherwise it closes the window. The
 * last tests wire the host's close handler to the NumLock rule and check that NumLock ends up on.
 */
#include "keypad/Keyboard.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "FakeKeyboardHost.h"
#include "keypad/KeyCodes.h"
#include "support/udap/ManualClock.h"

namespace brisvane {
namespace {

using test::FakeKeyboardHost;
using test::ManualClock;
using Log = std::vector<std::string>;

struct KeyCase {
    std::uint16_t Key;
    std::optional<int> WithNumLockOn;
    std::optional<int> WithNumLockOff;
};

// Every key that sends something, with the code for each NumLock state.
std::vector<KeyCase> ListedKeys()
{
    // The first number is the key, then the code with NumLock on, then with it off. Up, for
    // instance, sends 24 with NumLock on and 12 with it off, while End sends 412 in both states.
    std::vector<KeyCase> keys{
        {13, 20, 20},   // Enter
        {12, 20, 20},   // Clear
        {8, 403, 23},   // Backspace
        {35, 412, 412}, // End
        {46, 23, 23},   // Delete
        {106, 26, 26},  // keypad *
        {38, 24, 12},   // Up
        {40, 25, 13},   // Down
        {37, 28, 14},   // Left
        {39, 27, 15},   // Right
    };
    // Digits exist twice, as 48 to 57 on the main row and 96 to 105 on the keypad. Both give the
    // digit plus 2, so 0 sends 2 and 9 sends 11.
    for (int digit = 0; digit <= 9; ++digit) {
        keys.push_back({static_cast<std::uint16_t>(48 + digit), digit + 2, digit + 2});
        keys.push_back({static_cast<std::uint16_t>(96 + digit), digit + 2, digit + 2});
    }
    return keys;
}

TEST(KeyTable, ListedKeysSendTheirCodeInBothNumLockStates)
{
    for (const KeyCase& c : ListedKeys()) {
        EXPECT_TRUE(KeyHasCommand(c.Key)) << c.Key;
        for (const bool on : {true, false}) {
            const std::optional<int> expected = on ? c.WithNumLockOn : c.WithNumLockOff;
            EXPECT_EQ(KeyCodeForKey(c.Key, on), expected) << c.Key << " numlock " << on;

            FakeKeyboardHost host;
            host.NumLock = on;
            ManualClock clock;
            EscapeRule escape(clock);
            HandleKeyDown(c.Key, host, escape);
            // Compares the sent codes and not the whole log, because End also logs a toggle when
            // NumLock is off.
            EXPECT_EQ(host.SentCodes(), std::vector<int>{*expected}) << c.Key << " numlock " << on;
        }
    }
}

TEST(KeyTable, EveryOtherKeySendsNothing)
{
    std::map<std::uint16_t, bool> listed;
    for (const KeyCase& c : ListedKeys()) listed[c.Key] = true;
    // The counter is wider than the key type on purpose: a 16-bit one would wrap from 0xFFFF to 0
    // and the loop would never end.
    for (std::uint32_t key = 0; key <= 0xFFFF; ++key) {
        const auto vk = static_cast<std::uint16_t>(key);
        // Escape is left out because it does have a command, but one that depends on the time
        // since the last menu key and not on the table.
        if (listed.count(vk) != 0 || vk == vkey::Escape) continue;
        // Pressed with Alt, such a key keeps its system meaning.
        ASSERT_FALSE(KeyHasCommand(vk)) << key;
        for (const bool on : {true, false}) {
            ASSERT_EQ(KeyCodeForKey(vk, on), std::nullopt) << key;
            FakeKeyboardHost host;
            host.NumLock = on;
            ManualClock clock;
            EscapeRule escape(clock);
            HandleKeyDown(vk, host, escape);
            ASSERT_TRUE(host.Log.empty()) << key;
        }
    }
}

TEST(KeyTable, EscapeHasACommandOfItsOwn)
{
    EXPECT_TRUE(KeyHasCommand(vkey::Escape));
    EXPECT_FALSE(KeyHasCommand(115)); // F4: Alt+F4 stays the system's close
    EXPECT_FALSE(KeyHasCommand(32));  // Space: Alt+Space stays the system menu
    EXPECT_FALSE(KeyHasCommand(18));  // Alt itself
}

TEST(KeyTable, KeypadDecimalPointSendsNothingWithNumLockOn)
{
    FakeKeyboardHost host;
    host.NumLock = true;
    ManualClock clock;
    EscapeRule escape(clock);
    HandleKeyDown(110, host, escape); // VK_DECIMAL
    EXPECT_TRUE(host.Log.empty());
}

TEST(KeyTable, EndSwitchesNumLockOnOnlyWhenItWasOff)
{
    struct Case {
        bool NumLockBefore;
        Log Expected;
    };
    // The order in the log matters: the code for End goes out first and NumLock is switched
    // afterwards.
    for (const Case& c : {Case{false, {"send 412", "toggle"}}, Case{true, {"send 412"}}}) {
        FakeKeyboardHost host;
        host.NumLock = c.NumLockBefore;
        ManualClock clock;
        EscapeRule escape(clock);
        HandleKeyDown(vkey::End, host, escape);
        EXPECT_EQ(host.Log, c.Expected);
        EXPECT_TRUE(host.NumLock);
    }
}

TEST(KeyTable, NumLockIsReadOnceAndThatValueRules)
{
    // The state flips after each read: a second read would see the opposite.
    FakeKeyboardHost host;
    // The one read returns false and leaves the state on. A second read would return true and
    // suppress the toggle expected below. The final state is not checked, since the toggle turns
    // the flipped state off again.
    host.NumLock = false;
    host.NumLockFlipsOnRead = true;
    ManualClock clock;
    EscapeRule escape(clock);
    HandleKeyDown(vkey::End, host, escape);
    EXPECT_EQ(host.NumLockReads, 1);
    EXPECT_EQ(host.Log, (Log{"send 412", "toggle"}));

    // The count is one for each kind of key: Backspace and Up, whose codes depend on NumLock,
    // Escape with its own rule, and 65, which sends nothing.
    for (const std::uint16_t key : {std::uint16_t{8}, std::uint16_t{38}, vkey::Escape, std::uint16_t{65}}) {
        FakeKeyboardHost other;
        HandleKeyDown(key, other, escape);
        EXPECT_EQ(other.NumLockReads, 1) << key;
    }
}

// A menu key (Home) went out at `tick`.
void MenuKeyAt(ManualClock& clock, EscapeRule& escape, std::uint32_t tick)
{
    // The clock has to be set first, because KeySent stores the clock's current tick for a menu
    // key.
    clock.Tick = tick;
    escape.KeySent(CodeOf(ButtonId::Home));
}

struct EscapeCase {
    const char* Name;
    // 0 stands for no menu key sent yet.
    std::uint32_t LastMenuKeyTick;
    std::uint32_t Now;
    bool SendsBack;
};

TEST(EscapeRule, BackWithinTwoSecondsOfAMenuKeyElseClose)
{
    // The window includes 2000 ms, and differences are unsigned and wrap. From 0xFFFFFF00 to 0x100
    // is 0x200, or 512 ms, so Back is sent; from 0xFFFFF000 it is 0x1100, or 4352 ms, so the
    // window closes. A menu key at 5000 seen from 4000 wraps to a huge difference and closes too.
    const std::vector<EscapeCase> cases{
        {"same tick", 5000, 5000, true},
        {"2000 ms after", 1000, 3000, true},
        {"2001 ms after", 1000, 3001, false},
        {"across a wrap", 0xFFFFFF00u, 0x00000100u, true},
        {"across a wrap, too late", 0xFFFFF000u, 0x00000100u, false},
        {"wrap boundary exactly 2000", 0xFFFFFFFFu - 999u, 1000u, true},
        {"no menu key, system up for long", 0, 5000000, false},
        {"no menu key, just over 2000", 0, 2001, false},
        // No menu key yet, and the system up for less than 2 s: the difference
        // from a tick of 0 is within the window, so Escape goes back.
        {"no menu key, 1999 ms of uptime", 0, 1999, true},
        {"no menu key, 2000 ms of uptime", 0, 2000, true},
        {"no menu key, tick count 0", 0, 0, true},
        {"menu key in the future", 5000, 4000, false},
    };
    for (const EscapeCase& c : cases) {
        for (const bool numLock : {true, false}) {
            FakeKeyboardHost host;
            host.NumLock = numLock;
            ManualClock clock;
            EscapeRule escape(clock);
            // Without a menu key the rule is left as constructed, so the test also covers its
            // starting tick of 0.
            if (c.LastMenuKeyTick != 0) MenuKeyAt(clock, escape, c.LastMenuKeyTick);
            clock.Tick = c.Now;
            HandleKeyDown(vkey::Escape, host, escape);
            if (c.SendsBack) {
                EXPECT_EQ(host.Log, Log{"send 23"}) << c.Name;
                EXPECT_EQ(escape.LastMenuKeyTick(), 0u) << c.Name;
            } else {
                EXPECT_EQ(host.Log, Log{"close"}) << c.Name;
                // Closing leaves the stored tick alone; only the Back path clears it.
                EXPECT_EQ(escape.LastMenuKeyTick(), c.LastMenuKeyTick) << c.Name;
            }
        }
    }
}

TEST(EscapeRule, TickIsClearedEvenWhenTheBackRequestFails)
{
    FakeKeyboardHost host;
    ManualClock clock;
    EscapeRule escape(clock);
    MenuKeyAt(clock, escape, 9000);
    clock.Tick = 10000;
    // A failed request leaves the tick as it was.
    HandleKeyDown(vkey::Escape, host, escape);
    EXPECT_EQ(host.Log, Log{"send 23"});
    EXPECT_EQ(escape.LastMenuKeyTick(), 0u);

    // So the next Escape, however soon, closes.
    HandleKeyDown(vkey::Escape, host, escape);
    // With the tick back at 0 the second Escape sees a difference of 10000 ms, far outside the
    // window of 2000, although the clock has not moved.
    EXPECT_EQ(host.Log, (Log{"send 23", "close"}));
}

TEST(EscapeRule, TickSetByANestedCommandIsStillCleared)
{
    // A failing send lets pending input run; a menu key there sets the tick anew.
    FakeKeyboardHost host;
    ManualClock clock;
    EscapeRule escape(clock);
    MenuKeyAt(clock, escape, 9500);
    clock.Tick = 10000;
    host.OnSend = [&](int code) {
        // Runs while SendKey(23) is still in progress and stores tick 10000. The tick must
        // therefore be cleared after the send returns; clearing it only beforehand would leave
        // 10000 behind.
        if (code == 23) escape.KeySent(CodeOf(ButtonId::Home));
    };
    HandleKeyDown(vkey::Escape, host, escape);
    EXPECT_EQ(escape.LastMenuKeyTick(), 0u);
}

// Which keys set the menu tick and which clear it, by the key-code table.
TEST(EscapeRule, MenuTickFollowsTheKeyCodeTable)
{
    const std::pair<std::int32_t, bool> cases[] = {
        // code, clears the tick
        {12, true},   {13, true},   {14, true},   {15, true},   {20, true},          {23, true},   {24, true},
        {25, true},   {26, true},   {27, true},   {28, true},   {33, true},          {34, true},   {35, true},
        {400, true},  {403, true},  {412, true},  {1, false},   {11, false},         {16, false},  {19, false},
        {21, false},  {22, false},  {29, false},  {32, false},  {36, false},         {399, false}, {401, false},
        {402, false}, {404, false}, {411, false}, {413, false}, {2147483647, false},
    };
    ManualClock clock;
    EscapeRule escape(clock);
    for (const auto& [code, clears] : cases) {
        MenuKeyAt(clock, escape, 777);
        // Differs from the 777 set just before, so three outcomes can be told apart: 0 for
        // cleared, the new tick for set, and 777 for untouched. Code 12 runs at 5012 and code
        // 2147483647 at 5647.
        clock.Tick = 5000 + static_cast<std::uint32_t>(code % 1000);
        escape.KeySent(code);
        EXPECT_EQ(escape.LastMenuKeyTick(), clears ? 0u : clock.Tick) << "code " << code;
    }
}

// The main window's close handler runs the NumLock rule, whoever closes it.
void WireCloseHandler(FakeKeyboardHost& host)
{
    // The handler is stored in the host it refers to, so the host has to stay where it is; a
    // copy's handler would still act on the original.
    host.OnClose = [&host] { EnsureNumLockOnAtClose(host); };
}

TEST(NumLockAtClose, TogglesOnlyWhenOff)
{
    for (const bool before : {true, false}) {
        FakeKeyboardHost host;
        host.NumLock = before;
        EnsureNumLockOnAtClose(host);
        EXPECT_TRUE(host.NumLock);
        EXPECT_EQ(host.Log, before ? Log{} : Log{"toggle"});
    }
}

TEST(NumLockAtClose, EveryWayOfClosingLeavesNumLockOn)
{
    using Way = std::pair<const char*, std::function<void(FakeKeyboardHost&, EscapeRule&)>>;
    // Each way gets a host and an Escape rule and must end in one close request. In the last one
    // End has already switched NumLock on, so the close handler must find it on and not toggle it
    // back off.
    const std::vector<Way> ways{
        {"Escape", [](FakeKeyboardHost& h, EscapeRule& l) { HandleKeyDown(vkey::Escape, h, l); }},
        {"Escape through the hook",
         [](FakeKeyboardHost& h, EscapeRule& l) {
             // Escape is not taken by the hook: it reaches the focused control.
             if (!HandleAppMessage(winmsg::KeyDown, vkey::Escape, false, h, l)) HandleKeyDown(vkey::Escape, h, l);
         }},
        {"End, then Escape",
         [](FakeKeyboardHost& h, EscapeRule& l) {
             HandleKeyDown(vkey::End, h, l);
             HandleKeyDown(vkey::Escape, h, l);
         }},
    };
    for (const auto& [name, close] : ways) {
        for (const bool before : {true, false}) {
            FakeKeyboardHost host;
            WireCloseHandler(host);
            host.NumLock = before;
            ManualClock clock;
            // Far beyond the 2000 ms window from the initial tick of 0, so Escape closes instead
            // of sending Back.
            clock.Tick = 1000000;
            EscapeRule escape(clock);
            close(host, escape);
            EXPECT_TRUE(host.NumLock) << name << " numlock before " << before;
            int toggles = 0;
            int closes = 0;
            for (const std::string& entry : host.Log) {
                // The comparison adds 1 for a match and 0 otherwise.
                toggles += entry == "toggle";
                closes += entry == "close";
            }
            EXPECT_EQ(closes, 1) << name;
            EXPECT_EQ(toggles, before ? 0 : 1) << name;
        }
    }
}

} // namespace
} // namespace brisvane
