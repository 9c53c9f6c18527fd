#include "app/BrisvaneForm.h"

#include "keypad/KeyCodes.h"
#include "ui/Application.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

namespace brisvane {

namespace {

ui::FormOptions MainWindowOptions()
{
    ui::FormOptions options;
    options.className = "TFormBrisvane"; // the single-instance key
    options.caption = "Brisvane";
    options.style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
    options.left = MainLeft;
    options.top = MainTop;
    options.clientWidth = MainClientWidth;
    options.clientHeight = MainClientHeight;
    options.colour = ui::ColourSilver;
    return options;
}

ui::ButtonFont FontFor(CaptionFont font)
{
    switch (font) {
    case CaptionFont::Bold: return {true, 11, std::nullopt};
    case CaptionFont::Power: return {true, 13, ui::ColourRed};
    case CaptionFont::Regular: break;
    }
    return {};
}

ui::ButtonFont TvButtonFont(bool active) { return {active, 11, std::nullopt}; }

std::optional<PressedButton> PressedButtonOf(UINT message)
{
    switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: return PressedButton::Left;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK: return PressedButton::Right;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK: return PressedButton::Middle;
    case WM_XBUTTONDOWN:
    case WM_XBUTTONDBLCLK: return PressedButton::Other;
    default: return std::nullopt;
    }
}

} // namespace

TFormBrisvane::TFormBrisvane(const BrisvaneServices& services)
    : ui::Form(MainWindowOptions()), services_(services),
      link_(Link, Profiles, *this, services.TvConnector)
{
    SetMainForm(true);
    CreateControls();
    CreateTvMenu();
    OnClose = [this] { FormClose(); };
    OnDblClick = [this] { FormDblClick(); };
    OnKeyDown = [this](WORD& key) { btKeyDown(key); };
    TakesSystemKey = [](WORD key) { return KeyHasCommand(key); };

    ui::Application::Instance().Guard([this] { FormCreate(); });
}

TFormBrisvane::~TFormBrisvane()
{
    ui::Application::Instance().SetMessageHook(nullptr); // the window itself goes in ~Form
}

void TFormBrisvane::CreateControls()
{
    // Created in tab order: the focus follows the order of creation.
    std::array<const ButtonLayout*, ButtonCount> byTab{};
    for (const auto& layout : MainButtons) byTab[static_cast<std::size_t>(layout.TabOrder)] = &layout;
    for (const ButtonLayout* layout : byTab) {
        ui::Button* button = &Make<ui::Button>(
            layout->Caption,
            ui::ControlPlace{layout->Left, layout->Top, layout->Width, layout->Height}, FontFor(layout->Font));
        const ButtonId id = layout->Id;
        button->OnKeyDown = [this](WORD& key) { btKeyDown(key); };
        if (IsTvButton(id)) {
            button->OnClick = [this, id] { btChooseTV(id); };
            button->OnContextPopup = [this, id](POINT, bool& handled) { btTVContextPopup(id, handled); };
        } else {
            button->OnClick = [this, id] { btClick(id); };
        }
        if (IsTvButton(id) || id == ButtonId::Pow) button->Popup = &pmTV_;
        buttons_[static_cast<std::size_t>(id)] = button;
    }
    lblMouseArea_ = &Make<ui::Label>(
        MouseAreaLabelLayout.Caption,
        ui::ControlPlace{MouseAreaLabelLayout.Left, MouseAreaLabelLayout.Top, MouseAreaLabelLayout.Width, MouseAreaLabelLayout.Height},
        false);
    lblMouseArea_->OnClick = [this] { lblMouseAreaClick(); };
    lblMouseArea_->OnDblClick = [this] { lblMouseAreaClick(); };
}

