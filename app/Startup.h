// Start-up: the single-instance rule.
#pragma once

#include <windows.h>

namespace brisvane {

// The title the development environment's window shows while this project is open.
inline constexpr const char* DevelopmentEnvironmentTitle = "Code::Blocks 20.03 - Brisvane";

// The running instance's main window when this process must step aside for it,
// nullptr when this process is to become the running instance.
HWND FindInstanceToDeferTo();

} // namespace brisvane
