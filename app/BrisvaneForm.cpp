/*
 * Builds the main window from the layout tables, binds each control's events to the controller and
 * carries out what the controller asks the view to show. The constructor picks a scale, creates
 * the controls and the menu, binds the handlers and then starts the controller through FormCreate.
 * Queued messages pass through AppMessage before dispatch. The pad, settings and Find windows are
 * wrapped in small adapters that the controller receives as interfaces. An open pad is shared
 * through openPad_, so that each new layout of the window can move it too.
 */
#include "app/BrisvaneForm.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include "keypad/KeyCodes.h"
#include "ui/Application.h"

namespace brisvane {

namespace {

ui::FormOptions MainWindowOptions()
{
    ui::FormOptions options;
    // Must equal the class name FindInstanceToDeferTo looks up; changed here alone, a second start
    // would no longer find the running window.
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
    case CaptionFont::Bold:
        return {true, 11, std::nullopt};
    case CaptionFont::Power:
        return {true, 13, ui::ColourRed};
    case CaptionFont::Regular:
        break;
    }
    return {};
}

// Both states use size 11, so a change of television switches only the weight.
ui::ButtonFont TvButtonFont(bool active)
{
    return {active, 11, std::nullopt};
}

COLORREF ColourOf(LinkColour colour)
{
    return colour == LinkColour::Silver ? ui::ColourSilver : ui::ColourRed;
}

} // namespace

// The touch pad over the main window, in its colour; the window knows it while
// it is open, so that it can follow the window.
class PadOverForm final : public RemotePad {
public:
    // The pad starts with the window's current colour and covers its outer bounds, frame included.
    // It is registered last, once it is in place, because FitToMonitor may call it from then on.
    PadOverForm(TFormBrisvane& owner, PadHost& host) : owner_(owner), pad_(owner.Handle(), owner.Colour(), host)
    {
        const RECT bounds = owner.Bounds();
        pad_.SetBounds(bounds.left, bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top);
        owner_.openPad_ = &pad_;
    }
    // Runs before pad_ is destroyed, so FitToMonitor never finds a pointer to a dead pad.
    ~PadOverForm() override { owner_.openPad_ = nullptr; }
    PadOverForm(const PadOverForm&) = delete;
    PadOverForm& operator=(const PadOverForm&) = delete;
    void TakeColour(LinkColour colour) override { pad_.SetColour(ColourOf(colour)); }
    void ShowModal() override { pad_.ShowModal(); }

private:
    TFormBrisvane& owner_;
    TFormMouseArea pad_;
};

namespace {

class SettingsOverForm final : public RemoteDialog {
public:
    SettingsOverForm(ui::Form& owner, SettingsHost& host) : dialog_(owner.Handle(), host) {}
    bool ShowModalOk() override { return dialog_.ShowModal() == ui::ModalResultOk; }

private:
    TFormSettings dialog_;
};

// The Find window over the main window, with the search it owns.
class FindOverForm final : public RemoteFind {
public:
    // `session` must not be null, since it is dereferenced for the window; MakeFind checks that
    // first.
    FindOverForm(ui::Form& owner, std::unique_ptr<FindSession> session, FindHost& host)
        : session_(std::move(session)), window_(owner.Handle(), *session_, host)
    {
    }
    std::optional<FoundChoice> ShowModalChoice() override { return window_.ShowModalChoice(); }

private:
    std::unique_ptr<FindSession> session_; // declared first: it outlives the window's timer
    TFormFind window_;
};

} // namespace

TFormBrisvane::TFormBrisvane(const BrisvaneServices& services)
    : ui::Form(MainWindowOptions()), findSessions_(services.FindSessions), controller_(*this, services.Remote)
{
    SetMainForm(true);
    FitToMonitor(std::nullopt, false); // the controls are made at the scale chosen
    CreateControls();
    CreateTvMenu();
    OnClose = [this] { FormClose(); };
    OnKeyDown = [this](WORD& key) { btKeyDown(key); }; // the buttons' keys come here too
    TakesSystemKey = [](WORD key) { return KeyHasCommand(key); };
    Map(WM_LBUTTONDBLCLK, &TFormBrisvane::FormDblClick);
    Map(WM_DPICHANGED, &TFormBrisvane::FitWhereItStands);
    Map(WM_SETTINGCHANGE, &TFormBrisvane::WMSettingChange);

    // Comes last because the view methods reach the buttons through buttons_, which holds null
    // pointers until CreateControls has run.
    ui::Application::Instance().Guard([this] { FormCreate(); });
}

