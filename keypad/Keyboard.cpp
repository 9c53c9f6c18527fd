#include "keypad/Keyboard.h"

#include <array>

#include "keypad/KeyCodes.h"

namespace brisvane {
namespace {

enum class NumLockIs { Either, On, Off };

// A run of keys [First, Last] sends FirstCode + (key - First); most runs are one key.
struct KeyRule {
    std::uint16_t First;
    std::uint16_t Last;
    NumLockIs When;
    int FirstCode;
    bool ThenNumLockOn; // switch NumLock on afterwards when it was off
};

// With NumLock off the arrows navigate the TV's menus; with it on they change
// volume and channel. Escape is not here: it has a rule of its own.
// Keys not listed send nothing.
constexpr std::array<KeyRule, 17> KeyRules{{
    {13, 13, NumLockIs::Either, CodeOf(ButtonId::Ok), false},                // Enter: Ok
    {12, 12, NumLockIs::Either, CodeOf(ButtonId::Ok), false},                // Clear (keypad 5, NumLock off): Ok
    {8, 8, NumLockIs::On, CodeOf(ButtonId::Qview), false},                   // Backspace: Qview
    {8, 8, NumLockIs::Off, CodeOf(ButtonId::Back), false},                   // Backspace: Back
    {vkey::End, vkey::End, NumLockIs::Either, CodeOf(ButtonId::Exit), true}, // End: Exit, then NumLock on
    {46, 46, NumLockIs::Either, CodeOf(ButtonId::Back), false},              // Delete: Back
    {106, 106, NumLockIs::Either, CodeOf(ButtonId::Mute), false},            // keypad *: Mute
    {48, 57, NumLockIs::Either, CodeOf(ButtonId::B0), false},                // digits of the main block
    {96, 105, NumLockIs::Either, CodeOf(ButtonId::B0), false},               // digits of the keypad
    {38, 38, NumLockIs::On, CodeOf(ButtonId::VolUp), false},                 // Up: Vol+
    {38, 38, NumLockIs::Off, CodeOf(ButtonId::Up), false},                   // Up: ^
    {40, 40, NumLockIs::On, CodeOf(ButtonId::VolDown), false},               // Down: Vol-
    {40, 40, NumLockIs::Off, CodeOf(ButtonId::Down), false},                 // Down: \/
    {37, 37, NumLockIs::On, CodeOf(ButtonId::ChDown), false},                // Left: Ch-
    {37, 37, NumLockIs::Off, CodeOf(ButtonId::Left), false},                 // Left: <
    {39, 39, NumLockIs::On, CodeOf(ButtonId::ChUp), false},                  // Right: Ch+
    {39, 39, NumLockIs::Off, CodeOf(ButtonId::Right), false},                // Right: >
}};

const KeyRule* FindKeyRule(std::uint16_t key, bool numLockOn)
{
    for (const KeyRule& rule : KeyRules) {
        if (key < rule.First || key > rule.Last) continue;
        if (rule.When == NumLockIs::Either || (rule.When == NumLockIs::On) == numLockOn) return &rule;
    }
    return nullptr;
}

// Escape soon after a menu key steps back in the TV's menu; otherwise it quits.
void HandleEscape(KeyboardHost& host, EscapeRule& escape)
{
    if (escape.StepsBack()) {
        host.SendKey(CodeOf(ButtonId::Back));
        // Cleared even when the send failed, so a second Escape always quits.
        escape.Clear();
    } else {
        host.CloseMainWindow();
    }
}

// The keys the hook takes from the focused control so that Enter never presses
// a button and the arrows never move the focus.
constexpr std::array<std::uint16_t, 5> HookedKeys{13, 38, 40, 37, 39};

enum class HookRule { SendMute, Wheel, HookedKeyDown, HookedKeyUp };

struct HookEntry {
    std::uint32_t Message;
    HookRule Rule;
};

constexpr std::array<HookEntry, 4> HookTable{{
    {winmsg::MiddleButtonDown, HookRule::SendMute},
    {winmsg::MouseWheel, HookRule::Wheel},
    {winmsg::KeyDown, HookRule::HookedKeyDown},
    {winmsg::KeyUp, HookRule::HookedKeyUp},
}};

constexpr int MuteCode = CodeOf(ButtonId::Mute);
constexpr int VolumeUpCode = CodeOf(ButtonId::VolUp);
constexpr int VolumeDownCode = CodeOf(ButtonId::VolDown);

bool IsHookedKey(std::uint16_t key)
{
    for (const std::uint16_t hooked : HookedKeys) {
        if (hooked == key) return true;
    }
    return false;
}

// The wheel delta is the signed high word of the low 32 bits of wParam; its low
// word holds the button and modifier flags.
std::int16_t WheelDelta(std::uint64_t wParam)
{
    return static_cast<std::int16_t>(static_cast<std::uint16_t>((wParam >> 16) & 0xFFFFu));
}

} // namespace

void EscapeRule::KeySent(int code)
{
    lastMenuKeyTick_ = ClearsMenuTick(code) ? 0 : clock_.TickCount();
}

bool EscapeRule::StepsBack()
{
    // Unsigned difference: a wrap of the 32-bit tick count does no harm.
    return clock_.TickCount() - lastMenuKeyTick_ <= EscapeBackWindowMs;
}

std::optional<int> KeyCodeForKey(std::uint16_t virtualKey, bool numLockOn)
{
    const KeyRule* rule = FindKeyRule(virtualKey, numLockOn);
    if (rule == nullptr) return std::nullopt;
    return rule->FirstCode + (virtualKey - rule->First);
}

bool KeyHasCommand(std::uint16_t virtualKey)
{
    return virtualKey == vkey::Escape || FindKeyRule(virtualKey, true) != nullptr ||
           FindKeyRule(virtualKey, false) != nullptr;
}

void HandleKeyDown(std::uint16_t virtualKey, KeyboardHost& host, EscapeRule& escape)
{
    // Read once: every NumLock condition below uses this value.
    const bool numLockOn = host.IsNumLockOn();
    if (virtualKey == vkey::Escape) {
        HandleEscape(host, escape);
        return;
    }
    const KeyRule* rule = FindKeyRule(virtualKey, numLockOn);
    if (rule == nullptr) return;
    host.SendKey(rule->FirstCode + (virtualKey - rule->First));
    if (rule->ThenNumLockOn && !numLockOn) host.ToggleNumLock();
}

void EnsureNumLockOnAtClose(KeyboardHost& host)
{
    if (!host.IsNumLockOn()) host.ToggleNumLock();
}

HookDecision DecideAppMessage(std::uint32_t message, std::uint64_t wParam, bool settingsDialogOpen)
{
    for (const HookEntry& entry : HookTable) {
        if (entry.Message != message) continue;
        const auto key = static_cast<std::uint16_t>(wParam & 0xFFFFu);
        switch (entry.Rule) {
        case HookRule::SendMute:
            return {true, HookAction::SendKey, MuteCode};
        case HookRule::Wheel:
            return {true, HookAction::SendKey, WheelDelta(wParam) > 0 ? VolumeUpCode : VolumeDownCode};
        case HookRule::HookedKeyDown:
            // The settings dialog handles these keys the ordinary way.
            if (settingsDialogOpen || !IsHookedKey(key)) return {};
            return {true, HookAction::KeyDown, key};
        case HookRule::HookedKeyUp:
            if (settingsDialogOpen || !IsHookedKey(key)) return {};
            return {true, HookAction::None, 0};
        }
    }
    return {};
}

bool HandleAppMessage(std::uint32_t message, std::uint64_t wParam, bool settingsDialogOpen, KeyboardHost& host,
                      EscapeRule& escape)
{
    const HookDecision decision = DecideAppMessage(message, wParam, settingsDialogOpen);
    switch (decision.Action) {
    case HookAction::SendKey:
        host.SendKey(decision.Value);
        break;
    case HookAction::KeyDown:
        HandleKeyDown(static_cast<std::uint16_t>(decision.Value), host, escape);
        break;
    case HookAction::None:
        break;
    }
    return decision.Handled;
}

} // namespace brisvane
