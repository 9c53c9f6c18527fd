#include "ui/Edit.h"

namespace brisvane::ui {
namespace {

constexpr const char* EditClass = "BrisvaneEdit";

} // namespace

// The system edit field under a class of ours, so that it takes the one
// procedure as the button does; a Unicode one, so that a name typed in any
// script arrives whole. Its text goes in and out as UTF-8 (the A functions).
Edit::Edit(Form& parent, ControlPlace place, bool masked) : Control(parent)
{
    Window::RegisterSuperclass("EDIT", EditClass, 0, Window::Text::Utf16);
    CreateChild(EditClass, WS_EX_CLIENTEDGE, "", WS_TABSTOP | ES_AUTOHSCROLL | (masked ? ES_PASSWORD : 0), place);
    SendMessageA(hwnd_, EM_SETLIMITTEXT, 0, 0); // no length limit
}

void Edit::HandleCommand(WORD notification)
{
    if (notification == EN_CHANGE && OnChange) OnChange();
}

LRESULT Edit::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CHAR && (wParam == '\r' || wParam == 0x1B)) {
        return 0; // Enter and Escape type nothing into the field
    }
    return Default(message, wParam, lParam);
}

} // namespace brisvane::ui
