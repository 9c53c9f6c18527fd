// The "Find televisions" window: the sets a search finds, a status line, and
// the buttons that take one of them as TV 1 or TV 2 with the key it shows. The
// rules are FindFlow's; the window shows them and forwards its buttons.
#pragma once

#include <optional>

#include "discovery/FindSession.h"
#include "finder/FindFlow.h"
#include "finder/FindHost.h"
#include "ui/Controls.h"
#include "ui/Form.h"
#include "ui/Timer.h"

namespace brisvane {

class TFormFind : public ui::Form {
public:
    // The window stays above `owner`; `session` outlives it.
    TFormFind(HWND owner, FindSession& session, FindHost& host);

    // Searches at once, runs modally and returns the choice when Ok closed it.
    std::optional<FoundChoice> ShowModalChoice();

    void FormShow();
    void btSearchAgainClick();
    void btUseAsTvClick(int tv);
    void btOkClick();
    void btCancelClick();
    void edKeyChange();
    void FormKeyDown(WORD& key);
    void tmPollTimer();

    // Made and owned by the form.
    ui::ListBox* lbSets = nullptr;
    ui::Label* lblStatus = nullptr;
    ui::Button *btSearchAgain = nullptr, *btUseAsTV1 = nullptr, *btUseAsTV2 = nullptr, *btOk = nullptr,
               *btCancel = nullptr;
    ui::Label* lblKey = nullptr;
    ui::Edit* edKey = nullptr;
    ui::Timer* tmPoll = nullptr;

private:
    void ShowFlow(); // the list, the status and Ok as the flow has them now
    void ShowOk();   // Ok enabled when the flow takes the choice with the key as typed

    FindFlow flow_;
};

} // namespace brisvane
