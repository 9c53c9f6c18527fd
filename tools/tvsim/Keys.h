// The remote's key codes as the simulated television knows them, with the
// name printed in the log and what each key does.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace tvsim {

// What a key does; the table below ties each key code of the remote to one.
// clang-format off: a table laid out by hand
enum class KeyAction {
    Power,
    Digit,
    Up,
    Down,
    Ok,
    Back,
    Exit,
    VolumeUp,
    VolumeDown,
    Mute,
    ChannelUp,
    ChannelDown,
    Input,
    OpenHome,
    OpenSettings,
    OpenQmenu,
    NoEffect,
};
// clang-format on

struct KeyInfo {
    std::int32_t Code;
    std::string_view Name;
    KeyAction Action;
};

inline constexpr std::array Keys{
    KeyInfo{1, "Power", KeyAction::Power},      KeyInfo{2, "0", KeyAction::Digit},
    KeyInfo{3, "1", KeyAction::Digit},          KeyInfo{4, "2", KeyAction::Digit},
    KeyInfo{5, "3", KeyAction::Digit},          KeyInfo{6, "4", KeyAction::Digit},
    KeyInfo{7, "5", KeyAction::Digit},          KeyInfo{8, "6", KeyAction::Digit},
    KeyInfo{9, "7", KeyAction::Digit},          KeyInfo{10, "8", KeyAction::Digit},
    KeyInfo{11, "9", KeyAction::Digit},         KeyInfo{12, "Up", KeyAction::Up},
    KeyInfo{13, "Down", KeyAction::Down},       KeyInfo{14, "Left", KeyAction::NoEffect},
    KeyInfo{15, "Right", KeyAction::NoEffect},  KeyInfo{20, "Ok", KeyAction::Ok},
    KeyInfo{21, "Home", KeyAction::OpenHome},   KeyInfo{22, "Settings", KeyAction::OpenSettings},
    KeyInfo{23, "Back", KeyAction::Back},       KeyInfo{24, "Vol+", KeyAction::VolumeUp},
    KeyInfo{25, "Vol-", KeyAction::VolumeDown}, KeyInfo{26, "Mute", KeyAction::Mute},
    KeyInfo{27, "Ch+", KeyAction::ChannelUp},   KeyInfo{28, "Ch-", KeyAction::ChannelDown},
    KeyInfo{29, "Blue", KeyAction::NoEffect},   KeyInfo{30, "Green", KeyAction::NoEffect},
    KeyInfo{31, "Red", KeyAction::NoEffect},    KeyInfo{32, "Yellow", KeyAction::NoEffect},
    KeyInfo{33, "Play", KeyAction::NoEffect},   KeyInfo{34, "Pause", KeyAction::NoEffect},
    KeyInfo{35, "Stop", KeyAction::NoEffect},   KeyInfo{36, "Forward", KeyAction::NoEffect},
    KeyInfo{37, "Rewind", KeyAction::NoEffect}, KeyInfo{40, "Rec", KeyAction::NoEffect},
    KeyInfo{44, "Guide", KeyAction::NoEffect},  KeyInfo{45, "Info", KeyAction::NoEffect},
    KeyInfo{46, "Ratio", KeyAction::NoEffect},  KeyInfo{47, "Input", KeyAction::Input},
    KeyInfo{50, "List", KeyAction::NoEffect},   KeyInfo{51, "Text", KeyAction::NoEffect},
    KeyInfo{400, "3D", KeyAction::NoEffect},    KeyInfo{403, "Qview", KeyAction::NoEffect},
    KeyInfo{404, "FAV", KeyAction::NoEffect},   KeyInfo{405, "Qmenu", KeyAction::OpenQmenu},
    KeyInfo{406, "Topt", KeyAction::NoEffect},  KeyInfo{407, "AD", KeyAction::NoEffect},
    KeyInfo{412, "Exit", KeyAction::Exit},      KeyInfo{417, "My apps", KeyAction::NoEffect},
};

// Null when the code is not a key of the remote.
const KeyInfo* FindKey(std::int32_t code);

} // namespace tvsim
