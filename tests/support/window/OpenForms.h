// The program's forms as a test finds them while they are open: by their
// windows, through the window layer's own check of which windows are ours.
#pragma once

#include <windows.h>

#include <vector>

#include "ui/Form.h"

namespace brisvane::test {

namespace detail {

// A plain CALLBACK function: a lambda has no stdcall conversion in the 32-bit build.
inline BOOL CALLBACK CollectForm(HWND window, LPARAM forms)
{
    if (ui::Form* form = ui::Form::FromHandle(window))
        reinterpret_cast<std::vector<ui::Form*>*>(forms)->push_back(form);
    return TRUE;
}

} // namespace detail

// Every form of this process whose window exists, top-level windows in their
// order on the screen.
inline std::vector<ui::Form*> OpenForms()
{
    std::vector<ui::Form*> forms;
    EnumWindows(&detail::CollectForm, reinterpret_cast<LPARAM>(&forms));
    return forms;
}

// The open form of type `FormType` (the first on the screen), null when none
// is open. Its fields are the GUI thread's: read them there.
template <typename FormType>
FormType* FindOpenForm()
{
    for (ui::Form* form : OpenForms()) {
        if (auto* found = dynamic_cast<FormType*>(form)) return found;
    }
    return nullptr;
}

} // namespace brisvane::test