TFormBrisvane::~TFormBrisvane()
{
    // The hook captures `this` and uses controller_, so it must be gone before the members are
    // destroyed.
    ui::Application::Instance().SetMessageHook(nullptr); // the window itself goes in ~Form
}

void TFormBrisvane::CreateControls()
{
    // Created in tab order: the focus follows the order of creation.
    std::array<const ButtonLayout*, ButtonCount> byTab{};
    // Puts each layout in the slot of its tab order: Pow 0, TV1 1, TV2 2, Help 3, although the TV
    // buttons stand last in the table. The orders must run from 0 without gaps or duplicates, or a
    // slot stays null and the next loop dereferences it.
    for (const auto& layout : MainButtons) byTab[static_cast<std::size_t>(layout.TabOrder)] = &layout;
    for (const ButtonLayout* layout : byTab) {
        ui::Button* button = &Make<ui::Button>(
            layout->Caption, ui::ControlPlace{layout->Left, layout->Top, layout->Width, layout->Height},
            FontFor(layout->Font));
        const ButtonId id = layout->Id;
        if (IsTvButton(id)) {
            button->OnClick = [this, id] { btChooseTV(id); };
            button->OnContextPopup = [this, id](POINT, bool& handled) { btTVContextPopup(id, handled); };
        } else {
            button->OnClick = [this, id] { btClick(id); };
        }
        // Pow opens the same menu but has no context handler, so a right click there leaves the
        // chosen television as it is.
        if (IsTvButton(id) || id == ButtonId::Pow) button->Popup = &pmTV_;
        // Indexed by id, not by tab order, because Button() looks it up that way.
        buttons_[static_cast<std::size_t>(id)] = button;
    }
    lblMouseArea_ = &Make<ui::Label>(MouseAreaLabelLayout.Caption,
                                     ui::ControlPlace{MouseAreaLabelLayout.Left, MouseAreaLabelLayout.Top,
                                                      MouseAreaLabelLayout.Width, MouseAreaLabelLayout.Height},
                                     false);
    lblMouseArea_->OnClick = [this] { lblMouseAreaClick(); };
    lblMouseArea_->OnDblClick = [this] { lblMouseAreaClick(); };
}

