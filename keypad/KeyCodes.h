// What each keypad button sends: the television key codes of the remote.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "keypad/Buttons.h"

namespace brisvane {

struct ButtonKeyCode {
    ButtonId Button;
    int Code;
    // A key that leaves the TV's menus alone (navigation, Ok, Back, volume, mute,
    // channel, play/pause/stop, 3D, quick view, exit): sending it clears the menu
    // tick of the Escape rule instead of setting it.
    bool ClearsMenuTick = false;
};

// The table's third column: the key clears the menu tick.
inline constexpr bool Neutral = true;

// Every key code the program sends stands in this table, ordered by code.
// Buttons that are missing (Help, Tv/Rad, App and the two TV buttons) send nothing.
// clang-format off: a table laid out by hand
inline constexpr std::array<ButtonKeyCode, 48> ButtonKeyCodes{{
    {ButtonId::Pow, 1},
    {ButtonId::B0, 2},
    {ButtonId::B1, 3},
    {ButtonId::B2, 4},
    {ButtonId::B3, 5},
    {ButtonId::B4, 6},
    {ButtonId::B5, 7},
    {ButtonId::B6, 8},
    {ButtonId::B7, 9},
    {ButtonId::B8, 10},
    {ButtonId::B9, 11},
    {ButtonId::Up, 12, Neutral},
    {ButtonId::Down, 13, Neutral},
    {ButtonId::Left, 14, Neutral},
    {ButtonId::Right, 15, Neutral},
    {ButtonId::Ok, 20, Neutral},
    {ButtonId::Home, 21},
    {ButtonId::Settings, 22},
    {ButtonId::Back, 23, Neutral},
    {ButtonId::VolUp, 24, Neutral},
    {ButtonId::VolDown, 25, Neutral},
    {ButtonId::Mute, 26, Neutral},
    {ButtonId::ChUp, 27, Neutral},
    {ButtonId::ChDown, 28, Neutral},
    {ButtonId::Blue, 29},
    {ButtonId::Green, 30},
    {ButtonId::Red, 31},
    {ButtonId::Yellow, 32},
    {ButtonId::Play, 33, Neutral},
    {ButtonId::Pause, 34, Neutral},
    {ButtonId::Stop, 35, Neutral},
    {ButtonId::Forward, 36},
    {ButtonId::Rewind, 37},
    {ButtonId::Rec, 40},
    {ButtonId::Guide, 44},
    {ButtonId::Info, 45},
    {ButtonId::Ratio, 46},
    {ButtonId::Input, 47},
    {ButtonId::List, 50},
    {ButtonId::Text, 51},
    {ButtonId::B3D, 400, Neutral},
    {ButtonId::Qview, 403, Neutral},
    {ButtonId::FAV, 404},
    {ButtonId::Qmenu, 405},
    {ButtonId::Topt, 406},
    {ButtonId::AD, 407},
    {ButtonId::Exit, 412, Neutral},
    {ButtonId::Myapps, 417},
}};
// clang-format on

// The code of a keypad button, looked up in the table; 0 for a button without
// one. Code that sends a fixed key names the button: CodeOf(ButtonId::Back).
constexpr int CodeOf(ButtonId button)
{
    for (const ButtonKeyCode& entry : ButtonKeyCodes) {
        if (entry.Button == button) return entry.Code;
    }
    return 0;
}

// True when sending `code` clears the menu tick (see ButtonKeyCode).
constexpr bool ClearsMenuTick(std::int32_t code)
{
    for (const ButtonKeyCode& entry : ButtonKeyCodes) {
        if (entry.Code == code) return entry.ClearsMenuTick;
    }
    return false;
}

// The power button waits this long before it closes the window and sends its code.
inline constexpr std::uint32_t PowerCloseDelayMs = 800;

// The code a click on a keypad button sends, if any. A one-character caption
// "0".."9" gives digit + 2 whatever the button is; otherwise the button's identity
// decides. The TV buttons are not keypad buttons and give none, whatever their
// caption (a TV may be named "1").
std::optional<int> KeyCodeForClick(ButtonId button, std::string_view caption);

// True for a code of the table above: the whole vocabulary of the program.
bool IsKnownKeyCode(int code);

// The power button also closes the program (wait, close, then send its code).
constexpr bool IsPowerButton(ButtonId button)
{
    return button == ButtonId::Pow;
}

} // namespace brisvane
