// The remote's main window: the keypad, the TV buttons, the TV menu and the
// label that opens the touch pad.
#pragma once

#include "app/Layout.h"
#include "keypad/DoubleClick.h"
#include "keypad/InputMacro.h"
#include "keypad/Keyboard.h"
#include "mousearea/MouseAreaForm.h"
#include "settings/SettingsForm.h"
#include "settings/SettingsStore.h"
#include "udap/TvLink.h"
#include "ui/Controls.h"
#include "ui/Form.h"

#include <array>
#include <cstdint>
#include <memory>

namespace brisvane {

// The system-wide NumLock toggle; tests replace it.
class SystemKeys {
public:
    virtual ~SystemKeys() = default;
    virtual bool IsNumLockOn() = 0;
    virtual void ToggleNumLock() = 0;
};

// What the main window needs of the system.
struct BrisvaneServices {
    RegistryAccess& Registry;
    DataProtection& Protection;
    Connector& TvConnector;
    SystemKeys& Keys;
};

// The one place that wires the windows together: the pad and the settings
// dialog reach the remote only through the host interfaces it implements.
class TFormBrisvane : public ui::Form,
                      private LinkHost,
                      private KeyboardHost,
                      private MacroHost,
                      private PadHost,
                      private SettingsHost {
public:
    explicit TFormBrisvane(const BrisvaneServices& services);
    ~TFormBrisvane() override;

    // Handlers, bound to the controls in the constructor.
    void FormCreate();
    void FormClose();
    void FormDblClick();
    void btChooseTV(ButtonId sender);
    void btTVContextPopup(ButtonId sender, bool& handled);
    void btClick(ButtonId sender);
    void btKeyDown(WORD& key);
    bool AppMessage(MSG& msg);
    void pmInputClick(MenuItem sender);
    void GetTVpassClick();
    void OpenSettings();
    void lblMouseAreaClick();

    void LoadSettings();
    void SaveSettings();
    void PostCmdToTv(int tv, std::int32_t code, CommandKind kind, std::int32_t x, std::int32_t y) noexcept;

    [[nodiscard]] ui::Button& Button(ButtonId id) { return *buttons_[static_cast<std::size_t>(id)]; }
    [[nodiscard]] ui::Label& MouseAreaLabel() { return *lblMouseArea_; }
    [[nodiscard]] ui::PopupMenu& TvMenu() { return pmTV_; }
    // The settings dialog and the touch pad while they are open, empty otherwise.
    [[nodiscard]] TFormSettings* FormSettings() const { return formSettings_; }
    [[nodiscard]] TFormMouseArea* FormMouseArea() const { return formMouseArea_; }

    LinkState Link;
    TvProfiles Profiles;

private:
    // LinkHost
    void SetWindowColour(LinkColour colour) override;
    void ProcessPendingMessages() override;
    std::uint32_t TickCount() override;
    void Sleep(std::uint32_t ms) override;
    // KeyboardHost
    bool IsNumLockOn() override;
    void ToggleNumLock() override;
    void SendKey(int code) override;
    void CloseMainWindow() override;
    // PadHost
    [[nodiscard]] const LinkState& PadLink() const override;
    void PostPadCommand(std::int32_t code, CommandKind kind, std::int32_t x, std::int32_t y) override;
    // SettingsHost
    TvProfiles& EditedProfiles() override;
    void ShowTvNames() override;

    void CreateControls();
    void CreateTvMenu();
    void KeepOffSmallMonitors();
    void MarkDoubleClick(MSG& msg);

    BrisvaneServices services_;
    std::array<ui::Button*, ButtonCount> buttons_{}; // made and owned by the form
    ui::Label* lblMouseArea_ = nullptr;
    ui::PopupMenu pmTV_;
    TvLink link_; // our HTTP client: the one road to the television
    DoubleClickRule doubleClicks_;
    TFormSettings* formSettings_ = nullptr;
    TFormMouseArea* formMouseArea_ = nullptr;
};

} // namespace brisvane
