// Loading the profiles from whatever another program may have left in the
// registry: the load either ends with the fields the stored values call for,
// or stops with the one registry error for the first value of a wrong type.
// Nothing else may come out of it, and it must neither write nor leave a key open.
#include <array>
#include <exception>
#include <string_view>

#include "fuzz/FuzzChecks.h"
#include "settings/SettingsStore.h"
#include "settings/StoredValues.h"
#include "support/settings/FakeDataProtection.h"
#include "support/settings/InMemoryRegistry.h"

namespace brisvane::fuzz {
namespace {

using test::FakeDataProtection;
using test::InMemoryRegistry;

// The types a value may carry: the accepted ones, common wrong ones, and
// numbers no program should write.
constexpr std::array<std::uint32_t, 8> StoredTypes{
    RegistryType::None,  RegistryType::String,      RegistryType::ExpandString, RegistryType::Binary,
    RegistryType::Dword, RegistryType::MultiString, RegistryType::Qword,        0xFFFFFFFFu,
};

struct Stored {
    bool Present = false;
    RegistryData Data;
    bool Sealed = false; // the bytes are protected data the fake can unprotect
    std::string Plain;   // what was sealed
};

class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
    std::string Bytes(std::size_t count)
    {
        const std::size_t take = std::min(count, size_ - at_);
        std::string bytes(reinterpret_cast<const char*>(data_ + at_), take);
        at_ += take;
        return bytes;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

Stored Decode(Input& input)
{
    const std::uint8_t flags = input.Byte();
    const std::uint8_t length = input.Byte();
    Stored stored;
    stored.Present = (flags & 0x01) != 0;
    stored.Data.Type = StoredTypes[(flags >> 1) & 0x07];
    stored.Sealed = (flags & 0x10) != 0;
    const std::string bytes = input.Bytes(length);
    if (stored.Sealed) {
        stored.Plain = bytes;
        stored.Data.Bytes = FakeDataProtection::Sealed(bytes);
    } else {
        stored.Data.Bytes.assign(bytes.begin(), bytes.end());
    }
    return stored;
}

bool IsString(std::uint32_t type)
{
    return type == RegistryType::String || type == RegistryType::ExpandString;
}

std::string UpToZero(std::string_view text)
{
    return std::string(text.substr(0, text.find('\0')));
}

// What loading must give: the fields, and the error text when it must stop.
struct Expected {
    TvProfiles Profiles;
    std::string Error;
};

Expected Model(bool keyReadable, const std::array<Stored, 6>& stored)
{
    Expected expected;
    for (int tv = 1; tv <= TvProfiles::Count; ++tv) expected.Profiles[tv] = DefaultProfile(tv);
    if (!keyReadable) return expected;
    for (std::size_t i = 0; i < StoredValues.size(); ++i) {
        const StoredValue& value = StoredValues[i];
        const Stored& s = stored[i];
        std::string& field = expected.Profiles[value.Tv].*value.Field;
        if (!s.Present) continue;
        const ByteString& bytes = s.Data.Bytes;
        if (bytes.empty()) {
            field.clear();
        } else if (IsString(s.Data.Type)) {
            field = UpToZero(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        } else if (value.Kind == StoredKind::PairingKey && s.Data.Type == RegistryType::Binary) {
            if (s.Sealed) field = UpToZero(s.Plain); // unsealable data keeps the default
        } else {
            expected.Error = std::string("Invalid data type for '") + value.Name + "'";
            return expected;
        }
    }
    return expected;
}

std::string CompareProfiles(const TvProfiles& got, const TvProfiles& want)
{
    for (const StoredValue& value : StoredValues) {
        if (got[value.Tv].*value.Field != want[value.Tv].*value.Field) {
            return std::string("wrong field for ") + value.Name;
        }
    }
    return {};
}

} // namespace

std::string CheckSettingsLoad(const std::uint8_t* data, std::size_t size)
{
    Input input(data, size);
    const std::uint8_t keyFlags = input.Byte();
    const bool keyExists = (keyFlags & 0x01) != 0;
    const bool keyDenied = (keyFlags & 0x02) != 0;
    std::array<Stored, 6> stored;
    for (Stored& s : stored) s = Decode(input);

    InMemoryRegistry registry;
    if (keyExists) {
        registry.CreateKey(SettingsKeyPath);
        for (std::size_t i = 0; i < stored.size(); ++i) {
            if (stored[i].Present) registry.SetValue(SettingsKeyPath, StoredValues[i].Name, stored[i].Data);
        }
    }
    if (keyDenied) registry.DenyAccess(SettingsKeyPath);
    const std::size_t keysBefore = registry.KeyCount();

    FakeDataProtection protection;
    TvProfiles profiles;
    profiles[1] = {"stale", "stale", "stale"}; // loading must replace whatever was there
    profiles[2] = {"stale", "stale", "stale"};
    std::string error;
    try {
        LoadSettings(registry, protection, profiles);
    } catch (const RegistryError& e) {
        error = e.what();
        if (error.empty()) return "a registry error without a message";
    } catch (const std::exception& e) {
        return std::string("unexpected exception: ") + e.what();
    } catch (...) {
        return "unexpected exception of an unknown type";
    }

    if (registry.OpenHandles() != 0) return "a key was left open";
    if (!registry.Writes().empty()) return "loading wrote a value";
    if (registry.KeyCount() != keysBefore) return "loading created a key";

    const Expected expected = Model(keyExists && !keyDenied, stored);
    if (error != expected.Error) return "error '" + error + "', expected '" + expected.Error + "'";
    return CompareProfiles(profiles, expected.Profiles);
}

} // namespace brisvane::fuzz
