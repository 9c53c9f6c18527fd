// The settings store over the real registry and the real data protection.
// Runs in the private Wine prefix of scripts/with-wine; each test still
// removes HKCU\Software\Tamrock before and after itself.
#include "settings/Win32Settings.h"

#include <windows.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "RawRegistry.h"
#include "settings/SettingsStore.h"

namespace brisvane {

// Stands outside the unnamed namespace so that googletest's EXPECT_EQ finds it by
// argument-dependent lookup. All three fields count, so one comparison of a profile also catches a
// wrong address or key.
bool operator==(const TvProfile& a, const TvProfile& b)
{
    return a.Name == b.Name && a.IpAddress == b.IpAddress && a.PairingKey == b.PairingKey;
}

// Looked up by googletest in the same way; without it a failed comparison would print the
// profile's raw bytes instead of its texts.
void PrintTo(const TvProfile& p, std::ostream* os)
{
    *os << "{" << p.Name << ", " << p.IpAddress << ", " << p.PairingKey << "}";
}

namespace {

using test::DeleteTamrock;
using test::GetRaw;
using test::Hkey;
using test::KeyExists;
using test::PutRaw;
using test::RawValue;

// The key above SettingsKeyPath. Its absence proves that nothing at all was left behind, which
// checking the lower path alone would not.
constexpr const char* Parent = test::TamrockKeyPath;

// Copies exactly the view's length, embedded zeros included. A view made from a plain literal ends
// before the terminating zero, so a test that wants the zero stored passes the length itself.
ByteString Bytes(std::string_view text)
{
    return ByteString(text.begin(), text.end());
}

bool Contains(const ByteString& haystack, std::string_view needle)
{
    return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}

// Profile 1 has bytes above 127 in its name; profile 2 has an empty name and an empty key, so one
// save covers both edges.
TvProfiles Sample()
{
    TvProfiles profiles;
    profiles[1] = {"Salon \xE9t\xE9", "127.0.9.1", "111111"};
    profiles[2] = {"", "127.0.9.2", ""};
    return profiles;
}

class Win32SettingsTest : public ::testing::Test {
protected:
    void SetUp() override { DeleteTamrock(); }
    void TearDown() override { DeleteTamrock(); }

    // Starts from fresh profiles each time, so a result cannot be left over from an earlier load.
    // An error from LoadSettings passes through to the test.
    TvProfiles Load()
    {
        TvProfiles profiles;
        LoadSettings(*registry, *protection, profiles);
        return profiles;
    }

