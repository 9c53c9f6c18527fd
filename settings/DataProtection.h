// Per-user data protection for the stored pairing keys. The Win32 adapter
// uses the system's service; tests use a reversible fake.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "settings/RegistryAccess.h"

namespace brisvane {

class DataProtection {
public:
    virtual ~DataProtection() = default;
    DataProtection(const DataProtection&) = delete;
    DataProtection& operator=(const DataProtection&) = delete;

    // The protected form of the text's bytes (no terminating zero); empty on failure.
    [[nodiscard]] virtual std::optional<ByteString> Protect(std::string_view text) = 0;
    // The bytes that were protected; empty when the data cannot be unprotected
    // (another user's data, damaged data, anything that is not protected data).
    [[nodiscard]] virtual std::optional<std::string> Unprotect(const ByteString& data) = 0;

protected:
    DataProtection() = default;
};

} // namespace brisvane
