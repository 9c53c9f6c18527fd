// The remote's face: every button with its place, caption, tab order and font.
#pragma once

#include <array>
#include <optional>

#include "keypad/Buttons.h"
#include "keypad/InputMacro.h"

namespace brisvane {

// FontFor turns these into fonts: Bold is size 11, Power is size 13 in red, and Regular is the
// default ButtonFont.
enum class CaptionFont { Regular, Bold, Power };

// One row of the table from which CreateControls makes a button.
struct ButtonLayout {
    // Selects the handler, and the slot in buttons_ where the button is kept.
    ButtonId Id;
    const char* Name; // the control's name, for tests and messages
    // The caption at creation. ShowTvNames replaces those of TV1 and TV2, and btClick hands the
    // controller whatever caption the button shows at that moment.
    const char* Caption;
    // Client coordinates at 96 DPI. Most rows share three columns at 6, 70 and 134, each 57 wide;
    // the last ends at 134 + 57 = 191, which leaves the same margin of 6 in the client width of
    // 197.
    int Left, Top, Width, Height;
    // Zero-based position in the focus order. The values must cover 0 to 52 once each, because
    // CreateControls uses them as array indexes; inserting a button means renumbering those after
    // it.
    int TabOrder;
    // For TV1 and TV2 this holds only until ShowActiveTv sets their fonts.
    CaptionFont Font;
};

// In the order of declaration; the window creates them in tab order.
inline constexpr std::array<ButtonLayout, ButtonCount> MainButtons{{
    {ButtonId::Pow, "btPow", "Pow", 6, 4, 57, 41, 0, CaptionFont::Power},
    {ButtonId::Hlp, "btHlp", "Help", 6, 51, 42, 25, 3, CaptionFont::Regular},
    {ButtonId::Ratio, "btRatio", "Ratio", 54, 51, 41, 25, 4, CaptionFont::Regular},
    {ButtonId::Input, "btInput", "Input", 101, 51, 41, 25, 5, CaptionFont::Regular},
    {ButtonId::TvRad, "btTvRad", "Tv/Rad", 148, 51, 43, 25, 6, CaptionFont::Regular},
    {ButtonId::B1, "bt1", "1", 6, 82, 57, 33, 7, CaptionFont::Regular},
    {ButtonId::B2, "bt2", "2", 70, 82, 57, 33, 8, CaptionFont::Regular},
    {ButtonId::B3, "bt3", "3", 134, 82, 57, 33, 9, CaptionFont::Regular},
    {ButtonId::B4, "bt4", "4", 6, 119, 57, 33, 10, CaptionFont::Regular},
    {ButtonId::B5, "bt5", "5", 70, 119, 57, 33, 11, CaptionFont::Regular},
    {ButtonId::B6, "bt6", "6", 134, 119, 57, 33, 12, CaptionFont::Regular},
    {ButtonId::B7, "bt7", "7", 6, 157, 57, 33, 13, CaptionFont::Regular},
    {ButtonId::B8, "bt8", "8", 70, 157, 57, 33, 14, CaptionFont::Regular},
    {ButtonId::B9, "bt9", "9", 134, 157, 57, 33, 15, CaptionFont::Regular},
    {ButtonId::B0, "bt0", "0", 70, 196, 57, 33, 17, CaptionFont::Regular},
    {ButtonId::List, "btList", "List", 6, 195, 57, 33, 16, CaptionFont::Regular},
    {ButtonId::Qview, "btQview", "Qview", 134, 196, 57, 33, 18, CaptionFont::Regular},
    {ButtonId::VolUp, "btVolUp", "Vol+", 6, 238, 57, 45, 19, CaptionFont::Bold},
    {ButtonId::VolDown, "btVolDown", "Vol-", 6, 288, 57, 45, 20, CaptionFont::Bold},
    {ButtonId::FAV, "btFAV", "FAV", 70, 238, 57, 26, 21, CaptionFont::Regular},
    {ButtonId::B3D, "bt3D", "3D", 70, 272, 57, 27, 22, CaptionFont::Regular},
    {ButtonId::Mute, "btMute", "Mute", 70, 306, 57, 27, 23, CaptionFont::Bold},
    {ButtonId::ChUp, "btChUp", "Ch+", 134, 238, 57, 45, 24, CaptionFont::Bold},
    {ButtonId::ChDown, "btChDown", "Ch-", 134, 288, 57, 45, 25, CaptionFont::Bold},
    {ButtonId::Settings, "btSettings", "Settings", 6, 343, 57, 30, 26, CaptionFont::Regular},
    {ButtonId::Home, "btHome", "Home", 70, 343, 57, 30, 27, CaptionFont::Regular},
    {ButtonId::Myapps, "btMyapps", "My apps", 134, 343, 57, 30, 28, CaptionFont::Regular},
    {ButtonId::Up, "btUp", "^", 70, 378, 57, 30, 31, CaptionFont::Regular},
    {ButtonId::Ok, "btOk", "Ok", 70, 412, 57, 36, 29, CaptionFont::Regular},
    {ButtonId::Down, "btDown", "\\/", 70, 452, 57, 30, 33, CaptionFont::Regular},
    {ButtonId::Left, "btLeft", "<", 6, 416, 57, 30, 30, CaptionFont::Regular},
    {ButtonId::Right, "btRight", ">", 134, 416, 57, 30, 32, CaptionFont::Regular},
    {ButtonId::Back, "btBack", "Back", 6, 488, 57, 28, 34, CaptionFont::Bold},
    {ButtonId::Guide, "btGuide", "Guide", 70, 488, 57, 28, 35, CaptionFont::Regular},
    {ButtonId::Exit, "btExit", "Exit", 134, 488, 57, 28, 36, CaptionFont::Bold},
    {ButtonId::Red, "btRed", "Red", 6, 522, 41, 24, 37, CaptionFont::Regular},
    {ButtonId::Green, "btGreen", "Green", 52, 522, 43, 24, 38, CaptionFont::Regular},
    {ButtonId::Yellow, "btYellow", "Yellow", 101, 522, 43, 24, 39, CaptionFont::Regular},
    {ButtonId::Blue, "btBlue", "Blue", 150, 522, 41, 24, 40, CaptionFont::Regular},
    {ButtonId::Text, "btText", "Text", 6, 550, 57, 23, 41, CaptionFont::Regular},
    {ButtonId::Topt, "btTopt", "Topt", 70, 550, 57, 23, 42, CaptionFont::Regular},
    {ButtonId::Qmenu, "btQmenu", "Qmenu", 134, 550, 57, 23, 43, CaptionFont::Regular},
    {ButtonId::Stop, "btStop", "[]", 6, 578, 57, 29, 44, CaptionFont::Bold},
    {ButtonId::Play, "btPlay", "|>", 70, 577, 57, 29, 45, CaptionFont::Bold},
    {ButtonId::Pause, "btPause", "| |", 134, 577, 57, 29, 46, CaptionFont::Bold},
    {ButtonId::Rewind, "btRewind", "<<", 6, 611, 57, 21, 47, CaptionFont::Regular},
    {ButtonId::Forward, "btForward", ">>", 70, 611, 57, 21, 48, CaptionFont::Regular},
    {ButtonId::Rec, "btRec", "Rec", 134, 611, 57, 21, 49, CaptionFont::Regular},
    {ButtonId::Info, "btInfo", "Info", 6, 637, 57, 21, 50, CaptionFont::Regular},
    {ButtonId::AD, "btAD", "AD", 70, 637, 57, 21, 51, CaptionFont::Regular},
    {ButtonId::App, "btApp", "App", 134, 637, 57, 21, 52, CaptionFont::Regular},
    {ButtonId::TV1, "btTV1", "TV1-47", 70, 4, 57, 41, 1, CaptionFont::Regular},
    {ButtonId::TV2, "btTV2", "TV2-27", 134, 4, 57, 41, 2, CaptionFont::Regular},
}};

// Has no id, tab order or font, unlike a button's row.
struct LabelLayout {
    const char* Caption;
    int Left, Top, Width, Height;
};
// Runs from -1 to 198, one pixel past the client area on both sides. It starts at 658, where the
// last button row ends (637 + 21), and ends at 671, just inside the height of 672.
inline constexpr LabelLayout MouseAreaLabelLayout{"Click for mouse control", -1, 658, 199, 13};

// The client size at 96 DPI, without the frame. Moving or adding a row of controls means adjusting
// it by hand, as nothing derives it from the table.
inline constexpr int MainClientWidth = 197;
// Decides the scale on most screens: 672 / 96 is 7 pixels for each unit of DPI. On a 144-DPI
// monitor with a work area 1040 high and a frame adding 39, 144 needs 1008 + 39 = 1047 and fails,
// while 143 needs 1001 + 39 = 1040 and is taken.
inline constexpr int MainClientHeight = 672;
// The designed outer top-left at 96 DPI, scaled with the layout: at 144 DPI the left edge is at
// 336. It is not used when the window is refitted where it stands.
inline constexpr int MainLeft = 224;
inline constexpr int MainTop = 87;
// Replaces MainTop, also scaled, when the small-monitor rule applies.
inline constexpr int SmallMonitorTop = 8;
// Compared with the monitor's full height in units of the layout's scale. With 1080 lines at 144
// DPI, 1080 * 96 = 103680 is within 800 * 144 = 115200, so the monitor is small; at 96 DPI the
// limit is 76800 and it is not.
inline constexpr int SmallMonitorMaxHeight = 800;

// The TV menu, top to bottom.
enum class MenuItem { TvInput, DlnaInput, Hdmi1Input, Hdmi2Input, Separator, GetTvPassword, Settings, FindTelevisions };

// CreateTvMenu chooses the handler by Item, so a caption can change without touching the code.
struct TvMenuEntry {
    MenuItem Item;
    const char* Caption;              // none for the separator
    std::optional<InputSource> Input; // the input an item switches to, if it does
};

// The order here is the order on screen. Separator appears twice, so Item is not a unique key.
inline constexpr std::array<TvMenuEntry, 9> TvMenuItems{{
    {MenuItem::TvInput, "TV input", InputSource::Tv},
    {MenuItem::DlnaInput, "DLNA input", InputSource::Dlna},
    {MenuItem::Hdmi1Input, "HDMI1 input", InputSource::Hdmi1},
    {MenuItem::Hdmi2Input, "HDMI2 input", InputSource::Hdmi2},
    {MenuItem::Separator, nullptr, std::nullopt},
    {MenuItem::GetTvPassword, "Get TV password", std::nullopt},
    {MenuItem::Settings, "Settings", std::nullopt},
    {MenuItem::Separator, nullptr, std::nullopt},
    {MenuItem::FindTelevisions, "Find televisions...", std::nullopt},
}};

// The input an item of the TV menu switches to; any item without one is the TV input.
constexpr InputSource InputOf(MenuItem item)
{
    for (const TvMenuEntry& entry : TvMenuItems) {
        // The second test keeps an item without an input, such as Settings, from dereferencing an
        // empty optional; the loop then runs out and the fallback applies.
        if (entry.Item == item && entry.Input) return *entry.Input;
    }
    return InputSource::Tv;
}

} // namespace brisvane
