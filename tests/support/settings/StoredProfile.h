// A television's profile written into a test registry the way the settings
// dialog stores it, for every test that starts the remote over stored values.
#pragma once

#include <string>

#include "support/settings/InMemoryRegistry.h"

namespace brisvane::test {

struct StoredProfile {
    std::string Name;
    std::string Address;
    std::string Key;
};

// Writes the profile of TV `tv` (1 or 2), the pairing key sealed by the fake
// data protection.
void StoreProfile(InMemoryRegistry& registry, int tv, const StoredProfile& profile);

} // namespace brisvane::test
