// The settings dialog: names, addresses and (masked) pairing keys of both TVs.
#pragma once

#include "settings/SettingsHost.h"
#include "settings/TvProfile.h"
#include "ui/Controls.h"
#include "ui/Form.h"

#include <memory>
#include <vector>

namespace brisvane {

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

private:
    SettingsHost& host_;
};

} // namespace brisvane
