// The 53 buttons of the remote, in the main window's order of declaration.
#pragma once

#include <cstddef>

namespace brisvane {

// clang-format off: a table laid out by hand
enum class ButtonId : int {
    Pow,
    Hlp,
    Ratio,
    Input,
    TvRad,
    B1,
    B2,
    B3,
    B4,
    B5,
    B6,
    B7,
    B8,
    B9,
    B0,
    List,
    Qview,
    VolUp,
    VolDown,
    FAV,
    B3D,
    Mute,
    ChUp,
    ChDown,
    Settings,
    Home,
    Myapps,
    Up,
    Ok,
    Down,
    Left,
    Right,
    Back,
    Guide,
    Exit,
    Red,
    Green,
    Yellow,
    Blue,
    Text,
    Topt,
    Qmenu,
    Stop,
    Play,
    Pause,
    Rewind,
    Forward,
    Rec,
    Info,
    AD,
    App,
    TV1,
    TV2,
};
// clang-format on

inline constexpr std::size_t ButtonCount = 53;
inline constexpr std::size_t KeypadButtonCount = 51; // every button but the two TV buttons

constexpr bool IsTvButton(ButtonId id)
{
    return id == ButtonId::TV1 || id == ButtonId::TV2;
}

} // namespace brisvane
