/*
 * Holds the simulated set's state and changes it one request at a time. Apply is the way in: it
 * deals with pairing first, then turns away unpaired clients, then ignores requests while the set
 * is off, and only then acts. Key codes go through PressKey to PressKnownKey, which picks a small
 * handler by the key's action and by whether the input list is open. The handlers share the open
 * menu, the highlight and the half-typed channel entry, and most of them drop the entry so that it
 * cannot mix with later digits. Summary and StateFileText turn the same state into text.
 */
#include "tools/tvsim/TvState.h"

#include <algorithm>
#include <charconv>
#include <utility>

namespace tvsim {
namespace {

Answer Ok(std::string note = {})
{
    return Answer{200, std::move(note)};
}

std::string_view OnOff(bool on)
{
    return on ? "on" : "off";
}

std::string_view YesNo(bool yes)
{
    return yes ? "yes" : "no";
}

// Wide enough that adding any two 32-bit moves cannot overflow.
int ClampAdd(int position, std::int32_t delta, int size)
{
    const std::int64_t moved = std::int64_t{position} + delta;
    // On an axis of 1920 the result stays within 0..1919: 960 moved by 2000 gives 1919.
    return static_cast<int>(std::clamp<std::int64_t>(moved, 0, size - 1));
}

} // namespace

// These words appear in the log line, the state file and the notes of CloseMenus, so scripts may
// depend on them.
std::string_view MenuName(Menu menu)
{
    switch (menu) {
    case Menu::None:
        return "none";
    case Menu::Home:
        return "home";
    case Menu::Settings:
        return "settings";
    case Menu::Qmenu:
        return "qmenu";
    case Menu::Inputs:
        return "inputs";
    }
    return "none";
}

TvState::TvState(std::string pairingKey) : pairingKey_(std::move(pairingKey))
{
}

// Clients are compared as plain text, so the caller has to spell the same address the same way
// each time.
bool TvState::IsPaired(std::string_view client) const
{
    return paired_.find(client) != paired_.end();
}

Answer TvState::Apply(const ParsedRequest& request, std::string_view client)
{
    // Hello and showKey come before the pairing check, as an unpaired client needs them in order
    // to pair. Hello also comes before the power check, so a client can pair while the set is off.
    if (request.Kind == RequestKind::PairingHello) return Pair(request.PairingKey, client);
    if (request.Kind == RequestKind::ShowKey) {
        keyShown_ = powerOn_; // a set that is off shows nothing
        return Ok("pairing key shown on screen: " + pairingKey_);
    }

    // Checked before the power state, so an unpaired client gets 401 even from a set that is off.
    if (!IsPaired(client)) return Answer{401, std::string(client) + " has not paired"};

    // The power key has to pass while the set is off, or nothing could switch it on again.
    const bool powerKey = request.Kind == RequestKind::KeyInput && request.Code == 1;
    if (!powerOn_ && !powerKey) return Ok("ignored, the set is off");

    switch (request.Kind) {
    case RequestKind::KeyInput:
        return PressKey(request.Code);
    case RequestKind::CursorVisible:
        pointerVisible_ = request.On;
        return Ok();
    case RequestKind::DragMode:
        drag_ = request.On;
        return Ok();
    case RequestKind::TouchMove:
        return MovePointer(request.X, request.Y);
    case RequestKind::TouchClick:
        ++clicks_;
        marks_.push_back({pointerX_, pointerY_});
        // Drops the oldest mark while the counter keeps going: after 9 clicks, clicks_ is 9 and 8
        // marks remain.
        if (marks_.size() > MaxClickMarks) marks_.pop_front();
        return Ok();
    // Both kinds were answered above; they are listed so that the switch names each kind.
    case RequestKind::PairingHello:
    case RequestKind::ShowKey:
        break;
    }
    return Ok();
}

Answer TvState::Pair(const std::string& offeredKey, std::string_view client)
{
    if (offeredKey != pairingKey_) {
        // A wrong key also ends an earlier pairing of that client.
        if (const auto it = paired_.find(client); it != paired_.end()) paired_.erase(it);
        return Answer{401, "wrong pairing key"};
    }
    // Pairing a client that is already paired leaves the set unchanged and still answers 200.
    paired_.emplace(client);
    keyShown_ = false;
    return Ok(std::string(client) + " paired");
}

Answer TvState::PressKey(std::int32_t code)
{
    const KeyInfo* key = FindKey(code);
    if (key == nullptr) return Ok("no effect");
    return PressKnownKey(*key);
}

Answer TvState::PressKnownKey(const KeyInfo& key)
{
    // While the input list is open, the arrow and channel keys move its highlight instead of
    // acting as usual.
    const bool inInputList = menu_ == Menu::Inputs;
    switch (key.Action) {
    case KeyAction::Power:
        TogglePower();
        return Ok(powerOn_ ? "switched on" : "switched off");
    case KeyAction::Digit:
        // Digit codes start at 2 for "0", so code 7 types a 5.
        return TypeDigit(key.Code - 2);
    case KeyAction::Up:
        return inInputList ? MoveHighlight(-1) : Ok("no effect");
    case KeyAction::Down:
        return inInputList ? MoveHighlight(+1) : Ok("no effect");
    case KeyAction::Ok:
        return Confirm();
    case KeyAction::Back:
    case KeyAction::Exit:
        return CloseMenus(key.Name);
    case KeyAction::VolumeUp:
        return StepVolume(+1);
    case KeyAction::VolumeDown:
        return StepVolume(-1);
    case KeyAction::Mute:
        muted_ = !muted_;
        return Ok();
    case KeyAction::ChannelUp:
        if (inInputList) {
            highlight_ = Sources.size() - 1;
            return Ok("highlight on the last source");
        }
        return StepChannel(+1);
    case KeyAction::ChannelDown:
        if (inInputList) {
            highlight_ = 0;
            return Ok("highlight on the first source");
        }
        return StepChannel(-1);
    case KeyAction::Input:
        return InputKey();
    case KeyAction::OpenHome:
        return OpenOnly(Menu::Home);
    case KeyAction::OpenSettings:
        return OpenOnly(Menu::Settings);
    case KeyAction::OpenQmenu:
        return OpenOnly(Menu::Qmenu);
    case KeyAction::NoEffect:
        break;
    }
    return Ok("no effect");
}

// Switching off clears only what is on screen or half typed. Volume, mute, channel, source and
// pairings are still there when the set comes back on.
void TvState::TogglePower()
{
    powerOn_ = !powerOn_;
    if (!powerOn_) {
        menu_ = Menu::None;
        entry_.clear();
        keyShown_ = false;
    }
}

Answer TvState::TypeDigit(int digit)
{
    if (menu_ == Menu::Inputs) return Ok("no effect in the input list");
    entry_.push_back(static_cast<char>('0' + digit));
    // The third digit tunes at once and TuneEntry empties the entry, so between requests it holds
    // at most two digits.
    if (entry_.size() == ChannelDigits) return TuneEntry();
    return Ok("typing channel " + entry_);
}

// Expects one to three digits in the entry, which both callers ensure. The parse therefore cannot
// fail, and the largest value, 999, equals ChannelMax, so no upper check is needed.
Answer TvState::TuneEntry()
{
    int number = 0;
    std::from_chars(entry_.data(), entry_.data() + entry_.size(), number);
    // Cleared before the zero check, so "000" is dropped as well and the channel stays as it was.
    entry_.clear();
    if (number < 1) return Ok("there is no channel 0");
    channel_ = number;
    return Ok("tuned to channel " + std::to_string(number));
}

Answer TvState::StepChannel(int step)
{
    entry_.clear();
    // Works on 0..998 and adds ChannelMax because % keeps the sign of a negative number. From 1
    // down: (0 - 1 + 999) % 999 + 1 = 999; from 999 up: (998 + 1 + 999) % 999 + 1 = 1.
    channel_ = (channel_ - 1 + step + ChannelMax) % ChannelMax + 1;
    return Ok();
}

Answer TvState::StepVolume(int step)
{
    const int wanted = volume_ + step;
    volume_ = std::clamp(wanted, 0, VolumeMax);
    // The two differ only when the clamp took effect, as for 100 + 1, which is held at 100.
    if (volume_ != wanted) return Ok("volume already at " + std::to_string(volume_));
    return Ok();
}

Answer TvState::InputKey()
{
    entry_.clear();
    // The first press only opens the list, on the current source and in place of any other menu;
    // further presses move on.
    if (menu_ != Menu::Inputs) {
        menu_ = Menu::Inputs;
        highlight_ = input_;
        return Ok("input list opened");
    }
    return MoveHighlight(+1);
}

Answer TvState::MoveHighlight(int step)
{
    const auto count = static_cast<std::ptrdiff_t>(Sources.size());
    // Adding the count keeps the sum from going negative: from index 0 up, (0 - 1 + 4) % 4 = 3,
    // the last source. The signed type matters for the same step.
    const auto next = (static_cast<std::ptrdiff_t>(highlight_) + step + count) % count;
    highlight_ = static_cast<std::size_t>(next);
    return Ok("highlight on " + std::string(Sources[highlight_]));
}

// The list and a typed entry cannot both be waiting: InputKey clears the entry on opening and
// TypeDigit takes no digits while the list is open.
Answer TvState::Confirm()
{
    if (menu_ == Menu::Inputs) {
        input_ = highlight_;
        menu_ = Menu::None;
        return Ok("switched to " + std::string(Sources[input_]));
    }
    if (!entry_.empty()) return TuneEntry();
    return Ok("no effect");
}

Answer TvState::OpenOnly(Menu menu)
{
    entry_.clear();
    menu_ = menu;
    return Ok();
}

Answer TvState::CloseMenus(std::string_view key)
{
    entry_.clear();
    // Hides the pairing key even when no menu is open and the note says there was nothing to
    // close.
    keyShown_ = false;
    if (menu_ == Menu::None) return Ok("nothing to close");
    // The name has to be taken before menu_ is reset.
    const std::string closed(MenuName(menu_));
    menu_ = Menu::None;
    return Ok(std::string(key) + " closed " + closed);
}

Answer TvState::MovePointer(std::int32_t dx, std::int32_t dy)
{
    pointerX_ = ClampAdd(pointerX_, dx, ScreenWidth);
    pointerY_ = ClampAdd(pointerY_, dy, ScreenHeight);
    return Ok();
}

std::string TvState::Summary() const
{
    std::string text = "power=" + std::string(OnOff(powerOn_));
    text += " volume=" + std::to_string(volume_);
    text += " mute=" + std::string(OnOff(muted_));
    text += " channel=" + std::to_string(channel_);
    if (!entry_.empty()) text += " entry=" + entry_;
    text += " input=" + std::string(Input());
    text += " menu=" + std::string(MenuName(menu_));
    if (menu_ == Menu::Inputs) text += "[" + std::string(Highlight()) + "]";
    text += " pointer=" + std::to_string(pointerX_) + "," + std::to_string(pointerY_);
    text += " visible=" + std::string(YesNo(pointerVisible_));
    text += " drag=" + std::string(OnOff(drag_));
    text += " clicks=" + std::to_string(clicks_);
    return text;
}

// Unlike Summary, this writes all keys each time, with an empty value for no entry, no open input
// list or no paired client, so a reader finds the same lines in the same order.
std::string TvState::StateFileText() const
{
    std::string paired;
    // The set is sorted, so the comma-separated list does not depend on the order in which clients
    // paired.
    for (const std::string& client : paired_) paired += (paired.empty() ? "" : ",") + client;

    std::string text;
    const auto line = [&text](std::string_view key, std::string_view value) {
        text.append(key).append("=").append(value).append("\n");
    };
    line("power", OnOff(powerOn_));
    line("volume", std::to_string(volume_));
    line("mute", OnOff(muted_));
    line("channel", std::to_string(channel_));
    line("entry", entry_);
    line("input", Input());
    line("menu", MenuName(menu_));
    line("highlight", menu_ == Menu::Inputs ? Highlight() : std::string_view{});
    line("pointer_x", std::to_string(pointerX_));
    line("pointer_y", std::to_string(pointerY_));
    line("visible", YesNo(pointerVisible_));
    line("drag", OnOff(drag_));
    line("clicks", std::to_string(clicks_));
    line("paired", paired);
    line("key", pairingKey_);
    return text;
}

} // namespace tvsim