void TFormBrisvane::CreateTvMenu()
{
    for (const TvMenuEntry& entry : TvMenuItems) {
        const MenuItem item = entry.Item;
        switch (item) {
        case MenuItem::Separator:
            pmTV_.AddSeparator();
            break;
        case MenuItem::GetTvPassword:
            pmTV_.AddItem(entry.Caption, [this] { GetTVpassClick(); });
            break;
        case MenuItem::Settings:
            pmTV_.AddItem(entry.Caption, [this] { OpenSettings(); });
            break;
        case MenuItem::TvInput:
        case MenuItem::DlnaInput:
        case MenuItem::Hdmi1Input:
        case MenuItem::Hdmi2Input:
            pmTV_.AddItem(entry.Caption, [this, item] { pmInputClick(item); });
            break;
        }
    }
}

// ---- creation, close, choice of TV ----

void TFormBrisvane::FormCreate()
{
    ui::Application::Instance().SetMessageHook([this](MSG& msg) { return AppMessage(msg); });
    LoadSettings(); // an error here skips the rest: the window comes up with its design
    ShowTvNames();
    btChooseTV(ButtonId::TV1);
    KeepOffSmallMonitors();
}

void TFormBrisvane::KeepOffSmallMonitors()
{
    HMONITOR monitor = MonitorFromWindow(Handle(), MONITOR_DEFAULTTONEAREST);
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (monitor == nullptr || !GetMonitorInfoA(monitor, &info)) return;
    if (info.rcMonitor.bottom - info.rcMonitor.top <= SmallMonitorMaxHeight) SetTop(SmallMonitorTop);
}

void TFormBrisvane::FormClose()
{
    EnsureNumLockOnAtClose(*this);
}

void TFormBrisvane::FormDblClick()
{
    lblMouseAreaClick();
}

void TFormBrisvane::btChooseTV(ButtonId sender)
{
    Link.Paired = false;
    if (sender == ButtonId::TV1) {
        Button(ButtonId::TV1).SetFont(TvButtonFont(true));
        Button(ButtonId::TV2).SetFont(TvButtonFont(false));
        Link.ActiveTv = 1;
    } else if (sender == ButtonId::TV2) {
        Button(ButtonId::TV1).SetFont(TvButtonFont(false));
        Button(ButtonId::TV2).SetFont(TvButtonFont(true));
        Link.ActiveTv = 2;
    }
    PostCmdToTv(Link.ActiveTv, 0, CommandKind::Key, 0, 0);
}

void TFormBrisvane::btTVContextPopup(ButtonId sender, bool& handled)
{
    btChooseTV(sender);
    handled = false; // the menu opens after the choice
}

// ---- keypad, keyboard, wheel ----

void TFormBrisvane::btClick(ButtonId sender)
{
    const std::optional<int> code = KeyCodeForClick(sender, Button(sender).Caption());
    if (!code) return;
    if (IsPowerButton(sender) && *code == 1) {
        Sleep(PowerCloseDelayMs);
        Close(); // runs the close handler; the program ends once this click is handled
    }
    PostCmdToTv(Link.ActiveTv, *code, CommandKind::Key, 0, 0);
}

void TFormBrisvane::btKeyDown(WORD& key)
{
    HandleKeyDown(key, *this, Link);
}

bool TFormBrisvane::AppMessage(MSG& msg)
{
    MarkDoubleClick(msg);
    return HandleAppMessage(msg.message, static_cast<std::uint64_t>(msg.wParam), formSettings_ != nullptr, *this,
                            Link);
}

// The keypad buttons report no double clicks, so that two quick left presses are
// two clicks; the system gives them a quick second middle press as a plain press.
// Such a press becomes the double-click message here, as a window that reports
// double clicks gets it, so the middle button acts the same over a button as over
// the free area: the second press of a double click does not mute again.
void TFormBrisvane::MarkDoubleClick(MSG& msg)
{
    const std::optional<PressedButton> button = PressedButtonOf(msg.message);
    if (!button) return;
    const ButtonPress press{reinterpret_cast<std::uintptr_t>(msg.hwnd), *button, static_cast<std::uint32_t>(msg.time),
                            msg.pt.x, msg.pt.y};
    const DoubleClickLimits limits{GetDoubleClickTime(), GetSystemMetrics(SM_CXDOUBLECLK),
                                   GetSystemMetrics(SM_CYDOUBLECLK)};
    if (doubleClicks_.IsSecondPress(press, limits) && msg.message == WM_MBUTTONDOWN) msg.message = WM_MBUTTONDBLCLK;
}

