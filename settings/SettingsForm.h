// The settings dialog: names, addresses and (masked) pairing keys of both TVs.
#pragma once

#include <memory>
#include <vector>

#include "settings/SettingsHost.h"
#include "settings/TvProfile.h"
#include "ui/Controls.h"
#include "ui/Form.h"

namespace brisvane {

// Beside the address fields. An address that is a name is looked up on the
// network before each request, and whoever answers that name there gets the
// pairing key; a numeric address goes to that address alone.
inline constexpr const char* AddressNoteText = "A numeric address, such as 192.168.0.40, is the safe choice.";

class TFormSettings : public ui::Form {
public:
    // The dialog stays above `owner`.
    TFormSettings(HWND owner, SettingsHost& host);

    void FormCreate();
    void UpdateSettings();
    bool SetSettings();
    void btOkClick();
    void btCancelClick();
    void FormKeyDown(WORD& key);

    // Made and owned by the form.
    ui::Button *btOk = nullptr, *btCancel = nullptr;
    ui::Edit *edTV1NAME = nullptr, *edTV2NAME = nullptr, *edTV1IP = nullptr, *edTV2IP = nullptr, *edTV1PASS = nullptr,
             *edTV2PASS = nullptr;
    std::vector<ui::Label*> Labels;
    ui::Label* lblAddressNote = nullptr;

private:
    SettingsHost& host_;
};

} // namespace brisvane
