// A reversible stand-in for the per-user data protection: a marker and the
// bytes scrambled, so a protected key never shows its text. Anything without
// the marker fails to unprotect, as foreign or damaged data does.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "settings/DataProtection.h"

namespace brisvane::test {

class FakeDataProtection final : public DataProtection {
public:
    FakeDataProtection() = default;

    std::optional<ByteString> Protect(std::string_view text) override;
    std::optional<std::string> Unprotect(const ByteString& data) override;

    // What Protect makes of a text, for setting up stored values.
    static ByteString Sealed(std::string_view text);

    void FailProtect(bool fail) { failProtect_ = fail; }
    [[nodiscard]] int ProtectCalls() const { return protectCalls_; }
    [[nodiscard]] int UnprotectCalls() const { return unprotectCalls_; }

private:
    bool failProtect_ = false;
    int protectCalls_ = 0;
    int unprotectCalls_ = 0;
};

} // namespace brisvane::test
