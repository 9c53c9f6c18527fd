// A registry held in memory, for tests and fuzzing of the settings store.
// Key paths and value names compare without regard to ASCII case, as in
// the Windows registry. Faults can be injected per key and per value.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "settings/RegistryAccess.h"

namespace brisvane::test {

class InMemoryRegistry final : public RegistryAccess {
public:
    InMemoryRegistry();

    std::unique_ptr<RegistryKey> OpenKey(std::string_view path, OpenMode mode) override;

    // Set-up, bypassing every injected fault.
    void CreateKey(std::string_view path); // with all missing parents
    void SetValue(std::string_view path, std::string_view name, RegistryData data);
    void SetString(std::string_view path, std::string_view name, std::string_view text,
                   std::uint32_t type = RegistryType::String); // text and one zero byte

    // Inspection.
    [[nodiscard]] bool KeyExists(std::string_view path) const;
    [[nodiscard]] std::size_t KeyCount() const;
    [[nodiscard]] std::optional<RegistryData> Value(std::string_view path, std::string_view name) const;
    [[nodiscard]] std::size_t ValueCount(std::string_view path) const;

    // Faults.
    void DenyAccess(std::string_view path);   // the key cannot be opened in any mode
    void FailWritesTo(std::string_view name); // writing this value name fails

    // What the code under test did.
    [[nodiscard]] const std::vector<OpenMode>& Opens() const;
    [[nodiscard]] const std::vector<std::string>& Writes() const; // value names, in order
    [[nodiscard]] int OpenHandles() const;                        // keys not yet closed

    struct State; // shared with the open keys, so a key may outlive the registry

private:
    std::shared_ptr<State> state_;
};

} // namespace brisvane::test
