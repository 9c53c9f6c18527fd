#include "finder/FindForm.h"

#include <chrono>

#include "ui/Application.h"

namespace brisvane {
namespace {

ui::FormOptions FindOptions(HWND owner)
{
    ui::FormOptions options;
    options.className = "TFormFind";
    options.caption = "Find televisions";
    options.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN; // the close box only
    options.exStyle = WS_EX_TOOLWINDOW;
    options.owner = owner;
    options.left = 232;
    options.top = 200;
    options.clientWidth = 320;
    options.clientHeight = 262;
    options.colour = GetSysColor(COLOR_BTNFACE);
    return options;
}

} // namespace

TFormFind::TFormFind(HWND owner, FindSession& session, FindHost& host)
    : ui::Form(FindOptions(owner)), flow_(session, host)
{
    // Created in tab order: the list first, so that the arrows pick a set at once.
    lbSets = &Make<ui::ListBox>(ui::ControlPlace{8, 8, 304, 108});
    btSearchAgain = &Make<ui::Button>("Search again", ui::ControlPlace{8, 170, 96, 25});
    btUseAsTV1 = &Make<ui::Button>("Use as TV 1", ui::ControlPlace{112, 170, 96, 25});
    btUseAsTV2 = &Make<ui::Button>("Use as TV 2", ui::ControlPlace{216, 170, 96, 25});
    edKey = &Make<ui::Edit>(ui::ControlPlace{120, 202, 192, 21}, true);
    btOk = &Make<ui::Button>("Ok", ui::ControlPlace{156, 232, 75, 25});
    btCancel = &Make<ui::Button>("Cancel", ui::ControlPlace{237, 232, 75, 25});
    lblStatus = &Make<ui::Label>("", ui::ControlPlace{8, 120, 304, 44}, false);
    lblKey = &Make<ui::Label>("Key shown on the set", ui::ControlPlace{8, 206, 108, 13}, false);
    tmPoll = &Make<ui::Timer>(FindSession::PollMs, false, [this] { tmPollTimer(); });

    btSearchAgain->OnClick = [this] { btSearchAgainClick(); };
    btUseAsTV1->OnClick = [this] { btUseAsTvClick(1); };
    btUseAsTV2->OnClick = [this] { btUseAsTvClick(2); };
    btOk->OnClick = [this] { btOkClick(); };
    btCancel->OnClick = [this] { btCancelClick(); };
    edKey->OnChange = [this] { edKeyChange(); };
    OnShow = [this] { FormShow(); };
    OnKeyDown = [this](WORD& key) { FormKeyDown(key); }; // the controls' keys come here too
    TakesSystemKey = [](WORD key) { return key == VK_ESCAPE; };
    EnableWindow(btOk->Handle(), FALSE); // until a set is chosen and its key typed
}

std::optional<FoundChoice> TFormFind::ShowModalChoice()
{
    if (ShowModal() != ui::ModalResultOk) return std::nullopt;
    return flow_.Confirm(edKey->Text());
}

void TFormFind::FormShow()
{
    flow_.Search();
    ShowFlow();
    tmPoll->SetEnabled(flow_.Busy());
}

void TFormFind::btSearchAgainClick()
{
    flow_.Search();
    ShowFlow();
    tmPoll->SetEnabled(flow_.Busy());
}

// The key request waits for its answer as every request of the remote does.
void TFormFind::btUseAsTvClick(int tv)
{
    flow_.UseAsTv(tv, lbSets->Selected());
    ShowFlow();
    if (flow_.HasChoice()) SetFocus(edKey->Handle()); // the key comes next, whether the set answered or not
}

void TFormFind::btOkClick()
{
    if (flow_.CanConfirm(edKey->Text())) SetModalResult(ui::ModalResultOk);
}

void TFormFind::btCancelClick()
{
    SetModalResult(ui::ModalResultCancel);
}

void TFormFind::edKeyChange()
{
    ShowOk();
}

void TFormFind::FormKeyDown(WORD& key)
{
    if (key == VK_ESCAPE) btCancelClick();
}

void TFormFind::tmPollTimer()
{
    if (flow_.Poll(std::chrono::milliseconds(GetTickCount64()))) ShowFlow();
    if (!flow_.Busy()) tmPoll->SetEnabled(false);
}

void TFormFind::ShowFlow()
{
    lbSets->SetItems(flow_.ShownLines()); // rewrites only the lines that changed
    const std::string status = flow_.Status();
    if (lblStatus->Caption() != status) lblStatus->SetCaption(status);
    ShowOk();
}

void TFormFind::ShowOk()
{
    EnableWindow(btOk->Handle(), flow_.CanConfirm(edKey->Text()) ? TRUE : FALSE);
}

} // namespace brisvane