void TFormBrisvane::CreateTvMenu()
{
    for (const TvMenuEntry& entry : TvMenuItems) {
        const MenuItem item = entry.Item;
        // There is no default case: a new MenuItem needs a case here, or its table entry adds
        // nothing to the menu.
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
        case MenuItem::FindTelevisions:
            pmTV_.AddItem(entry.Caption, [this] { OpenFind(); });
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

// ---- handlers: each forwards to the controller ----

void TFormBrisvane::FormCreate()
{
    // Set before Start, so that any message pumped while the controller starts is already
    // filtered.
    ui::Application::Instance().SetMessageHook([this](MSG& msg) { return AppMessage(msg); });
    controller_.Start(); // an error here skips the rest: the window comes up with its design
    // The only pass with the small-monitor rule: on a 768-line monitor at 96 DPI it puts the top
    // at 8 instead of 87.
    FitToMonitor(std::nullopt, true);
}

void TFormBrisvane::FitToMonitor(std::optional<PixelPoint> standsAt, bool smallMonitorRule)
{
    HMONITOR monitor = MonitorFromWindow(Handle(), MONITOR_DEFAULTTONEAREST);
    MONITORINFO info{};
    info.cbSize = sizeof info;
    // Without monitor data the window keeps its present layout, and an open pad is left alone.
    if (monitor == nullptr || !GetMonitorInfoA(monitor, &info)) return;
    const MonitorSpace space{{info.rcMonitor.left, info.rcMonitor.top, info.rcMonitor.right, info.rcMonitor.bottom},
                             {info.rcWork.left, info.rcWork.top, info.rcWork.right, info.rcWork.bottom},
                             WindowDpi()};
    // The frame is passed separately because only the client size is scaled; the frame is added to
    // it as it is.
    const SIZE frame = FrameSize();
    const MainPlacement placement = PlaceMainWindow(space, {frame.cx, frame.cy}, standsAt, smallMonitorRule);
    LayOut(placement.Dpi, placement.At.X, placement.At.Y);
    // Follows LayOut, so that the window already has its new place and size.
    if (openPad_ != nullptr) openPad_->FollowMainWindow();
}

void TFormBrisvane::WMSettingChange(const ui::FormMessage& message)
{
    if (message.WParam == SPI_SETWORKAREA) FitWhereItStands(); // the taskbar moved or changed its size
}

// Passing the present top-left keeps the window from jumping back to its designed place when the
// DPI or the work area changes.
void TFormBrisvane::FitWhereItStands()
{
    const RECT bounds = Bounds();
    FitToMonitor(PixelPoint{bounds.left, bounds.top}, false);
}

void TFormBrisvane::btTVContextPopup(ButtonId sender, bool& handled)
{
    btChooseTV(sender);
    handled = false; // the menu opens after the choice
}

// Copies the message into the controller's own form and returns whether it was handled. Only the
// message number is copied back, so a change the filter makes to another field has no effect.
bool TFormBrisvane::AppMessage(MSG& msg)
{
    QueuedMessage queued{msg.message,
                         static_cast<std::uint64_t>(msg.wParam),
                         reinterpret_cast<std::uintptr_t>(msg.hwnd),
                         static_cast<std::uint32_t>(msg.time),
                         msg.pt.x,
                         msg.pt.y};
    // Read for each message, so a change to the user's mouse settings applies at once.
    const DoubleClickLimits limits{GetDoubleClickTime(), GetSystemMetrics(SM_CXDOUBLECLK),
                                   GetSystemMetrics(SM_CYDOUBLECLK)};
    const bool handled = controller_.FilterMessage(queued, limits);
    msg.message = queued.Message; // a quick second middle press arrives as a double click
    return handled;
}

// ---- what the controller shows ----

void TFormBrisvane::ShowColour(LinkColour colour)
{
    // Colours the main window only; an open pad gets its colour through TakeColour.
    SetColour(ColourOf(colour));
}

// Handlers can run inside this call, so the caller must expect its state to have changed on
// return.
void TFormBrisvane::ProcessPendingMessages()
{
    ui::Application::Instance().ProcessMessages();
}

void TFormBrisvane::ShowTvNames(const std::string& tv1, const std::string& tv2)
{
    Button(ButtonId::TV1).SetCaption(tv1);
    Button(ButtonId::TV2).SetCaption(tv2);
}

// `tv` counts from 1; any value but 1 or 2 leaves both buttons in the plain weight.
void TFormBrisvane::ShowActiveTv(int tv)
{
    Button(ButtonId::TV1).SetFont(TvButtonFont(tv == 1));
    Button(ButtonId::TV2).SetFont(TvButtonFont(tv == 2));
}

// The caller owns the pad, and destroying it is what unregisters it from the window.
std::unique_ptr<RemotePad> TFormBrisvane::MakePad(PadHost& host)
{
    return std::make_unique<PadOverForm>(*this, host);
}

std::unique_ptr<RemoteDialog> TFormBrisvane::MakeSettings(SettingsHost& host)
{
    return std::make_unique<SettingsOverForm>(*this, host);
}

} // namespace brisvane

namespace brisvane {

// Each call makes a new search, which the returned window owns. The result is null when no maker
// was given or the maker returns none, so the caller must check it.
std::unique_ptr<RemoteFind> TFormBrisvane::MakeFind(FindHost& host)
{
    if (!findSessions_) return nullptr;
    std::unique_ptr<FindSession> session = findSessions_();
    if (!session) return nullptr;
    return std::make_unique<FindOverForm>(*this, std::move(session), host);
}

} // namespace brisvane
