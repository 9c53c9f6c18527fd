// The keyboard, the mouse wheel and the middle button as television keys, and
// the program's care for the system-wide NumLock state.
#pragma once

#include "udap/LinkState.h"

#include <cstdint>
#include <optional>

namespace brisvane {

// The few window-message numbers the hook looks at (the values of WM_*).
namespace winmsg {
inline constexpr std::uint32_t KeyDown = 256;          // WM_KEYDOWN
inline constexpr std::uint32_t KeyUp = 257;            // WM_KEYUP
inline constexpr std::uint32_t MiddleButtonDown = 519; // WM_MBUTTONDOWN
inline constexpr std::uint32_t MouseWheel = 522;       // WM_MOUSEWHEEL
} // namespace winmsg

// Virtual-key codes with a rule of their own (the values of VK_*).
namespace vkey {
inline constexpr std::uint16_t Escape = 27;
inline constexpr std::uint16_t End = 35;
inline constexpr std::uint16_t NumLock = 144;
} // namespace vkey

// A key command comes this soon after a menu key is taken as "go back", not "quit".
inline constexpr std::uint32_t EscapeBackWindowMs = 2000;

// What the keyboard logic needs of the system and of the command client.
class KeyboardHost {
public:
    virtual ~KeyboardHost() = default;
    virtual bool IsNumLockOn() = 0;
    virtual void ToggleNumLock() = 0;
    virtual std::uint32_t TickCount() = 0;
    virtual void SendKey(int code) = 0; // one "key" command to the active TV
    virtual void CloseMainWindow() = 0;
};

// The code a key sends, for keys with no rule of their own (not Escape).
std::optional<int> KeyCodeForKey(std::uint16_t virtualKey, bool numLockOn);

// Whether a key does something on the remote (Escape, or a key of the table in
// either NumLock state). Pressed with Alt, such a key is the remote's; any other
// keeps its system meaning (Alt+F4, Alt+Space).
bool KeyHasCommand(std::uint16_t virtualKey);

// One key press on the main window or its buttons (also reached through the hook).
void HandleKeyDown(std::uint16_t virtualKey, KeyboardHost& host, LinkState& link);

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
bool HandleAppMessage(std::uint32_t message, std::uint64_t wParam, bool settingsDialogOpen,
                      KeyboardHost& host, LinkState& link);

} // namespace brisvane
