/*
 * Builds the settings window, fills six edit fields from the host's profiles and writes them back
 * on Ok. Both directions go through the reference that EditedProfiles returns, so the host's own
 * profiles change in place. Cancel and Escape write nothing, which leaves those profiles as they
 * were. Storing them in the registry is not done here; the form only sets a modal result.
 */
#include "settings/SettingsForm.h"

#include "ui/Application.h"

namespace brisvane {
namespace {

// A free function, since its result goes to the ui::Form base constructor, before the members of
// TFormSettings exist.
ui::FormOptions DialogOptions(HWND owner)
{
    ui::FormOptions options;
    options.className = "TFormSettings";
    options.caption = "Settings";
    options.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN; // the close box only
    options.exStyle = WS_EX_TOOLWINDOW;
    options.owner = owner;
    options.left = 232;
    options.top = 230;
    // Wider than the fields need: the note on addresses stands beside them.
    options.clientWidth = 332;
    options.clientHeight = 221;
    options.colour = GetSysColor(COLOR_BTNFACE);
    return options;
}

struct LabelRow {
    const char* caption;
    ui::ControlPlace place;
};
// Each label's top lies 2 or 3 below that of its field (11 against 8, 34 against 32), so moving a
// row means changing this table and the constructor together.
constexpr LabelRow LabelRows[] = {
    {"TV1 Name", {8, 11, 51, 13}}, {"TV2 Name", {8, 34, 51, 13}},  {"TV1 IP", {8, 67, 33, 13}},
    {"TV2 IP", {8, 90, 33, 13}},   {"TV1 Pass", {8, 123, 46, 13}}, {"TV2 Pass", {8, 146, 46, 13}},
};

// Beside both address fields, right of them.
constexpr ui::ControlPlace AddressNotePlace{200, 62, 124, 49};

} // namespace

TFormSettings::TFormSettings(HWND owner, SettingsHost& host) : ui::Form(DialogOptions(owner)), host_(host)
{
    // Created in tab order: Ok, Cancel, then the fields top to bottom.
    btOk = &Make<ui::Button>("Ok", ui::ControlPlace{16, 184, 75, 25});
    btCancel = &Make<ui::Button>("Cancel", ui::ControlPlace{112, 184, 75, 25});
    edTV1NAME = &Make<ui::Edit>(ui::ControlPlace{72, 8, 121, 21}, false);
    edTV2NAME = &Make<ui::Edit>(ui::ControlPlace{72, 32, 121, 21}, false);
    edTV1IP = &Make<ui::Edit>(ui::ControlPlace{72, 64, 121, 21}, false);
    edTV2IP = &Make<ui::Edit>(ui::ControlPlace{72, 88, 121, 21}, false);
    edTV1PASS = &Make<ui::Edit>(ui::ControlPlace{72, 120, 121, 21}, true);
    edTV2PASS = &Make<ui::Edit>(ui::ControlPlace{72, 144, 121, 21}, true);
    for (const auto& row : LabelRows) Labels.push_back(&Make<ui::Label>(row.caption, row.place, false));
    lblAddressNote = &Make<ui::Label>(AddressNoteText, AddressNotePlace, false);

    btOk->OnClick = [this] { btOkClick(); };
    btCancel->OnClick = [this] { btCancelClick(); };
    OnKeyDown = [this](WORD& key) { FormKeyDown(key); }; // the fields' and buttons' keys come here too
    TakesSystemKey = [](WORD key) { return key == VK_ESCAPE; };

    // Must come after the Make calls: FormCreate leads to UpdateSettings, which dereferences the
    // edit pointers, null until then.
    ui::Application::Instance().Guard([this] { FormCreate(); });
}

void TFormSettings::FormCreate()
{
    UpdateSettings();
}

void TFormSettings::UpdateSettings()
{
    const TvProfiles& profiles = host_.EditedProfiles();
    edTV1IP->SetText(profiles[1].IpAddress);
    edTV2IP->SetText(profiles[2].IpAddress);
    edTV1PASS->SetText(profiles[1].PairingKey);
    edTV2PASS->SetText(profiles[2].PairingKey);
    edTV1NAME->SetText(profiles[1].Name);
    edTV2NAME->SetText(profiles[2].Name);
}

// Takes the text as typed, with no trimming or check of the address. Any exception ends as false,
// and btOkClick then sets no modal result.
bool TFormSettings::SetSettings()
{
    try {
        TvProfiles& profiles = host_.EditedProfiles();
        profiles[1].IpAddress = edTV1IP->Text();
        profiles[2].IpAddress = edTV2IP->Text();
        profiles[1].PairingKey = edTV1PASS->Text();
        profiles[2].PairingKey = edTV2PASS->Text();
        profiles[1].Name = edTV1NAME->Text();
        profiles[2].Name = edTV2NAME->Text();
        // Comes after the assignments because RemoteController reads the names for its buttons
        // from these same profiles.
        host_.ShowTvNames();
        return true;
    } catch (...) {
        return false;
    }
}

void TFormSettings::btOkClick()
{
    if (SetSettings()) SetModalResult(ui::ModalResultOk);
}

void TFormSettings::btCancelClick()
{
    SetModalResult(ui::ModalResultCancel);
}

void TFormSettings::FormKeyDown(WORD& key)
{
    // Escape shares Cancel's path, so both end with the same modal result.
    if (key == VK_ESCAPE) btCancelClick();
}

} // namespace brisvane
