#include "settings/StoredValues.h"

#include <algorithm>

#include "settings/SettingsStore.h"

namespace brisvane {

namespace {

bool IsStringType(std::uint32_t type)
{
    return type == RegistryType::String || type == RegistryType::ExpandString;
}

[[noreturn]] void ThrowInvalidType(const StoredValue& value)
{
    throw RegistryError(std::string("Invalid data type for '") + value.Name + "'");
}

} // namespace

std::string TextUpToFirstZero(const ByteString& bytes)
{
    const auto end = std::find(bytes.begin(), bytes.end(), std::uint8_t{0});
    return std::string(bytes.begin(), end);
}

std::optional<std::string> DecodeStoredValue(const StoredValue& value, const RegistryData& data,
                                             DataProtection& protection)
{
    if (data.Bytes.empty()) return std::string();
    // Environment references in an expandable string are kept as written.
    if (IsStringType(data.Type)) return TextUpToFirstZero(data.Bytes);
    if (value.Kind == StoredKind::PairingKey && data.Type == RegistryType::Binary) {
        std::optional<std::string> key = protection.Unprotect(data.Bytes);
        if (!key) return std::nullopt;
        // The key goes into an edit field and a request as a C string; a zero
        // byte in the unprotected data would end it there anyway.
        if (const std::size_t zero = key->find('\0'); zero != std::string::npos) key->resize(zero);
        return key;
    }
    ThrowInvalidType(value);
}

} // namespace brisvane
