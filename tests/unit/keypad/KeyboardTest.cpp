#include "FakeKeyboardHost.h"
#include "keypad/KeyCodes.h"
#include "keypad/Keyboard.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace brisvane {
namespace {

using test::FakeKeyboardHost;
using Log = std::vector<std::string>;

struct KeyCase {
    std::uint16_t Key;
    std::optional<int> WithNumLockOn;
    std::optional<int> WithNumLockOff;
};

// Every key that sends something, with the code for each NumLock state.
std::vector<KeyCase> ListedKeys()
{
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
            LinkState link;
            HandleKeyDown(c.Key, host, link);
            EXPECT_EQ(host.SentCodes(), std::vector<int>{*expected}) << c.Key << " numlock " << on;
            EXPECT_TRUE(IsKnownKeyCode(*expected));
        }
    }
}

TEST(KeyTable, EveryOtherKeySendsNothing)
{
    std::map<std::uint16_t, bool> listed;
    for (const KeyCase& c : ListedKeys())
        listed[c.Key] = true;
    for (std::uint32_t key = 0; key <= 0xFFFF; ++key) {
        const auto vk = static_cast<std::uint16_t>(key);
        if (listed.count(vk) != 0 || vk == vkey::Escape)
            continue;
        // Pressed with Alt, such a key keeps its system meaning.
        ASSERT_FALSE(KeyHasCommand(vk)) << key;
        for (const bool on : {true, false}) {
            ASSERT_EQ(KeyCodeForKey(vk, on), std::nullopt) << key;
            FakeKeyboardHost host;
            host.NumLock = on;
            LinkState link;
            HandleKeyDown(vk, host, link);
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
    LinkState link;
    HandleKeyDown(110, host, link); // VK_DECIMAL
    EXPECT_TRUE(host.Log.empty());
}

TEST(KeyTable, EndSwitchesNumLockOnOnlyWhenItWasOff)
{
    struct Case {
        bool NumLockBefore;
        Log Expected;
    };
    for (const Case& c : {Case{false, {"send 412", "toggle"}}, Case{true, {"send 412"}}}) {
        FakeKeyboardHost host;
        host.NumLock = c.NumLockBefore;
        LinkState link;
        HandleKeyDown(vkey::End, host, link);
        EXPECT_EQ(host.Log, c.Expected);
        EXPECT_TRUE(host.NumLock);
    }
}

TEST(KeyTable, NumLockIsReadOnceAndThatValueRules)
{
    // The state flips after each read: a second read would see the opposite.
    FakeKeyboardHost host;
    host.NumLock = false;
    host.NumLockFlipsOnRead = true;
    LinkState link;
    HandleKeyDown(vkey::End, host, link);
    EXPECT_EQ(host.NumLockReads, 1);
    EXPECT_EQ(host.Log, (Log{"send 412", "toggle"}));

    for (const std::uint16_t key : {std::uint16_t{8}, std::uint16_t{38}, vkey::Escape, std::uint16_t{65}}) {
        FakeKeyboardHost other;
        HandleKeyDown(key, other, link);
        EXPECT_EQ(other.NumLockReads, 1) << key;
    }
}

struct EscapeCase {
    const char* Name;
    std::uint32_t LastMenuKeyTick;
    std::uint32_t Now;
    bool SendsBack;
};

TEST(EscapeRule, BackWithinTwoSecondsOfAMenuKeyElseClose)
{
    const std::vector<EscapeCase> cases{
        {"same tick", 5000, 5000, true},
        {"2000 ms after", 1000, 3000, true},
        {"2001 ms after", 1000, 3001, false},
        {"across a wrap", 0xFFFFFF00u, 0x00000100u, true},
        {"across a wrap, too late", 0xFFFFF000u, 0x00000100u, false},
        {"wrap boundary exactly 2000", 0xFFFFFFFFu - 999u, 1000u, true},
        {"no menu key, system up for long", 0, 5000000, false},
        {"no menu key, just over 2000", 0, 2001, false},
        {"menu key in the future", 5000, 4000, false},
    };
    for (const EscapeCase& c : cases) {
        for (const bool numLock : {true, false}) {
            FakeKeyboardHost host;
            host.NumLock = numLock;
            host.Now = c.Now;
            LinkState link;
            link.LastMenuKeyTick = c.LastMenuKeyTick;
            HandleKeyDown(vkey::Escape, host, link);
            if (c.SendsBack) {
                EXPECT_EQ(host.Log, Log{"send 23"}) << c.Name;
                EXPECT_EQ(link.LastMenuKeyTick, 0u) << c.Name;
            } else {
                EXPECT_EQ(host.Log, Log{"close"}) << c.Name;
                EXPECT_EQ(link.LastMenuKeyTick, c.LastMenuKeyTick) << c.Name;
            }
        }
    }
}

TEST(EscapeRule, TickIsClearedEvenWhenTheBackRequestFails)
{
    FakeKeyboardHost host;
    host.Now = 10000;
    LinkState link;
    link.Paired = true;
    link.LastMenuKeyTick = 9000;
    // A failed request leaves the tick as it was and clears the pairing.
    host.OnSend = [&](int) { link.Paired = false; };
    HandleKeyDown(vkey::Escape, host, link);
    EXPECT_EQ(host.Log, Log{"send 23"});
    EXPECT_EQ(link.LastMenuKeyTick, 0u);

    // So the next Escape, however soon, closes.
    HandleKeyDown(vkey::Escape, host, link);
    EXPECT_EQ(host.Log, (Log{"send 23", "close"}));
}

TEST(EscapeRule, TickSetByANestedCommandIsStillCleared)
{
    // A failing send lets pending input run; a menu key there sets the tick anew.
    FakeKeyboardHost host;
    host.Now = 10000;
    LinkState link;
    link.LastMenuKeyTick = 9500;
    host.OnSend = [&](int code) {
        if (code == 23)
            link.LastMenuKeyTick = host.Now;
    };
    HandleKeyDown(vkey::Escape, host, link);
    EXPECT_EQ(link.LastMenuKeyTick, 0u);
}

// The main window's close handler runs the NumLock rule, whoever closes it.
void WireCloseHandler(FakeKeyboardHost& host)
{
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
    using Way = std::pair<const char*, std::function<void(FakeKeyboardHost&, LinkState&)>>;
    const std::vector<Way> ways{
        {"Escape", [](FakeKeyboardHost& h, LinkState& l) { HandleKeyDown(vkey::Escape, h, l); }},
        {"Escape through the hook",
         [](FakeKeyboardHost& h, LinkState& l) {
             // Escape is not taken by the hook: it reaches the focused control.
             if (!HandleAppMessage(winmsg::KeyDown, vkey::Escape, false, h, l))
                 HandleKeyDown(vkey::Escape, h, l);
         }},
        {"End, then Escape",
         [](FakeKeyboardHost& h, LinkState& l) {
             HandleKeyDown(vkey::End, h, l);
             HandleKeyDown(vkey::Escape, h, l);
         }},
        {"power button or close box", [](FakeKeyboardHost& h, LinkState&) { h.CloseMainWindow(); }},
    };
    for (const auto& [name, close] : ways) {
        for (const bool before : {true, false}) {
            FakeKeyboardHost host;
            WireCloseHandler(host);
            host.NumLock = before;
            host.Now = 1000000;
            LinkState link;
            close(host, link);
            EXPECT_TRUE(host.NumLock) << name << " numlock before " << before;
            int toggles = 0;
            int closes = 0;
            for (const std::string& entry : host.Log) {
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
