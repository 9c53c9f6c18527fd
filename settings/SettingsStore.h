// Loading and saving the two television profiles under
// HKEY_CURRENT_USER\Software\Tamrock\Brisvane.
#pragma once

#include <stdexcept>

#include "settings/DataProtection.h"
#include "settings/RegistryAccess.h"
#include "settings/TvProfile.h"

namespace brisvane {

// A registry failure that the caller shows to the user.
class RegistryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr const char* SettingsKeyPath = "Software\\Tamrock\\Brisvane";

// Gives both profiles their defaults, then takes over every stored value.
// A missing or unopenable key leaves the defaults and creates nothing.
// Throws RegistryError "Invalid data type for '<name>'"; fields read before
// the bad value keep what was read, the rest keep their defaults.
void LoadSettings(RegistryAccess& registry, DataProtection& protection, TvProfiles& profiles);

// Writes all six values, creating the key and its parents when missing.
// A key that cannot be opened or created writes nothing and is not reported.
// Throws RegistryError "Failed to set data for '<name>'" for the first value
// that cannot be written (a pairing key that cannot be protected counts as
// such); the values after it are left as they were.
void SaveSettings(RegistryAccess& registry, DataProtection& protection, const TvProfiles& profiles);

} // namespace brisvane
