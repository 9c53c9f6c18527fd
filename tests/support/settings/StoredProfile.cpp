/*
 * Writes three values under the settings key, named after the television's number: for tv 2,
 * TV2_NAME and TV2_IP as strings and TV2_PASS as binary data holding the sealed key.
 */
#include "support/settings/StoredProfile.h"

#include "settings/SettingsStore.h"
#include "support/settings/FakeDataProtection.h"

namespace brisvane::test {

void StoreProfile(InMemoryRegistry& registry, int tv, const StoredProfile& profile)
{
    const std::string prefix = "TV" + std::to_string(tv) + "_";
    registry.SetString(SettingsKeyPath, prefix + "NAME", profile.Name);
    registry.SetString(SettingsKeyPath, prefix + "IP", profile.Address);
    registry.SetValue(SettingsKeyPath, prefix + "PASS",
                      {RegistryType::Binary, FakeDataProtection::Sealed(profile.Key)});
}

} // namespace brisvane::test
