// The settings store's view of the real system: HKEY_CURRENT_USER and the
// per-user data protection (Windows only).
#pragma once

#include <memory>

#include "settings/SettingsStore.h"

namespace brisvane {

// Keys under HKEY_CURRENT_USER. The 8-bit (A) functions are used on purpose:
// the stored names, addresses and keys are 8-bit texts of the ANSI code page,
// which the program's manifest makes UTF-8 (sizes are counted in bytes).
std::unique_ptr<RegistryAccess> MakeWin32Registry();

// CryptProtectData/CryptUnprotectData for the current user, without a user
// interface and without extra entropy, so keys stored earlier stay readable.
std::unique_ptr<DataProtection> MakeWin32DataProtection();

} // namespace brisvane
