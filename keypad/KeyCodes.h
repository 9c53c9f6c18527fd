// What each keypad button sends: the television key codes of the remote.
#pragma once

#include "keypad/Buttons.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace brisvane {

struct ButtonKeyCode {
    ButtonId Button;
    int Code;
};

// Every key code the program sends stands in this table, ordered by code.
// Buttons that are missing (Help, Tv/Rad, App and the two TV buttons) send nothing.
inline constexpr std::array<ButtonKeyCode, 48> ButtonKeyCodes{{
    {ButtonId::Pow, 1},
    {ButtonId::B0, 2}, {ButtonId::B1, 3}, {ButtonId::B2, 4}, {ButtonId::B3, 5}, {ButtonId::B4, 6},
    {ButtonId::B5, 7}, {ButtonId::B6, 8}, {ButtonId::B7, 9}, {ButtonId::B8, 10}, {ButtonId::B9, 11},
    {ButtonId::Up, 12}, {ButtonId::Down, 13}, {ButtonId::Left, 14}, {ButtonId::Right, 15},
    {ButtonId::Ok, 20}, {ButtonId::Home, 21}, {ButtonId::Settings, 22}, {ButtonId::Back, 23},
    {ButtonId::VolUp, 24}, {ButtonId::VolDown, 25}, {ButtonId::Mute, 26},
    {ButtonId::ChUp, 27}, {ButtonId::ChDown, 28},
    {ButtonId::Blue, 29}, {ButtonId::Green, 30}, {ButtonId::Red, 31}, {ButtonId::Yellow, 32},
    {ButtonId::Play, 33}, {ButtonId::Pause, 34}, {ButtonId::Stop, 35},
    {ButtonId::Forward, 36}, {ButtonId::Rewind, 37}, {ButtonId::Rec, 40},
    {ButtonId::Guide, 44}, {ButtonId::Info, 45}, {ButtonId::Ratio, 46}, {ButtonId::Input, 47},
    {ButtonId::List, 50}, {ButtonId::Text, 51},
    {ButtonId::B3D, 400}, {ButtonId::Qview, 403}, {ButtonId::FAV, 404}, {ButtonId::Qmenu, 405},
    {ButtonId::Topt, 406}, {ButtonId::AD, 407}, {ButtonId::Exit, 412}, {ButtonId::Myapps, 417},
}};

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
constexpr bool IsPowerButton(ButtonId button) { return button == ButtonId::Pow; }

} // namespace brisvane