    std::unique_ptr<RegistryAccess> registry = MakeWin32Registry();
    std::unique_ptr<DataProtection> protection = MakeWin32DataProtection();
};

TEST_F(Win32SettingsTest, WithoutAKeyLoadsTheDefaultsAndCreatesNothing)
{
    const TvProfiles profiles = Load();
    EXPECT_EQ(DefaultProfile(1), profiles[1]);
    EXPECT_EQ(DefaultProfile(2), profiles[2]);
    EXPECT_FALSE(KeyExists(Parent));
}

TEST_F(Win32SettingsTest, SavesAndLoadsBackThroughTheRealRegistry)
{
    SaveSettings(*registry, *protection, Sample());
    ASSERT_TRUE(KeyExists(SettingsKeyPath));

    const RawValue name = GetRaw("TV1_NAME");
    EXPECT_EQ(static_cast<DWORD>(REG_SZ), name.Type);
    // Ten bytes: nine of text and the terminating zero, which is stored with the value.
    EXPECT_EQ(Bytes(std::string_view("Salon \xE9t\xE9\0", 10)), name.Bytes);
    // An empty name is stored as its terminator alone, not as a value without bytes.
    EXPECT_EQ(ByteString{0}, GetRaw("TV2_NAME").Bytes);
    for (const char* key : {"TV1_PASS", "TV2_PASS"}) {
        const RawValue pass = GetRaw(key);
        EXPECT_EQ(static_cast<DWORD>(REG_BINARY), pass.Type) << key;
        EXPECT_FALSE(pass.Bytes.empty()) << key; // an empty key is protected too
    }
    EXPECT_FALSE(Contains(GetRaw("TV1_PASS").Bytes, "111111"));

    const TvProfiles loaded = Load();
    EXPECT_EQ(Sample()[1], loaded[1]);
    EXPECT_EQ(Sample()[2], loaded[2]);
}

TEST_F(Win32SettingsTest, TakesStoredStringsAsTheyAre)
{
    // Eleven bytes with a zero after the fifth: the text ends there, so "Back" is not loaded.
    PutRaw("TV1_NAME", REG_SZ, Bytes(std::string_view("Front\0Back\0", 11)));
    // A number type without any bytes loads as an empty name and raises no error.
    PutRaw("TV2_NAME", REG_DWORD, {});
    // The variable must come back unexpanded, although the type invites expansion.
    PutRaw("TV1_IP", REG_EXPAND_SZ, Bytes(std::string_view("%SystemRoot%\0", 13)));
    // A lone terminator is a stored empty address and must not be replaced by the default one.
    PutRaw("TV2_IP", REG_SZ, Bytes(std::string_view("\0", 1)));
    PutRaw("TV1_PASS", REG_SZ, Bytes("4242")); // no terminator
    const TvProfiles profiles = Load();
    EXPECT_EQ((TvProfile{"Front", "%SystemRoot%", "4242"}), profiles[1]);
    EXPECT_EQ((TvProfile{"", "", ""}), profiles[2]);
}

TEST_F(Win32SettingsTest, LoadsLargeValues)
{
    // 1,048,576 characters and no terminator: the name must come back whole, with nothing cut off
    // at the end.
    const std::string large(1u << 20, 'n');
    PutRaw("TV2_NAME", REG_SZ, Bytes(large));
    // As large, but not sealed data, so the key comes out empty.
    PutRaw("TV2_PASS", REG_BINARY, ByteString(1u << 20, 0xCC));
    const TvProfiles profiles = Load();
    EXPECT_EQ(large, profiles[2].Name);
    EXPECT_EQ("", profiles[2].PairingKey);
}

TEST_F(Win32SettingsTest, LoadsFromAKeyThatGrantsOnlyReading)
{
    PutRaw("TV1_NAME", REG_SZ, Bytes(std::string_view("Read only\0", 10)));
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    // A protected list with a single entry, read access for everyone; being protected, it takes no
    // inherited entries that could grant more.
    ASSERT_TRUE(
        ConvertStringSecurityDescriptorToSecurityDescriptorA("D:P(A;;KR;;;WD)", SDDL_REVISION_1, &descriptor, nullptr));
    HKEY raw = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CURRENT_USER, SettingsKeyPath, 0, WRITE_DAC, &raw));
    const Hkey key(raw);
    const LONG set = RegSetKeySecurity(key.get(), DACL_SECURITY_INFORMATION, descriptor);
    // Freed before the result is asserted, because a failed ASSERT leaves the test at once.
    LocalFree(descriptor);
    ASSERT_EQ(ERROR_SUCCESS, set);
    HKEY probe = nullptr;
    // Proves that the list is in force: if full access were still granted, the load below would
    // show nothing about read-only keys.
    const LONG full = RegOpenKeyExA(HKEY_CURRENT_USER, SettingsKeyPath, 0, KEY_ALL_ACCESS, &probe);
    if (full == ERROR_SUCCESS) RegCloseKey(probe);
    EXPECT_EQ(ERROR_ACCESS_DENIED, full);

    EXPECT_EQ("Read only", Load()[1].Name);
}