// ---- the TV menu ----

void TFormBrisvane::pmInputClick(MenuItem sender)
{
    const std::vector<MacroStep> steps = InputMacro(InputOf(sender));
    PlayMacro(steps, *this);
}

void TFormBrisvane::GetTVpassClick()
{
    PostCmdToTv(Link.ActiveTv, 0, CommandKind::Pass, 0, 0);
}

void TFormBrisvane::OpenSettings()
{
    if (formSettings_ != nullptr) return; // already open further up this thread's stack
    struct Release {
        TFormSettings*& open;
        std::unique_ptr<TFormSettings>& dialog;
        ~Release()
        {
            open = nullptr; // emptied first, then the dialog goes
            dialog.reset();
        }
    };
    std::unique_ptr<TFormSettings> dialog;
    Release release{formSettings_, dialog};
    dialog = std::make_unique<TFormSettings>(Handle(), static_cast<SettingsHost&>(*this));
    formSettings_ = dialog.get();
    if (dialog->ShowModal() == ui::ModalResultOk) SaveSettings();
}

void TFormBrisvane::lblMouseAreaClick()
{
    if (formMouseArea_ != nullptr) return; // at most one pad, even from a nested handler
    auto pad = std::make_unique<TFormMouseArea>(Handle(), Colour(), static_cast<PadHost&>(*this));
    formMouseArea_ = pad.get();
    struct Release {
        TFormMouseArea*& open;
        std::unique_ptr<TFormMouseArea>& pad;
        ~Release()
        {
            open = nullptr;
            pad.reset();
        }
    } release{formMouseArea_, pad};
    const RECT bounds = Bounds();
    pad->SetBounds(bounds.left, bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top);
    PostCmdToTv(Link.ActiveTv, 0, CommandKind::Cursor, 0, 0); // never throws: the pad opens whatever became of it
    pad->SetColour(Colour()); // the request may have turned the remote red
    pad->ShowModal();
}

// ---- settings ----

void TFormBrisvane::LoadSettings()
{
    brisvane::LoadSettings(services_.Registry, services_.Protection, Profiles);
}

void TFormBrisvane::SaveSettings()
{
    brisvane::SaveSettings(services_.Registry, services_.Protection, Profiles);
}

// ---- the link ----

void TFormBrisvane::PostCmdToTv(int tv, std::int32_t code, CommandKind kind, std::int32_t x,
                                std::int32_t y) noexcept
{
    link_.PostCmdToTv(tv, code, kind, x, y);
}

void TFormBrisvane::SetWindowColour(LinkColour colour)
{
    SetColour(colour == LinkColour::Silver ? ui::ColourSilver : ui::ColourRed);
}

void TFormBrisvane::ProcessPendingMessages()
{
    ui::Application::Instance().ProcessMessages();
}

std::uint32_t TFormBrisvane::TickCount()
{
    return GetTickCount();
}

void TFormBrisvane::Sleep(std::uint32_t ms)
{
    ::Sleep(ms);
}

bool TFormBrisvane::IsNumLockOn()
{
    return services_.Keys.IsNumLockOn();
}

void TFormBrisvane::ToggleNumLock()
{
    services_.Keys.ToggleNumLock();
}

void TFormBrisvane::SendKey(int code)
{
    PostCmdToTv(Link.ActiveTv, code, CommandKind::Key, 0, 0);
}

void TFormBrisvane::CloseMainWindow()
{
    Close();
}

const LinkState& TFormBrisvane::PadLink() const
{
    return Link;
}

void TFormBrisvane::PostPadCommand(std::int32_t code, CommandKind kind, std::int32_t x, std::int32_t y)
{
    PostCmdToTv(Link.ActiveTv, code, kind, x, y);
}

TvProfiles& TFormBrisvane::EditedProfiles()
{
    return Profiles;
}

void TFormBrisvane::ShowTvNames()
{
    Button(ButtonId::TV1).SetCaption(Profiles[1].Name);
    Button(ButtonId::TV2).SetCaption(Profiles[2].Name);
}

} // namespace brisvane
