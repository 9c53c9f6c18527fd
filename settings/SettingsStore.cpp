#include "settings/SettingsStore.h"

#include <string>

#include "settings/StoredValues.h"

namespace brisvane {

namespace {

std::string& FieldOf(TvProfiles& profiles, const StoredValue& value)
{
    return profiles[value.Tv].*value.Field;
}

const std::string& FieldOf(const TvProfiles& profiles, const StoredValue& value)
{
    return profiles[value.Tv].*value.Field;
}

// Reads one value into its field. A missing or unreadable value, and a key
// that cannot be unprotected, leave the field at the default it already holds.
void LoadValue(RegistryKey& key, DataProtection& protection, const StoredValue& value, TvProfiles& profiles)
{
    if (!key.ValueExists(value.Name)) return;
    const std::optional<RegistryData> data = key.ReadValue(value.Name);
    if (!data) return;
    if (std::optional<std::string> text = DecodeStoredValue(value, *data, protection)) {
        FieldOf(profiles, value) = std::move(*text);
    }
}

bool SaveValue(RegistryKey& key, DataProtection& protection, const StoredValue& value, const TvProfiles& profiles)
{
    const std::string& text = FieldOf(profiles, value);
    if (value.Kind == StoredKind::Text) return key.WriteString(value.Name, text);
    // A key that cannot be protected is never stored in the clear.
    const std::optional<ByteString> sealed = protection.Protect(text);
    return sealed && key.WriteBinary(value.Name, *sealed);
}

} // namespace

void LoadSettings(RegistryAccess& registry, DataProtection& protection, TvProfiles& profiles)
{
    for (int tv = 1; tv <= TvProfiles::Count; ++tv) profiles[tv] = DefaultProfile(tv);

    // Loading only reads, so it asks for read access only.
    const std::unique_ptr<RegistryKey> key = registry.OpenKey(SettingsKeyPath, RegistryAccess::OpenMode::Read);
    if (!key) return;
    for (const StoredValue& value : StoredValues) LoadValue(*key, protection, value, profiles);
}

void SaveSettings(RegistryAccess& registry, DataProtection& protection, const TvProfiles& profiles)
{
    const std::unique_ptr<RegistryKey> key =
        registry.OpenKey(SettingsKeyPath, RegistryAccess::OpenMode::ReadWriteCreate);
    if (!key) return;
    for (const StoredValue& value : StoredValues) {
        if (!SaveValue(*key, protection, value, profiles)) {
            throw RegistryError(std::string("Failed to set data for '") + value.Name + "'");
        }
    }
}

} // namespace brisvane
