// The remote's main window: the keypad, the TV buttons, the TV menu and the
// label that opens the touch pad. It lays them out and forwards their events to
// the controller, which holds the remote's state and rules.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>

#include "app/Layout.h"
#include "app/Placement.h"
#include "discovery/FindSession.h"
#include "finder/FindForm.h"
#include "mousearea/MouseAreaForm.h"
#include "remote/RemoteController.h"
#include "settings/SettingsForm.h"
#include "ui/Controls.h"
#include "ui/Form.h"

namespace brisvane {

// Makes the search of a "Find televisions" window: over the system's
// interfaces in the program, over chosen ones in a test.
using FindSessionMaker = std::function<std::unique_ptr<FindSession>()>;

// What the main window needs of the system.
struct BrisvaneServices {
    RemoteServices Remote;
    // Unset, "Find televisions..." opens nothing.
    FindSessionMaker FindSessions;
};

class TFormBrisvane : public ui::Form, private RemoteView {
public:
    explicit TFormBrisvane(const BrisvaneServices& services);
    ~TFormBrisvane() override;

    // Handlers, bound to the controls in the constructor; each forwards to the controller.
    void FormCreate();
    void FormClose() { controller_.Close(); }
    void FormDblClick() { lblMouseAreaClick(); }
    void btChooseTV(ButtonId sender) { controller_.ChooseTv(sender); }
    void btTVContextPopup(ButtonId sender, bool& handled);
    void btClick(ButtonId sender) { controller_.PressButton(sender, Button(sender).Caption()); }
    void btKeyDown(WORD& key) { controller_.PressKey(key); }
    bool AppMessage(MSG& msg);
    void pmInputClick(MenuItem sender) { controller_.SwitchInput(InputOf(sender)); }
    void GetTVpassClick() { controller_.RequestPairingKey(); }
    void OpenSettings() { controller_.OpenSettings(); }
    void OpenFind() { controller_.OpenFind(); }
    void lblMouseAreaClick() { controller_.OpenPad(); }

    [[nodiscard]] RemoteController& Controller() { return controller_; }
    [[nodiscard]] ui::Button& Button(ButtonId id) { return *buttons_[static_cast<std::size_t>(id)]; }
    [[nodiscard]] ui::Label& MouseAreaLabel() { return *lblMouseArea_; }
    [[nodiscard]] ui::PopupMenu& TvMenu() { return pmTV_; }

private:
    // RemoteView
    void ShowColour(LinkColour colour) override;
    void ShowTvNames(const std::string& tv1, const std::string& tv2) override;
    void ShowActiveTv(int tv) override;
    void ProcessPendingMessages() override;
    void CloseRemote() override { Close(); }
    std::unique_ptr<RemotePad> MakePad(PadHost& host) override;
    std::unique_ptr<RemoteDialog> MakeSettings(SettingsHost& host) override;
    std::unique_ptr<RemoteFind> MakeFind(FindHost& host) override;

    void CreateControls();
    void CreateTvMenu();
    // Lays the window out at the largest scale at which it fits its monitor's
    // work area (see PlaceMainWindow): at the designed place, or where it
    // stands when `standsAt` is given; the open pad follows.
    void FitToMonitor(std::optional<PixelPoint> standsAt, bool smallMonitorRule);
    // At a new DPI of the window and at a change of its monitor's work area.
    void FitWhereItStands();
    void WMSettingChange(const ui::FormMessage& message);

    friend class PadOverForm; // registers the open pad, which follows the window

    std::array<ui::Button*, ButtonCount> buttons_{}; // made and owned by the form
    ui::Label* lblMouseArea_ = nullptr;
    ui::PopupMenu pmTV_;
    TFormMouseArea* openPad_ = nullptr;
    FindSessionMaker findSessions_;
    RemoteController controller_;
};

} // namespace brisvane