TEST_F(Win32SettingsTest, ANumberAsTv1IpStopsLoadingWithAnError)
{
    PutRaw("TV1_NAME", REG_SZ, Bytes(std::string_view("One\0", 4)));
    PutRaw("TV2_NAME", REG_SZ, Bytes(std::string_view("Two\0", 4)));
    const DWORD number = 0x0100007F;
    PutRaw("TV1_IP", REG_DWORD,
           ByteString(reinterpret_cast<const BYTE*>(&number), reinterpret_cast<const BYTE*>(&number) + sizeof number));
    PutRaw("TV2_IP", REG_SZ, Bytes(std::string_view("127.0.9.2\0", 10)));

    // Kept outside the try block, and not loaded through Load(), so that what was filled in before
    // the error can still be examined.
    TvProfiles profiles;
    try {
        LoadSettings(*registry, *protection, profiles);
        ADD_FAILURE() << "loading did not fail";
    } catch (const RegistryError& error) {
        EXPECT_STREQ("Invalid data type for 'TV1_IP'", error.what());
    }
    EXPECT_EQ((TvProfile{"One", "192.168.0.40", ""}), profiles[1]);
    EXPECT_EQ((TvProfile{"Two", "192.168.0.50", ""}), profiles[2]);
    // The key was closed: it can be deleted at once.
    DeleteTamrock();
    EXPECT_FALSE(KeyExists(Parent));
}

TEST_F(Win32SettingsTest, APlainKeyIsProtectedByTheNextSave)
{
    PutRaw("TV1_PASS", REG_SZ, Bytes(std::string_view("123456\0", 7)));
    TvProfiles profiles = Load();
    // Asserted, since the save below proves nothing unless the plain key was loaded first.
    ASSERT_EQ("123456", profiles[1].PairingKey);

    SaveSettings(*registry, *protection, profiles);
    const RawValue pass = GetRaw("TV1_PASS");
    EXPECT_EQ(static_cast<DWORD>(REG_BINARY), pass.Type);
    EXPECT_FALSE(Contains(pass.Bytes, "123456"));
    EXPECT_EQ("123456", Load()[1].PairingKey);
}

TEST_F(Win32SettingsTest, AKeyThatCannotBeUnprotectedIsEmptyAndLoadingGoesOn)
{
    PutRaw("TV1_PASS", REG_BINARY, Bytes("garbage, not protected data"));
    const std::optional<ByteString> sealed = protection->Protect("2222");
    ASSERT_TRUE(sealed.has_value());
    PutRaw("TV2_PASS", REG_BINARY, *sealed);
    const TvProfiles profiles = Load();
    // A failure empties only its own key; the second one, sealed properly, still loads.
    EXPECT_EQ("", profiles[1].PairingKey);
    EXPECT_EQ("2222", profiles[2].PairingKey);
}

TEST_F(Win32SettingsTest, DataProtectionRoundTripsAndRejectsGarbage)
{
    // The last text is ten bytes, eight digits and two bytes outside printable ASCII, so the
    // length has to survive as well as the content.
    for (const std::string_view text :
         {std::string_view(""), std::string_view("0"), std::string_view("31415926\xFF\x01", 10)}) {
        const std::optional<ByteString> sealed = protection->Protect(text);
        ASSERT_TRUE(sealed.has_value());
        EXPECT_FALSE(sealed->empty());
        const std::optional<std::string> plain = protection->Unprotect(*sealed);
        ASSERT_TRUE(plain.has_value());
        EXPECT_EQ(text, *plain);
    }
    // Short, long and empty input are each refused with an empty optional, not with an exception.
    EXPECT_FALSE(protection->Unprotect(Bytes("garbage")).has_value());
    EXPECT_FALSE(protection->Unprotect(ByteString(4096, 0x01)).has_value());
    EXPECT_FALSE(protection->Unprotect({}).has_value());
}

TEST_F(Win32SettingsTest, AKeyThatCannotBeCreatedWritesNothingAndReportsNothing)
{
    // A volatile key cannot hold a lasting subkey, so creating the settings key
    // under it fails. (Wine does not check a parent's access list when a subkey
    // is created, so a read-only parent would not do here.)
    HKEY raw = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, Parent, 0, nullptr, REG_OPTION_VOLATILE, KEY_WRITE,
                                             nullptr, &raw, nullptr));
    // Closing the handle does not remove a volatile key, so it is still in the way when the save
    // runs.
    RegCloseKey(raw);

    EXPECT_NO_THROW(SaveSettings(*registry, *protection, Sample()));
    EXPECT_TRUE(KeyExists(Parent));
    EXPECT_FALSE(KeyExists(SettingsKeyPath));
}

} // namespace
} // namespace brisvane
