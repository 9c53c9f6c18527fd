// The stored pairing key's form, held from outside the program's own adapter:
// a key sealed by the system's data protection directly, the way every earlier
// version stored it (the key's bytes without a terminating zero, for the current
// user, no extra entropy), must load; and what the program saves must open with
// the system's call the same way. A change of flags, entropy or layout inside the
// adapter still round-trips through itself, but would lose every user's stored key.
#include <windows.h>
#include <dpapi.h>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "RawRegistry.h"
#include "settings/SettingsStore.h"
#include "settings/Win32Settings.h"

namespace brisvane {
namespace {

using test::DeleteTamrock;
using test::GetRaw;
using test::PutRaw;
using test::RawValue;

// The system's own sealing of the key's bytes: no description, no entropy, no
// flags but the one that forbids a prompt.
ByteString SealedBySystem(std::string_view key)
{
    std::string plain(key);
    DATA_BLOB in{static_cast<DWORD>(plain.size()), reinterpret_cast<BYTE*>(plain.data())};
    DATA_BLOB out{};
    if (!CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) {
        ADD_FAILURE() << "CryptProtectData failed: " << GetLastError();
        return {};
    }
    ByteString sealed(out.pbData, out.pbData + out.cbData);
    LocalFree(out.pbData);
    return sealed;
}

// The system's own opening, as above; nullopt when it refuses.
std::optional<std::string> OpenedBySystem(const ByteString& sealed)
{
    ByteString copy(sealed);
    DATA_BLOB in{static_cast<DWORD>(copy.size()), copy.data()};
    DATA_BLOB out{};
    if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) {
        return std::nullopt;
    }
    std::string plain(reinterpret_cast<const char*>(out.pbData), out.cbData);
    LocalFree(out.pbData);
    return plain;
}

// Keys as users have them: digits, the empty key (stored sealed like any other),
// and one with a byte above 127 (the texts are 8-bit).
class StoredKeyFormatTest : public ::testing::TestWithParam<std::string_view> {
protected:
    void SetUp() override { DeleteTamrock(); }
    void TearDown() override { DeleteTamrock(); }

    std::unique_ptr<RegistryAccess> registry = MakeWin32Registry();
    std::unique_ptr<DataProtection> protection = MakeWin32DataProtection();
};

TEST_P(StoredKeyFormatTest, AKeySealedByTheSystemLoads)
{
    const std::string_view key = GetParam();
    PutRaw("TV1_PASS", REG_BINARY, SealedBySystem(key));
    PutRaw("TV2_PASS", REG_BINARY, SealedBySystem("2222"));

    TvProfiles profiles;
    LoadSettings(*registry, *protection, profiles);
    EXPECT_EQ(key, profiles[1].PairingKey);
    EXPECT_EQ("2222", profiles[2].PairingKey);
}

TEST_P(StoredKeyFormatTest, WhatTheProgramSavesOpensWithTheSystem)
{
    const std::string_view key = GetParam();
    TvProfiles profiles;
    profiles[1] = {"One", "127.0.9.1", std::string(key)};
    profiles[2] = {"Two", "127.0.9.2", "2222"};
    SaveSettings(*registry, *protection, profiles);

    for (const auto& [name, expected] : {std::pair{"TV1_PASS", key}, std::pair{"TV2_PASS", std::string_view("2222")}}) {
        const RawValue value = GetRaw(name);
        EXPECT_EQ(static_cast<DWORD>(REG_BINARY), value.Type) << name;
        const std::optional<std::string> opened = OpenedBySystem(value.Bytes);
        ASSERT_TRUE(opened.has_value()) << name << ": the system cannot open it, error " << GetLastError();
        // Byte for byte: no terminating zero, nothing added.
        EXPECT_EQ(expected, *opened) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Keys, StoredKeyFormatTest,
                         ::testing::Values(std::string_view("111111"), std::string_view(""),
                                           std::string_view("90\xE9"
                                                            "12")),
                         [](const ::testing::TestParamInfo<std::string_view>& info) {
                             switch (info.index) {
                             case 0:
                                 return std::string("Digits");
                             case 1:
                                 return std::string("Empty");
                             default:
                                 return std::string("HighByte");
                             }
                         });

} // namespace
} // namespace brisvane
