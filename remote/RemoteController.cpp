#include "remote/RemoteController.h"

#include <exception>
#include <memory>

#include "keypad/KeyCodes.h"
#include "settings/SettingsStore.h"

namespace brisvane {
namespace {

// Marks a window as open for as long as it runs. The mark goes first when the
// scope ends, then the window itself (declared before the mark): a handler
// nested in the window's last messages finds it closed.
template <typename Window>
class OpenWhile {
public:
    OpenWhile(Window*& open, Window* window) : open_(open) { open_ = window; }
    ~OpenWhile() { open_ = nullptr; }
    OpenWhile(const OpenWhile&) = delete;
    OpenWhile& operator=(const OpenWhile&) = delete;

private:
    Window*& open_;
};

} // namespace

RemoteController::RemoteController(RemoteView& view, const RemoteServices& services, LinkLimits limits)
    : view_(view), services_(services), link_(services.TvNetwork, services.SystemClock, limits),
      findLink_(services.TvNetwork, services.SystemClock, limits), escape_(services.SystemClock)
{
}

// ---- start-up, close, choice of TV ----

void RemoteController::Start()
{
    LoadSettings(); // an error here skips the rest: the window comes up with its design
    ShowTvNames();
    ChooseTv(ButtonId::TV1);
}

void RemoteController::Close()
{
    EnsureNumLockOnAtClose(*this);
}

void RemoteController::ChooseTv(ButtonId button)
{
    link_.Unpair();
    if (button == ButtonId::TV1 || button == ButtonId::TV2) {
        activeTv_ = button == ButtonId::TV1 ? 1 : 2;
        view_.ShowActiveTv(activeTv_);
    }
    PostCmdToTv({0, CommandKind::Key});
}

// ---- keypad, keyboard, wheel, middle button ----

void RemoteController::PressButton(ButtonId button, std::string_view caption)
{
    const std::optional<int> code = KeyCodeForClick(button, caption);
    if (!code) return;
    if (IsPowerButton(button) && *code == 1) {
        services_.SystemClock.Sleep(PowerCloseDelayMs);
        view_.CloseRemote(); // the program ends once this click is handled
    }
    PostCmdToTv({*code, CommandKind::Key});
}

void RemoteController::PressKey(std::uint16_t virtualKey)
{
    HandleKeyDown(virtualKey, *this, escape_);
}

bool RemoteController::FilterMessage(QueuedMessage& msg, const DoubleClickLimits& limits)
{
    MarkDoubleClick(msg, limits);
    // The Find window keeps its keys as the settings dialog does.
    const bool dialogOpen = openDialog_ != nullptr || openFind_ != nullptr;
    return HandleAppMessage(msg.Message, msg.WParam, dialogOpen, *this, escape_);
}

// The keypad buttons report no double clicks, so that two quick left presses are
// two clicks; the system gives them a quick second middle press as a plain press.
// Such a press becomes the double-click message here, as a window that reports
// double clicks gets it, so the middle button acts the same over a button as over
// the free area: the second press of a double click does not mute again.
void RemoteController::MarkDoubleClick(QueuedMessage& msg, const DoubleClickLimits& limits)
{
    const std::optional<PressedButton> button = PressedButtonOf(msg.Message);
    if (!button) return;
    const ButtonPress press{msg.Window, *button, msg.TimeMs, msg.X, msg.Y, ModifiersOf(msg.WParam)};
    if (doubleClicks_.IsSecondPress(press, limits) && msg.Message == winmsg::MiddleButtonDown) {
        msg.Message = winmsg::MiddleButtonDoubleClick;
    }
}

// ---- the TV menu ----

void RemoteController::SwitchInput(InputSource source)
{
    const std::vector<MacroStep> steps = InputMacro(source);
    PlayMacro(steps, *this, services_.SystemClock);
}

void RemoteController::RequestPairingKey()
{
    PostCmdToTv({0, CommandKind::Pass});
}

void RemoteController::OpenSettings()
{
    if (openDialog_ != nullptr) return; // already open further up this thread's stack
    const std::unique_ptr<RemoteDialog> dialog = view_.MakeSettings(*this);
    const OpenWhile<RemoteDialog> open(openDialog_, dialog.get());
    if (dialog->ShowModalOk()) SaveSettings();
}

void RemoteController::OpenFind()
{
    if (openFind_ != nullptr || openDialog_ != nullptr || openPad_ != nullptr) return;
    std::optional<FoundChoice> choice;
    {
        const std::unique_ptr<RemoteFind> find = view_.MakeFind(*this);
        if (!find) return; // the window cannot search here
        const OpenWhile<RemoteFind> open(openFind_, find.get());
        choice = find->ShowModalChoice();
    } // the window is gone before the chosen TV pairs
    if (choice) TakeFoundTv(*choice);
}

// Ok of the Find window, in the settings dialog's order: the profile and its
// name on the buttons first, then the save; then the TV is chosen as a click on
// its button chooses it (a fresh hello with the key). A failed save still
// leaves the TV chosen with the profile in use; its error goes on afterwards,
// to the error box.
void RemoteController::TakeFoundTv(const FoundChoice& choice)
{
    if (!TvProfiles::IsValidNumber(choice.Tv)) return;
    profiles_[choice.Tv] = choice.Profile;
    ShowTvNames();
    std::exception_ptr saveError;
    try {
        SaveSettings();
    } catch (...) {
        saveError = std::current_exception();
    }
    ChooseTv(choice.Tv == 1 ? ButtonId::TV1 : ButtonId::TV2);
    if (saveError) std::rethrow_exception(saveError);
}

bool RemoteController::ShowKeyAt(const std::string& address)
{
    return findLink_.Post({address, ""}, {0, CommandKind::Pass});
}

void RemoteController::OpenPad()
{
    if (openPad_ != nullptr) return; // at most one pad, even from a nested handler
    const std::unique_ptr<RemotePad> pad = view_.MakePad(*this);
    const OpenWhile<RemotePad> open(openPad_, pad.get());
    PostCmdToTv({0, CommandKind::Cursor}); // never throws: the pad opens whatever became of it
    pad->TakeColour(colour_);              // the request may have turned the remote red
    pad->ShowModal();
}

// ---- settings ----

void RemoteController::LoadSettings()
{
    brisvane::LoadSettings(services_.Registry, services_.Protection, profiles_);
}

void RemoteController::SaveSettings()
{
    brisvane::SaveSettings(services_.Registry, services_.Protection, profiles_);
}

// ---- the link ----

void RemoteController::PostCmdToTv(const TvCommand& command) noexcept
{
    bool succeeded = false;
    try {
        // A copy, taken now: a nested call may change the profiles while this one runs.
        const TvProfile profile = TvProfiles::IsValidNumber(activeTv_) ? profiles_[activeTv_] : TvProfile{};
        succeeded = link_.Post({profile.IpAddress, profile.PairingKey}, command);
        if (succeeded) {
            if (command.Kind == CommandKind::Key && command.Code > 0) escape_.KeySent(command.Code);
            ShowColour(LinkColour::Silver);
        }
    } catch (...) {
        succeeded = false; // whatever went wrong, the command failed
    }
    if (!succeeded) TakeFailurePath();
}

void RemoteController::ShowColour(LinkColour colour)
{
    colour_ = colour;
    view_.ShowColour(colour);
}

// Each step runs even when the one before threw: the link must end unpaired
// and the thread must still rest, whatever the window does.
void RemoteController::TakeFailurePath() noexcept
{
    link_.Unpair();
    try {
        ShowColour(LinkColour::Red);
    } catch (...) {
    }
    try {
        view_.ProcessPendingMessages();
    } catch (...) {
    }
    try {
        services_.SystemClock.Sleep(100);
    } catch (...) {
    }
}

// ---- what the keyboard, the pad and the dialog reach ----

bool RemoteController::IsNumLockOn()
{
    return services_.Keys.IsNumLockOn();
}

void RemoteController::ToggleNumLock()
{
    services_.Keys.ToggleNumLock();
}

void RemoteController::SendKey(int code)
{
    PostCmdToTv({code, CommandKind::Key});
}

void RemoteController::CloseMainWindow()
{
    view_.CloseRemote();
}

bool RemoteController::PadPaired() const
{
    return link_.Paired();
}

void RemoteController::PostPadCommand(const TvCommand& command)
{
    PostCmdToTv(command);
}

TvProfiles& RemoteController::EditedProfiles()
{
    return profiles_;
}

void RemoteController::ShowTvNames()
{
    view_.ShowTvNames(profiles_[1].Name, profiles_[2].Name);
}

} // namespace brisvane
