// The system's own words for a failed call, for the errors the window layer throws.
#pragma once

#include <windows.h>

#include <string>

namespace brisvane::ui {

// The system's text for an error code, without its closing line break; a
// plain "System error N" when the system has none.
std::string SystemMessage(DWORD error);

// Throws std::runtime_error with "what: <the system's text>". Read the error
// code right after the call that failed, before anything else can change it.
[[noreturn]] void ThrowSystemError(DWORD error, const std::string& what);

} // namespace brisvane::ui
