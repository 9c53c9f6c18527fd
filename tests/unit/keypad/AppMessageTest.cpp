/*
 * Checks how keyboard and mouse messages are turned into key codes, first as a pure decision and
 * then with its effects. DecideAppMessage gets a message, its wParam and a flag for the open
 * settings dialog, and its result is compared with a table of expected decisions. HandleAppMessage
 * then runs a smaller table against a fake host, which records the codes sent. Both tests use
 * non-fatal expectations, so one failing row does not hide the rows after it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <vector>

#include "FakeKeyboardHost.h"
#include "keypad/Keyboard.h"
#include "support/udap/ManualClock.h"

namespace brisvane {

// Lets gtest print a readable decision when a comparison fails. It stays outside the anonymous
// namespace so that argument-dependent lookup can find it from gtest's own templates.
std::ostream& operator<<(std::ostream& os, const HookDecision& d)
{
    return os << "{handled " << d.Handled << ", action " << static_cast<int>(d.Action) << ", value " << d.Value << "}";
}

namespace {

using test::FakeKeyboardHost;

constexpr std::uint32_t MouseMove = 0x0200;
constexpr std::uint32_t LeftButtonDown = 0x0201;
constexpr std::uint32_t MiddleButtonUp = 520;
constexpr std::uint32_t MiddleButtonDoubleClick = 521;
constexpr std::uint32_t Char = 0x0102;
constexpr std::uint32_t SysKeyDown = 0x0104;
constexpr std::uint32_t HorizontalWheel = 0x020E;

const HookDecision Pass{};
// The code is final and NumLock does not alter it: the wheel-down row below sends 25 with NumLock
// off.
HookDecision Send(int code)
{
    return {true, HookAction::SendKey, code};
}
// Holds the virtual key, not the code to send. The code is picked later from the NumLock state:
// key 38 becomes 24 with NumLock on and 12 with it off.
HookDecision KeyDown(int key)
{
    return {true, HookAction::KeyDown, key};
}
// Handled but nothing is sent, unlike Pass, where the message goes on to the window.
const HookDecision Swallow{true, HookAction::None, 0};

struct HookCase {
    const char* Name;
    std::uint32_t Message;
    std::uint64_t WParam;
    HookDecision WithoutDialog;
    HookDecision WithDialog;
};

// Wheel rows pin the sign test on bits 16..31 read as a signed 16-bit number: 0x0078 is +120 and
// gives 24, 0xFF88 is -120 and gives 25, and zero counts as down. Key rows pin the width:
// 0x10000000D must still match 13, while 0x010D is 269 and must not, so a cut to one byte would
// fail.
std::vector<HookCase> HookCases()
{
    std::vector<HookCase> cases{
        {"middle button", winmsg::MiddleButtonDown, 0x0010, Send(26), Send(26)},
        {"middle button with flags", winmsg::MiddleButtonDown, 0x001C, Send(26), Send(26)},
        {"middle double-click", MiddleButtonDoubleClick, 0x0010, Pass, Pass},
        {"middle up", MiddleButtonUp, 0, Pass, Pass},
        {"wheel +120", winmsg::MouseWheel, 0x00780000u, Send(24), Send(24)},
        {"wheel -120", winmsg::MouseWheel, 0xFF880000u, Send(25), Send(25)},
        {"wheel 0", winmsg::MouseWheel, 0, Send(25), Send(25)},
        {"wheel +1", winmsg::MouseWheel, 0x00010000u, Send(24), Send(24)},
        {"wheel largest", winmsg::MouseWheel, 0x7FFF0000u, Send(24), Send(24)},
        {"wheel smallest", winmsg::MouseWheel, 0x80000000u, Send(25), Send(25)},
        // The low word carries MK_* flags, never the delta.
        {"wheel +120, shift and middle", winmsg::MouseWheel, 0x00780014u, Send(24), Send(24)},
        {"wheel 0, every flag", winmsg::MouseWheel, 0x0000FFFFu, Send(25), Send(25)},
        {"wheel -240, control", winmsg::MouseWheel, 0xFF100008u, Send(25), Send(25)},
        // A 64-bit wParam: only bits 16..31 are the delta.
        {"wheel +120, high bits set", winmsg::MouseWheel, 0xFFFFFFFF00780000ull, Send(24), Send(24)},
        {"wheel -120, high bit 32", winmsg::MouseWheel, 0x00000001FF880000ull, Send(25), Send(25)},
        {"wheel 0, high bits set", winmsg::MouseWheel, 0x8000000000000000ull, Send(25), Send(25)},
        {"horizontal wheel", HorizontalWheel, 0x00780000u, Pass, Pass},
        {"key down with high bits", winmsg::KeyDown, 0x000000010000000Dull, KeyDown(13), Pass},
        {"key down, 16-bit key beyond", winmsg::KeyDown, 0x010D, Pass, Pass},
        {"Escape down", winmsg::KeyDown, 27, Pass, Pass},
        {"Escape up", winmsg::KeyUp, 27, Pass, Pass},
        {"End down", winmsg::KeyDown, 35, Pass, Pass},
        {"Backspace down", winmsg::KeyDown, 8, Pass, Pass},
        {"Clear down", winmsg::KeyDown, 12, Pass, Pass},
        {"Tab down", winmsg::KeyDown, 9, Pass, Pass},
        {"digit down", winmsg::KeyDown, 49, Pass, Pass},
        {"Alt+Enter (system key)", SysKeyDown, 13, Pass, Pass},
        {"Enter as a character", Char, 13, Pass, Pass},
        {"mouse move", MouseMove, 13, Pass, Pass},
        {"left button", LeftButtonDown, 0x0001, Pass, Pass},
    };
    for (const std::uint16_t key : {13, 38, 40, 37, 39}) {
        cases.push_back({"hooked key down", winmsg::KeyDown, key, KeyDown(key), Pass});
        // The release of a hooked key is consumed like its press, but only while the dialog is
        // closed.
        cases.push_back({"hooked key up", winmsg::KeyUp, key, Swallow, Pass});
        // lParam carries repeat count and scan code; wParam's upper bits are noise.
        cases.push_back(
            {"hooked key down, wide wParam", winmsg::KeyDown, 0xABCD000000000000ull | key, KeyDown(key), Pass});
    }
    return cases;
}

TEST(AppMessage, DecisionTable)
{
    // The range-for keeps the returned temporary vector alive for the whole loop.
    for (const HookCase& c : HookCases()) {
        // Rows built in the loop share names, so the wParam in hex tells them apart.
        EXPECT_EQ(DecideAppMessage(c.Message, c.WParam, false), c.WithoutDialog)
            << c.Name << " wParam " << std::hex << c.WParam;
        EXPECT_EQ(DecideAppMessage(c.Message, c.WParam, true), c.WithDialog)
            << c.Name << " (settings open) wParam " << std::hex << c.WParam;
    }
}

struct RunCase {
    const char* Name;
    std::uint32_t Message;
    std::uint64_t WParam;
    bool SettingsOpen;
    bool NumLock;
    bool Handled;
    // Codes expected at the host, in order. Empty fits both a swallowed message and one passed on;
    // Handled separates the two.
    std::vector<int> Sent;
};

TEST(AppMessage, HandleCarriesOutTheDecision)
{
    const std::vector<RunCase> cases{
        {"wheel up", winmsg::MouseWheel, 0x00780000u, false, true, true, {24}},
        {"wheel down, settings open", winmsg::MouseWheel, 0xFF880000u, true, false, true, {25}},
        {"middle button", winmsg::MiddleButtonDown, 0x10, true, false, true, {26}},
        {"Enter", winmsg::KeyDown, 13, false, false, true, {20}},
        {"Up, NumLock on", winmsg::KeyDown, 38, false, true, true, {24}},
        {"Up, NumLock off", winmsg::KeyDown, 38, false, false, true, {12}},
        {"Right, NumLock off", winmsg::KeyDown, 39, false, false, true, {15}},
        {"Left up", winmsg::KeyUp, 37, false, false, true, {}},
        {"Enter, settings open", winmsg::KeyDown, 13, true, false, false, {}},
        {"Escape passes to the window", winmsg::KeyDown, 27, false, false, false, {}},
        {"middle double-click", 521, 0x10, false, false, false, {}},
    };
    for (const RunCase& c : cases) {
        // A new host for each row keeps codes and log entries from leaking into the next one.
        FakeKeyboardHost host;
        host.NumLock = c.NumLock;
        test::ManualClock clock;
        EscapeRule escape(clock);
        EXPECT_EQ(HandleAppMessage(c.Message, c.WParam, c.SettingsOpen, host, escape), c.Handled) << c.Name;
        EXPECT_EQ(host.SentCodes(), c.Sent) << c.Name;
        // No row may close the keypad, not even Escape, which is left to the window here.
        EXPECT_EQ(std::count(host.Log.begin(), host.Log.end(), "close"), 0) << c.Name;
    }
}

} // namespace
} // namespace brisvane
