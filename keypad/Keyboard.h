// The keyboard, the mouse wheel and the middle button as television keys, and
// the program's care for the system-wide NumLock state.
#pragma once

#include <cstdint>
#include <optional>

#include "base/Clock.h"
#include "keypad/KeySender.h"
#include "keypad/WindowMessages.h"

namespace brisvane {

// Virtual-key codes with a rule of their own (the values of VK_*).
namespace vkey {
inline constexpr std::uint16_t Escape = 27;
inline constexpr std::uint16_t End = 35;
inline constexpr std::uint16_t NumLock = 144;
} // namespace vkey

// A key command comes this soon after a menu key is taken as "go back", not "quit".
inline constexpr std::uint32_t EscapeBackWindowMs = 2000;

// The Escape rule's memory: when the last menu key went to the television. A
// key command that succeeded sets it (a menu key) or clears it (a key that
// leaves the menus alone, see ClearsMenuTick); the times are the clock's tick count.
class EscapeRule {
public:
    explicit EscapeRule(Clock& clock) : clock_(clock) {}

    // A key command with this code has succeeded.
    void KeySent(int code);
    // Escape now steps back in the TV's menu rather than quitting.
    [[nodiscard]] bool StepsBack();
    void Clear() { lastMenuKeyTick_ = 0; }
    // Tick of the last menu key, or 0.
    [[nodiscard]] std::uint32_t LastMenuKeyTick() const { return lastMenuKeyTick_; }

private:
    Clock& clock_;
    std::uint32_t lastMenuKeyTick_ = 0;
};

// What the keyboard logic needs of the system and of the remote.
class KeyboardHost : public KeySender {
public:
    virtual bool IsNumLockOn() = 0;
    virtual void ToggleNumLock() = 0;
    virtual void CloseMainWindow() = 0;
};

// The code a key sends, for keys with no rule of their own (not Escape).
std::optional<int> KeyCodeForKey(std::uint16_t virtualKey, bool numLockOn);

// Whether a key does something on the remote (Escape, or a key of the table in
// either NumLock state). Pressed with Alt, such a key is the remote's; any other
// keeps its system meaning (Alt+F4, Alt+Space).
bool KeyHasCommand(std::uint16_t virtualKey);

// One key press on the main window or its buttons (also reached through the hook).
void HandleKeyDown(std::uint16_t virtualKey, KeyboardHost& host, EscapeRule& escape);

// However the main window closes, NumLock is left on.
void EnsureNumLockOnAtClose(KeyboardHost& host);

// What the application-wide hook does with one queued message.
enum class HookAction {
    None,    // nothing to do
    SendKey, // send Value as a key command
    KeyDown, // run HandleKeyDown with Value as the virtual key
};

struct HookDecision {
    bool Handled = false; // true: the message is dropped, no window gets it
    HookAction Action = HookAction::None;
    int Value = 0;
    friend bool operator==(const HookDecision&, const HookDecision&) = default;
};

// wParam is taken zero-extended from WPARAM so that both builds pass the same value.
HookDecision DecideAppMessage(std::uint32_t message, std::uint64_t wParam, bool settingsDialogOpen);

// Decides and carries out; returns whether the message is handled.
bool HandleAppMessage(std::uint32_t message, std::uint64_t wParam, bool settingsDialogOpen, KeyboardHost& host,
                      EscapeRule& escape);

} // namespace brisvane
