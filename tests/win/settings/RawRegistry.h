// The settings key read and written with the registry's own calls, beside the
// program's adapter: what a test plants there and what it finds stored.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include "base/UniqueHandle.h"
#include "settings/SettingsStore.h"

namespace brisvane::test {

inline constexpr const char* TamrockKeyPath = "Software\\Tamrock";

struct HkeyTraits {
    using Handle = HKEY;
    static constexpr HKEY Invalid() noexcept { return nullptr; }
    static void Close(HKEY key) noexcept { RegCloseKey(key); }
};
using Hkey = UniqueHandle<HkeyTraits>;

inline bool KeyExists(const char* path)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

// Removes HKCU\Software\Tamrock and everything below it.
inline void DeleteTamrock()
{
    const LONG status = RegDeleteTreeA(HKEY_CURRENT_USER, TamrockKeyPath);
    ASSERT_TRUE(status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND) << status;
    // Some systems leave the emptied key itself behind.
    if (KeyExists(TamrockKeyPath)) {
        ASSERT_EQ(ERROR_SUCCESS, RegDeleteKeyA(HKEY_CURRENT_USER, TamrockKeyPath));
    }
    ASSERT_FALSE(KeyExists(TamrockKeyPath));
}

// Stores a value of the settings key as it is given: any type, any bytes.
inline void PutRaw(const char* name, DWORD type, const ByteString& bytes)
{
    HKEY raw = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, SettingsKeyPath, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                             KEY_WRITE, nullptr, &raw, nullptr));
    const Hkey key(raw);
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key.get(), name, 0, type, bytes.empty() ? nullptr : bytes.data(),
                                            static_cast<DWORD>(bytes.size())));
}

struct RawValue {
    DWORD Type = REG_NONE;
    ByteString Bytes;
};

// A value of the settings key as stored: its type and its bytes, unexpanded.
inline RawValue GetRaw(const char* name)
{
    RawValue raw;
    DWORD size = 0;
    EXPECT_EQ(ERROR_SUCCESS, RegGetValueA(HKEY_CURRENT_USER, SettingsKeyPath, name, RRF_RT_ANY | RRF_NOEXPAND,
                                          &raw.Type, nullptr, &size));
    raw.Bytes.resize(size);
    EXPECT_EQ(ERROR_SUCCESS, RegGetValueA(HKEY_CURRENT_USER, SettingsKeyPath, name, RRF_RT_ANY | RRF_NOEXPAND,
                                          &raw.Type, raw.Bytes.data(), &size));
    raw.Bytes.resize(size);
    return raw;
}

} // namespace brisvane::test
