// The remote's behaviour, apart from any window: the link and the two profiles,
// the active TV, the Escape rule, the middle-button gesture, and which of the
// pad, the settings dialog and the "Find televisions" window is open. It runs on an injected clock and speaks
// to its window through RemoteView; the keyboard, the input macro, the pad and
// the dialog talk to it.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/Clock.h"
#include "finder/FindFlow.h"
#include "finder/FindHost.h"
#include "keypad/Buttons.h"
#include "keypad/DoubleClick.h"
#include "keypad/InputMacro.h"
#include "keypad/Keyboard.h"
#include "keypad/SystemKeys.h"
#include "mousearea/PadHost.h"
#include "net/Sockets.h"
#include "remote/RemoteView.h"
#include "settings/DataProtection.h"
#include "settings/RegistryAccess.h"
#include "settings/SettingsHost.h"
#include "settings/TvProfile.h"
#include "udap/TvCommand.h"
#include "udap/TvLink.h"

namespace brisvane {

// What the remote needs of the system.
struct RemoteServices {
    RegistryAccess& Registry;
    DataProtection& Protection;
    Network& TvNetwork;
    SystemKeys& Keys;
    Clock& SystemClock;
};

// One queued message as the application-wide hook sees it, in plain values.
struct QueuedMessage {
    std::uint32_t Message = 0;
    std::uint64_t WParam = 0; // zero-extended from WPARAM, the same in both builds
    std::uintptr_t Window = 0;
    std::uint32_t TimeMs = 0; // the message time: a 32-bit tick count
    std::int32_t X = 0;       // the pointer in screen pixels
    std::int32_t Y = 0;
};

class RemoteController final : private KeyboardHost, private PadHost, private SettingsHost, private FindHost {
public:
    RemoteController(RemoteView& view, const RemoteServices& services, LinkLimits limits = {});

    // Start-up: the profiles from the registry, their names, then TV 1 is chosen.
    // A registry error leaves the rest undone and goes to the caller.
    void Start();
    // However the remote closes, NumLock is left on.
    void Close();

    // The TV of a TV button becomes the active one; with any button, the
    // remote pairs afresh with the active TV.
    void ChooseTv(ButtonId button);
    // A keypad button, with the caption it shows.
    void PressButton(ButtonId button, std::string_view caption);
    void PressKey(std::uint16_t virtualKey);
    // The application-wide hook: may turn a quick second middle press into the
    // double-click message; true when the message is handled and dropped.
    bool FilterMessage(QueuedMessage& msg, const DoubleClickLimits& limits);
    // Plays the input macro that switches the active TV to `source`.
    void SwitchInput(InputSource source);
    // Asks the active TV to show its pairing key.
    void RequestPairingKey();
    void OpenSettings();
    // "Find televisions...": at most one such window, and none while the pad or
    // the settings dialog is open. Ok takes the chosen set as TV 1 or TV 2 and
    // chooses that TV; a registry error of its save goes to the caller after that.
    void OpenFind();
    // The touch pad over the remote, at most one.
    void OpenPad();

    void LoadSettings();
    void SaveSettings();
    // The remote's one road to the television: the command goes to the active
    // TV; the window turns silver when it succeeded, and a failure takes the
    // failure path (red, pending messages once, 100 ms rest). Never throws.
    void PostCmdToTv(const TvCommand& command) noexcept;

    [[nodiscard]] int ActiveTv() const { return activeTv_; }
    [[nodiscard]] bool Paired() const { return link_.Paired(); }
    [[nodiscard]] LinkColour Colour() const { return colour_; }
    [[nodiscard]] std::uint32_t LastMenuKeyTick() const { return escape_.LastMenuKeyTick(); }
    [[nodiscard]] const TvProfiles& Profiles() const { return profiles_; }
    [[nodiscard]] TvLink& Link() { return link_; }
    [[nodiscard]] bool IsPadOpen() const { return openPad_ != nullptr; }
    [[nodiscard]] bool IsSettingsOpen() const { return openDialog_ != nullptr; }
    [[nodiscard]] bool IsFindOpen() const { return openFind_ != nullptr; }

private:
    // KeyboardHost
    bool IsNumLockOn() override;
    void ToggleNumLock() override;
    void SendKey(int code) override;
    void CloseMainWindow() override;
    // PadHost
    [[nodiscard]] bool PadPaired() const override;
    void PostPadCommand(const TvCommand& command) override;
    // SettingsHost
    TvProfiles& EditedProfiles() override;
    void ShowTvNames() override;
    // FindHost
    [[nodiscard]] const TvProfiles& CurrentProfiles() const override { return profiles_; }
    bool ShowKeyAt(const std::string& address) override;

    void TakeFoundTv(const FoundChoice& choice);
    void ShowColour(LinkColour colour);
    void TakeFailurePath() noexcept;
    void MarkDoubleClick(QueuedMessage& msg, const DoubleClickLimits& limits);

    RemoteView& view_;
    RemoteServices services_;
    TvLink link_;     // the one road to the television
    TvLink findLink_; // a found set's show-key request: never the active TV's link
    TvProfiles profiles_;
    int activeTv_ = 0; // 1 or 2; 0 until the first choice of TV
    LinkColour colour_ = LinkColour::Silver;
    EscapeRule escape_;
    DoubleClickRule doubleClicks_;
    RemotePad* openPad_ = nullptr;
    RemoteDialog* openDialog_ = nullptr;
    RemoteFind* openFind_ = nullptr;
};

} // namespace brisvane
