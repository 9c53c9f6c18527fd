// The settings dialog: names, addresses and (masked) pairing keys of both TVs.
#pragma once

#include "ui/Controls.h"
#include "ui/Form.h"

#include <memory>
#include <vector>

namespace brisvane {

class TFormSettings : public ui::Form {
public:
    TFormSettings();
    ~TFormSettings() override;

    void FormCreate();
    void UpdateSettings();
    bool SetSettings();
    void btOkClick();
    void btCancelClick();
    void FormKeyDown(WORD& key);

    std::unique_ptr<ui::Button> btOk, btCancel;
    std::unique_ptr<ui::Edit> edTV1NAME, edTV2NAME, edTV1IP, edTV2IP, edTV1PASS, edTV2PASS;
    std::vector<std::unique_ptr<ui::Label>> Labels;
};

// The dialog while it exists, empty otherwise; the keyboard hook looks at it.
extern TFormSettings* FormSettings;

} // namespace brisvane
