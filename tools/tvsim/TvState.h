// The simulated television: pairing and the picture the viewer would see.
//
// The model, kept simple on purpose (tvsim --help prints the same):
// - Pairing is per client IP address. "hello" with the right key pairs the
//   sender (200); a wrong key answers 401 and forgets an earlier pairing of
//   that sender. "showKey" needs no pairing and shows the key on screen.
//   Key input, cursor, drag mode, touch move and touch click from a sender
//   that has not paired answer 401 and change nothing.
// - Power (1) toggles. While the set is off every other request is answered
//   200 and ignored; switching off closes menus and drops a channel entry.
// - Vol+ (24) / Vol- (25) step the volume by 1 within 0..100; Mute (26)
//   toggles mute and leaves the volume as it is.
// - Ch+ (27) / Ch- (28) step the channel within 1..999, wrapping round.
//   Digits (2..11 = "0".."9") type a channel number: the third digit or Ok
//   (20) tunes to it (0 is ignored); Ch+/Ch-, Back, Exit, Input and the menus
//   drop an unfinished entry.
// - Home (21), Settings (22) and Qmenu (405) open that menu in place of any
//   other; Back (23) and Exit (412) close whatever is open.
// - Input (47) opens the input list (TV, DLNA, HDMI1, HDMI2) with the current
//   source highlighted; while it is open, Input and Down (13) move the
//   highlight to the next source, Up (12) to the previous one (both wrap), Ch+
//   (27) jumps to the last source and Ch- (28) to the first, Ok (20) switches to
//   the highlighted source and closes the list. Digits do nothing there.
//   So Exit, Input, Ch+ and then Input n+1 times and Ok selects source n.
// - The pointer lives on a 1920x1080 screen, starts in its middle and moves by
//   each touch move, clamped to the screen. CursorVisible sets whether it is
//   shown, DragMode sets drag mode, every touch click is counted and leaves a
//   mark where the pointer was (the last MaxClickMarks are kept).
// - showKey shows the pairing key on screen until a client pairs, Back or
//   Exit is pressed, or the set is switched off.
// - Every other key code above 0 is accepted and has no visible effect.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "tools/tvsim/Keys.h"
#include "tools/tvsim/ParsedRequest.h"

namespace tvsim {

enum class Menu { None, Home, Settings, Qmenu, Inputs };

inline constexpr std::array<std::string_view, 4> Sources{"TV", "DLNA", "HDMI1", "HDMI2"};

inline constexpr int ScreenWidth = 1920;
inline constexpr int ScreenHeight = 1080;
inline constexpr int VolumeMax = 100;
inline constexpr int ChannelMax = 999;
inline constexpr std::size_t ChannelDigits = 3;
inline constexpr std::size_t MaxClickMarks = 8;

struct ScreenPoint {
    int X = 0;
    int Y = 0;
};

// The television's answer to one request.
struct Answer {
    int Status = 200;
    std::string Note; // what happened, for the log; may be empty
};

class TvState {
public:
    explicit TvState(std::string pairingKey);

    Answer Apply(const ParsedRequest& request, std::string_view client);

    // "power=on volume=10 ..." as printed after every request.
    std::string Summary() const;
    // The same state as "key=value" lines, for scripts and tests.
    std::string StateFileText() const;

    const std::string& PairingKey() const { return pairingKey_; }
    bool IsPaired(std::string_view client) const;
    bool PowerOn() const { return powerOn_; }
    int Volume() const { return volume_; }
    bool Muted() const { return muted_; }
    int Channel() const { return channel_; }
    const std::string& ChannelEntry() const { return entry_; }
    std::string_view Input() const { return Sources[input_]; }
    Menu OpenMenu() const { return menu_; }
    std::string_view Highlight() const { return Sources[highlight_]; }
    int PointerX() const { return pointerX_; }
    int PointerY() const { return pointerY_; }
    bool PointerVisible() const { return pointerVisible_; }
    bool DragOn() const { return drag_; }
    std::uint64_t Clicks() const { return clicks_; }
    // Where the last touch clicks landed, oldest first.
    const std::deque<ScreenPoint>& ClickMarks() const { return marks_; }
    bool KeyShown() const { return keyShown_; }

private:
    Answer Pair(const std::string& offeredKey, std::string_view client);
    Answer PressKey(std::int32_t code);
    Answer PressKnownKey(const KeyInfo& key);
    Answer TypeDigit(int digit);
    Answer TuneEntry();
    Answer StepChannel(int step);
    Answer StepVolume(int step);
    Answer InputKey();
    Answer Confirm();
    Answer MoveHighlight(int step);
    Answer OpenOnly(Menu menu);
    Answer CloseMenus(std::string_view key);
    Answer MovePointer(std::int32_t dx, std::int32_t dy);
    void TogglePower();

    std::string pairingKey_;
    std::set<std::string, std::less<>> paired_;
    bool powerOn_ = true;
    int volume_ = 10;
    bool muted_ = false;
    int channel_ = 1;
    std::string entry_; // digits typed so far
    std::size_t input_ = 0;
    Menu menu_ = Menu::None;
    std::size_t highlight_ = 0; // meaningful while the input list is open
    int pointerX_ = ScreenWidth / 2;
    int pointerY_ = ScreenHeight / 2;
    bool pointerVisible_ = false;
    bool drag_ = false;
    std::uint64_t clicks_ = 0;
    std::deque<ScreenPoint> marks_;
    bool keyShown_ = false;
};

std::string_view MenuName(Menu menu);

} // namespace tvsim
