/*
 * Runs a form modally. The other windows of the thread are disabled, messages are pumped until a
 * result is set or the form's window is gone, and then the same windows are enabled again. A
 * window that was already disabled never enters the list, so a nested run leaves the outer run's
 * windows disabled.
 */
#include "ui/ModalRun.h"

#include <utility>

#include "ui/Application.h"
#include "ui/Form.h"

namespace brisvane::ui {

namespace {

struct EnabledWindows {
    HWND except = nullptr;
    std::vector<HWND> windows;
};

// A plain CALLBACK function: a lambda has no stdcall conversion in the 32-bit build.
BOOL CALLBACK CollectEnabledWindow(HWND hwnd, LPARAM context)
{
    auto* list = reinterpret_cast<EnabledWindows*>(context);
    if (hwnd != list->except && IsWindowVisible(hwnd) && IsWindowEnabled(hwnd)) list->windows.push_back(hwnd);
    return TRUE;
}

} // namespace

OtherWindowsDisabled::OtherWindowsDisabled(HWND modal)
{
    EnabledWindows enabled{modal, {}};
    EnumThreadWindows(GetCurrentThreadId(), &CollectEnabledWindow, reinterpret_cast<LPARAM>(&enabled));
    windows_ = std::move(enabled.windows);
    for (HWND w : windows_) EnableWindow(w, FALSE);
}

void OtherWindowsDisabled::EnableAgain()
{
    // The list is emptied first, so the destructor's later call finds nothing. A window may have
    // been destroyed during the run.
    for (HWND w : std::exchange(windows_, {})) {
        if (IsWindow(w)) EnableWindow(w, TRUE);
    }
}

int Form::ShowModal()
{
    OtherWindowsDisabled others(hwnd_);
    modal_ = true;
    // A result left from an earlier run would end the loop at once.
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
