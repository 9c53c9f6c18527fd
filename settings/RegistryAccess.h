// The narrow view of the registry that the settings store needs. The Win32
// adapter maps it onto HKEY_CURRENT_USER; tests use an in-memory registry.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brisvane {

using ByteString = std::vector<std::uint8_t>;

// Registry value types, numbered as Windows numbers them, so the adapter
// passes them through unchanged. A stored type can be any 32-bit number.
namespace RegistryType {
inline constexpr std::uint32_t None = 0;
inline constexpr std::uint32_t String = 1;       // REG_SZ
inline constexpr std::uint32_t ExpandString = 2; // REG_EXPAND_SZ
inline constexpr std::uint32_t Binary = 3;       // REG_BINARY
inline constexpr std::uint32_t Dword = 4;        // REG_DWORD
inline constexpr std::uint32_t MultiString = 7;  // REG_MULTI_SZ
inline constexpr std::uint32_t Qword = 11;       // REG_QWORD
} // namespace RegistryType

// A value exactly as stored: its type and its raw bytes, untrusted.
struct RegistryData {
    std::uint32_t Type = RegistryType::None;
    ByteString Bytes;
};

// One open key. Destroying the object closes the key, so a key is released
// on every path out of an operation, also when it throws.
class RegistryKey {
public:
    virtual ~RegistryKey() = default;
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;

    // True for a value of any type, also one with no data.
    [[nodiscard]] virtual bool ValueExists(std::string_view name) = 0;
    // The raw type and bytes; empty when the value is missing or cannot be read.
    [[nodiscard]] virtual std::optional<RegistryData> ReadValue(std::string_view name) = 0;
    // Replaces any value of that name, whatever its former type. False on failure.
    // A string is stored as its 8-bit characters and one terminating zero byte.
    [[nodiscard]] virtual bool WriteString(std::string_view name, std::string_view text) = 0;
    [[nodiscard]] virtual bool WriteBinary(std::string_view name, const ByteString& bytes) = 0;

protected:
    RegistryKey() = default;
};

// The current user's part of the registry. Paths are relative to its root,
// without a leading backslash.
class RegistryAccess {
public:
    enum class OpenMode {
        Read,           // an existing key, read access only
        ReadWriteCreate // read and write access, creating every missing key on the path
    };

    virtual ~RegistryAccess() = default;
    RegistryAccess(const RegistryAccess&) = delete;
    RegistryAccess& operator=(const RegistryAccess&) = delete;

    // Null when the key does not exist (Read), cannot be created, or access is refused.
    [[nodiscard]] virtual std::unique_ptr<RegistryKey> OpenKey(std::string_view path, OpenMode mode) = 0;

protected:
    RegistryAccess() = default;
};

} // namespace brisvane
