#include "ui/ModalRun.h"

#include "ui/Application.h"
#include "ui/Form.h"

#include <utility>

namespace brisvane::ui {

OtherWindowsDisabled::OtherWindowsDisabled(HWND modal) : modal_(modal)
{
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND hwnd, LPARAM context) -> BOOL {
            auto* self = reinterpret_cast<OtherWindowsDisabled*>(context);
            if (hwnd != self->modal_ && IsWindowVisible(hwnd) && IsWindowEnabled(hwnd))
                self->windows_.push_back(hwnd);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(this));
    for (HWND w : windows_) EnableWindow(w, FALSE);
}

void OtherWindowsDisabled::EnableAgain()
{
    for (HWND w : std::exchange(windows_, {})) {
        if (IsWindow(w)) EnableWindow(w, TRUE);
    }
}

int Form::ShowModal()
{
    OtherWindowsDisabled others(hwnd_);
    modal_ = true;
    modalResult_ = ModalResultNone;
    Show();
    Application::Instance().RunModalLoop([this] { return modalResult_ != ModalResultNone || hwnd_ == nullptr; });
    if (modalResult_ == ModalResultNone) modalResult_ = ModalResultCancel;

    others.EnableAgain(); // before hiding, so that the activation goes back to them
    if (hwnd_ != nullptr) ShowWindow(hwnd_, SW_HIDE);
    modal_ = false;
    return modalResult_;
}

} // namespace brisvane::ui
