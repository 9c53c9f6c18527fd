// The six registry values that hold the two profiles, in the order in which
// they are read and written, and the decoding of one value's raw data.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "settings/DataProtection.h"
#include "settings/RegistryAccess.h"
#include "settings/TvProfile.h"

namespace brisvane {

enum class StoredKind {
    Text,      // a name or an address: a plain string
    PairingKey // protected binary; a plain string written by older versions is still read
};

struct StoredValue {
    const char* Name;
    int Tv; // profile number, 1 or 2
    std::string TvProfile::*Field;
    StoredKind Kind;
};

inline constexpr std::array<StoredValue, 6> StoredValues{{
    {"TV1_NAME", 1, &TvProfile::Name, StoredKind::Text},
    {"TV2_NAME", 2, &TvProfile::Name, StoredKind::Text},
    {"TV1_IP", 1, &TvProfile::IpAddress, StoredKind::Text},
    {"TV2_IP", 2, &TvProfile::IpAddress, StoredKind::Text},
    {"TV1_PASS", 1, &TvProfile::PairingKey, StoredKind::PairingKey},
    {"TV2_PASS", 2, &TvProfile::PairingKey, StoredKind::PairingKey},
}};

// A stored string: its bytes up to the first zero byte, or all of them when
// there is none (a value written without its terminator).
std::string TextUpToFirstZero(const ByteString& bytes);

// What one stored value means for its field. Data of length 0 is the empty
// text whatever its type. Empty result: a protected key that cannot be
// unprotected, so the field keeps its default. Throws RegistryError
// "Invalid data type for '<name>'" for a type the value does not accept.
std::optional<std::string> DecodeStoredValue(const StoredValue& value, const RegistryData& data,
                                             DataProtection& protection);

} // namespace brisvane
