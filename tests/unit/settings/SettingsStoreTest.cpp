// Loading and saving the two profiles against an in-memory registry.
#include "settings/SettingsStore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "settings/StoredValues.h"
#include "support/settings/FakeDataProtection.h"
#include "support/settings/InMemoryRegistry.h"

namespace brisvane {

// Stays outside the unnamed namespace because gtest's templates find it through argument-dependent
// lookup on TvProfile. EXPECT_EQ on whole profiles compares with it, so a difference in name,
// address or pairing key is enough to fail.
bool operator==(const TvProfile& a, const TvProfile& b)
{
    return a.Name == b.Name && a.IpAddress == b.IpAddress && a.PairingKey == b.PairingKey;
}

// Found by gtest the same way as the operator above; it makes a failed comparison show the three
// texts of a profile.
void PrintTo(const TvProfile& p, std::ostream* os)
{
    *os << "{" << p.Name << ", " << p.IpAddress << ", " << p.PairingKey << "}";
}

namespace {

using test::FakeDataProtection;
using test::InMemoryRegistry;
using OpenMode = RegistryAccess::OpenMode;

// Tests put their values under this path before loading and look here after saving, so it has to
// name the same key that LoadSettings and SaveSettings open, apart from letter case.
constexpr const char* Key = "Software\\Tamrock\\Brisvane";

// Adds no terminator and copies as many bytes as the view is long, so a test can store text that
// lacks its final zero or has a zero in the middle.
ByteString Bytes(std::string_view text)
{
    return ByteString(text.begin(), text.end());
}
// The form in which saving stores names and addresses: "Salon" becomes six bytes, the last one
// zero.
ByteString Terminated(std::string_view text)
{
    ByteString bytes = Bytes(text);
    bytes.push_back(0);
    return bytes;
}

// Profiles are indexed by TV number, 1 and 2. The marker texts differ from the defaults and from
// what the tests store, so anything that loading fails to replace shows up in a comparison.
TvProfiles Junk()
{
    TvProfiles profiles;
    profiles[1] = {"junk1", "junk1", "junk1"};
    profiles[2] = {"junk2", "junk2", "junk2"};
    return profiles;
}

// \xE9 is a single byte above the ASCII range, which checks that names pass through as raw bytes.
// The pairing keys are easy to recognise, since a later test searches the stored bytes for them.
TvProfiles Sample()
{
    TvProfiles profiles;
    profiles[1] = {"Salon", "127.0.9.1", "111111"};
    profiles[2] = {"Cuisine \xE9t\xE9", "127.0.9.2", "222222"};
    return profiles;
}

// gtest builds a new fixture for each test, so the registry starts empty and the call counters at
// zero. Within one test both keep adding up, which is why loops that need a clean start create
// their own InMemoryRegistry.
class SettingsStoreTest : public ::testing::Test {
protected:
    // Catches nothing: a RegistryError thrown here fails the calling test, so tests that expect
    // one use LoadError instead.
    TvProfiles Load()
    {
        TvProfiles profiles = Junk(); // loading must not keep anything of what was there
        LoadSettings(registry, protection, profiles);
        return profiles;
    }

    // The message of the RegistryError that loading throws; fails the test when none.
    std::string LoadError(TvProfiles& profiles)
    {
        // The profiles come in by reference because loading fills them as it goes; after the throw
        // the caller can still inspect what was read up to then.
        try {
            LoadSettings(registry, protection, profiles);
        } catch (const RegistryError& error) {
            return error.what();
        }
        ADD_FAILURE() << "loading did not fail";
        return {};
    }

    // Counterpart of LoadError for saving. ADD_FAILURE does not end the test, so the empty text
    // returned after it goes on into the caller's comparison.
    std::string SaveError(const TvProfiles& profiles)
    {
        try {
            SaveSettings(registry, protection, profiles);
        } catch (const RegistryError& error) {
            return error.what();
        }
        ADD_FAILURE() << "saving did not fail";
        return {};
    }

    InMemoryRegistry registry;
    FakeDataProtection protection;
};

TEST_F(SettingsStoreTest, WithoutAKeyLoadsTheDefaultsAndCreatesNothing)
{
    const TvProfiles profiles = Load();
    EXPECT_EQ((TvProfile{"TV1-47", "192.168.0.40", ""}), profiles[1]);
    EXPECT_EQ((TvProfile{"TV2-27", "192.168.0.50", ""}), profiles[2]);
    EXPECT_EQ(0u, registry.KeyCount());
    EXPECT_EQ(std::vector<OpenMode>{OpenMode::Read}, registry.Opens());
}

TEST_F(SettingsStoreTest, AKeyThatCannotBeOpenedLeavesTheDefaults)
{
    // Filled in before access is denied, so that "stored" would appear in the profiles if loading
    // got past the refused open.
    for (const StoredValue& value : StoredValues) registry.SetString(Key, value.Name, "stored");
    registry.DenyAccess(Key);
    const TvProfiles profiles = Load();
    EXPECT_EQ(DefaultProfile(1), profiles[1]);
    EXPECT_EQ(DefaultProfile(2), profiles[2]);
    EXPECT_EQ(0, protection.UnprotectCalls());
}

TEST_F(SettingsStoreTest, AKeyHoldingOnlyTv2IpChangesOnlyThatField)
{
    registry.SetString(Key, "TV2_IP", "127.0.9.22");
    const TvProfiles profiles = Load();
    EXPECT_EQ(DefaultProfile(1), profiles[1]);
    EXPECT_EQ((TvProfile{"TV2-27", "127.0.9.22", ""}), profiles[2]);
    EXPECT_EQ(1u, registry.ValueCount(Key)); // loading writes nothing
    EXPECT_TRUE(registry.Writes().empty());
}

TEST_F(SettingsStoreTest, LoadsEveryStoredValue)
{
    registry.SetString(Key, "TV1_NAME", "Salon");
    registry.SetString(Key, "TV2_NAME", "");                                    // empty, not the default
    registry.SetString(Key, "TV1_IP", "%HOST%:80", RegistryType::ExpandString); // taken literally
    registry.SetValue(Key, "TV2_IP", {RegistryType::String, Bytes(std::string_view("10.0.0.2\0old", 12))});
    registry.SetString(Key, "TV1_PASS", "314159"); // plain, written earlier
    // The stored type decides how a pairing key is read: binary data goes through Unprotect, while
    // a string, as for TV1_PASS above, is used as it is.
    registry.SetValue(Key, "TV2_PASS", {RegistryType::Binary, FakeDataProtection::Sealed("271828")});
    const TvProfiles profiles = Load();
    EXPECT_EQ((TvProfile{"Salon", "%HOST%:80", "314159"}), profiles[1]);
    EXPECT_EQ((TvProfile{"", "10.0.0.2", "271828"}), profiles[2]);
}

TEST_F(SettingsStoreTest, ValueNamesIgnoreCaseLikeTheRegistry)
{
    registry.SetString("SOFTWARE\\tamrock\\BRISVANE", "tv1_name", "lower");
    EXPECT_EQ("lower", Load()[1].Name);
}

// Being empty counts before the type does: a Dword without bytes gives an empty text, although one
// with bytes is refused as an address. An empty value also differs from a missing one, which keeps
// the default.
TEST_F(SettingsStoreTest, AnEmptyValueOfAnyTypeEmptiesItsField)
{
    for (const std::uint32_t type : {RegistryType::String, RegistryType::Dword, RegistryType::Binary, 99u}) {
        SCOPED_TRACE(type);
        for (const StoredValue& value : StoredValues) registry.SetValue(Key, value.Name, {type, {}});
        const TvProfiles profiles = Load();
        EXPECT_EQ((TvProfile{"", "", ""}), profiles[1]);
        EXPECT_EQ((TvProfile{"", "", ""}), profiles[2]);
    }
    // Holds for the binary round too: a pairing key without bytes is emptied without asking for it
    // to be unprotected.
    EXPECT_EQ(0, protection.UnprotectCalls());
}

// Values are read by kind, not by TV: both names, both addresses, then both pairing keys. A
// failure at TV1_IP therefore leaves both names loaded and the other four fields at their
// defaults, not at the junk they held before.
TEST_F(SettingsStoreTest, ANumberAsTv1IpStopsLoadingThere)
{
    registry.SetString(Key, "TV1_NAME", "One");
    registry.SetString(Key, "TV2_NAME", "Two");
    registry.SetValue(Key, "TV1_IP", {RegistryType::Dword, {1, 0, 0, 127}});
    registry.SetString(Key, "TV2_IP", "127.0.9.2");
    registry.SetString(Key, "TV1_PASS", "1111");
    registry.SetValue(Key, "TV2_PASS", {RegistryType::Binary, FakeDataProtection::Sealed("2222")});

    TvProfiles profiles = Junk();
    EXPECT_EQ("Invalid data type for 'TV1_IP'", LoadError(profiles));
    EXPECT_EQ((TvProfile{"One", "192.168.0.40", ""}), profiles[1]);
    EXPECT_EQ((TvProfile{"Two", "192.168.0.50", ""}), profiles[2]);
    EXPECT_EQ(0, registry.OpenHandles()); // the key was closed on the way out
    EXPECT_EQ(0, protection.UnprotectCalls());
}

TEST_F(SettingsStoreTest, AWrongTypeNamesTheValueAndKeepsWhatWasReadBefore)
{
    for (std::size_t bad = 0; bad < StoredValues.size(); ++bad) {
        SCOPED_TRACE(StoredValues[bad].Name);
        InMemoryRegistry fresh;
        for (std::size_t i = 0; i < StoredValues.size(); ++i) {
            if (i == bad) {
                // A multi-string is refused for each of the six values, pairing keys included. It
                // needs content here, since an empty value would be accepted whatever its type.
                fresh.SetValue(Key, StoredValues[i].Name, {RegistryType::MultiString, Terminated("a")});
            } else {
                // Each value gets a text of its own, such as "vTV1_NAME", so a text that lands in
                // the wrong field is noticed.
                fresh.SetString(Key, StoredValues[i].Name, std::string("v") + StoredValues[i].Name);
            }
        }
        TvProfiles profiles = Junk();
        try {
            LoadSettings(fresh, protection, profiles);
            ADD_FAILURE() << "loading did not fail";
        } catch (const RegistryError& error) {
            EXPECT_EQ(std::string("Invalid data type for '") + StoredValues[bad].Name + "'", error.what());
        }
        for (std::size_t i = 0; i < StoredValues.size(); ++i) {
            const StoredValue& value = StoredValues[i];
            // Field is a pointer to member, applied to the profile that Tv selects. With bad = 2,
            // the values at 0 and 1 must hold their stored texts and those from 2 on their
            // defaults.
            const std::string expected =
                i < bad ? std::string("v") + value.Name : DefaultProfile(value.Tv).*value.Field;
            EXPECT_EQ(expected, profiles[value.Tv].*value.Field) << value.Name;
        }
        EXPECT_EQ(0, fresh.OpenHandles());
    }
}

// Unlike a wrong type, data that cannot be unprotected does not throw: it only empties that one
// pairing key. The two Unprotect calls show that the second key was still tried.
TEST_F(SettingsStoreTest, AKeyThatCannotBeUnprotectedIsEmptyAndLoadingGoesOn)
{
    registry.SetValue(Key, "TV1_PASS", {RegistryType::Binary, Bytes("not protected data")});
    registry.SetValue(Key, "TV2_PASS", {RegistryType::Binary, FakeDataProtection::Sealed("2222")});
    const TvProfiles profiles = Load();
    EXPECT_EQ("", profiles[1].PairingKey);
    EXPECT_EQ("2222", profiles[2].PairingKey);
    EXPECT_EQ(2, protection.UnprotectCalls());
}

TEST_F(SettingsStoreTest, SavingCreatesTheKeyAndWritesAllSixInOrder)
{
    SaveSettings(registry, protection, Sample());
    EXPECT_TRUE(registry.KeyExists("Software"));
    EXPECT_TRUE(registry.KeyExists("Software\\Tamrock"));
    EXPECT_TRUE(registry.KeyExists(Key));
    EXPECT_EQ(std::vector<OpenMode>{OpenMode::ReadWriteCreate}, registry.Opens());
    // Spelled out instead of taken from StoredValues, so that a change of order in that table
    // fails here.
    const std::vector<std::string> order = {"TV1_NAME", "TV2_NAME", "TV1_IP", "TV2_IP", "TV1_PASS", "TV2_PASS"};
    EXPECT_EQ(order, registry.Writes());

    const struct {
        const char* Name;
        RegistryData Stored;
    } expected[] = {
        {"TV1_NAME", {RegistryType::String, Terminated("Salon")}},
        {"TV2_NAME", {RegistryType::String, Terminated("Cuisine \xE9t\xE9")}},
        {"TV1_IP", {RegistryType::String, Terminated("127.0.9.1")}},
        {"TV2_IP", {RegistryType::String, Terminated("127.0.9.2")}},
        {"TV1_PASS", {RegistryType::Binary, FakeDataProtection::Sealed("111111")}},
        {"TV2_PASS", {RegistryType::Binary, FakeDataProtection::Sealed("222222")}},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.Name);
        const std::optional<RegistryData> stored = registry.Value(Key, e.Name);
        ASSERT_TRUE(stored.has_value());
        EXPECT_EQ(e.Stored.Type, stored->Type);
        EXPECT_EQ(e.Stored.Bytes, stored->Bytes);
    }
    EXPECT_EQ(0, registry.OpenHandles());

    // Unchanged or not, every save writes all six again.
    SaveSettings(registry, protection, Sample());
    EXPECT_EQ(12u, registry.Writes().size());
}

TEST_F(SettingsStoreTest, EmptyTextsAreSavedAsOneZeroByteAndAProtectedEmptyKey)
{
    TvProfiles empty;
    SaveSettings(registry, protection, empty);
    // The braces make a string of one zero byte, not one of length zero: an empty text is still
    // stored with its terminator.
    EXPECT_EQ(ByteString{0}, registry.Value(Key, "TV1_NAME")->Bytes);
    EXPECT_EQ(ByteString{0}, registry.Value(Key, "TV2_IP")->Bytes);
    const std::optional<RegistryData> key = registry.Value(Key, "TV2_PASS");
    EXPECT_EQ(RegistryType::Binary, key->Type);
    EXPECT_EQ(FakeDataProtection::Sealed(""), key->Bytes);
    EXPECT_EQ(2, protection.ProtectCalls());
}

TEST_F(SettingsStoreTest, SavingLeavesOtherValuesOfTheKeyAlone)
{
    registry.SetString(Key, "Theme", "dark");
    SaveSettings(registry, protection, Sample());
    EXPECT_EQ(Terminated("dark"), registry.Value(Key, "Theme")->Bytes);
    EXPECT_EQ(7u, registry.ValueCount(Key));
}

TEST_F(SettingsStoreTest, SaveThenLoadGivesTheSameProfiles)
{
    TvProfiles saved = Sample();
    // The emptied address has a non-empty default, so it comes back empty only if the stored empty
    // text wins over 192.168.0.40.
    saved[2].PairingKey = "";
    saved[1].IpAddress = "";
    SaveSettings(registry, protection, saved);
    const TvProfiles loaded = Load();
    EXPECT_EQ(saved[1], loaded[1]);
    EXPECT_EQ(saved[2], loaded[2]);
}

TEST_F(SettingsStoreTest, APlainKeyIsProtectedByTheNextSave)
{
    registry.SetString(Key, "TV1_PASS", "123456");
    TvProfiles profiles = Load();
    ASSERT_EQ("123456", profiles[1].PairingKey);

    SaveSettings(registry, protection, profiles);
    const std::optional<RegistryData> stored = registry.Value(Key, "TV1_PASS");
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(RegistryType::Binary, stored->Type);
    const ByteString plain = Bytes("123456");
    // std::search returns the end iterator when it finds no match, so equality means the plain
    // digits occur nowhere in the stored bytes.
    EXPECT_EQ(stored->Bytes.end(), std::search(stored->Bytes.begin(), stored->Bytes.end(), plain.begin(), plain.end()));

    EXPECT_EQ("123456", Load()[1].PairingKey);
}

// A key that cannot be opened makes saving return quietly, whereas a value that cannot be written
// throws. No pairing key is protected either, so the open comes first.
TEST_F(SettingsStoreTest, AKeyThatCannotBeCreatedWritesNothingAndReportsNothing)
{
    registry.DenyAccess(Key);
    EXPECT_NO_THROW(SaveSettings(registry, protection, Sample()));
    EXPECT_TRUE(registry.Writes().empty());
    EXPECT_EQ(0u, registry.ValueCount(Key));
    EXPECT_EQ(0, protection.ProtectCalls());
}

TEST_F(SettingsStoreTest, AValueThatCannotBeWrittenStopsTheSave)
{
    for (std::size_t failing = 0; failing < StoredValues.size(); ++failing) {
        const char* name = StoredValues[failing].Name;
        SCOPED_TRACE(name);
        InMemoryRegistry fresh;
        for (const StoredValue& value : StoredValues) fresh.SetString(Key, value.Name, "old");
        fresh.FailWritesTo(name);
        try {
            SaveSettings(fresh, protection, Sample());
            ADD_FAILURE() << "saving did not fail";
        } catch (const RegistryError& error) {
            EXPECT_EQ(std::string("Failed to set data for '") + name + "'", error.what());
        }
        // The failed write is not recorded, and neither are the "old" values set up above. With
        // failing = 2, exactly the two names have been written.
        EXPECT_EQ(failing, fresh.Writes().size());
        for (std::size_t i = 0; i < StoredValues.size(); ++i) {
            const std::optional<RegistryData> stored = fresh.Value(Key, StoredValues[i].Name);
            ASSERT_TRUE(stored.has_value());
            // Both sides are booleans: values before the failing one must have changed, and that
            // one and all after it must still be "old". There is no rollback of what was already
            // written.
            EXPECT_EQ(i >= failing, stored->Bytes == Terminated("old")) << StoredValues[i].Name;
        }
        EXPECT_EQ(0, fresh.OpenHandles());
    }
}

// Failing to protect gives the same message as a failing write and stops the save at that value.
// The earlier sealed key stays in place, and TV2_PASS is never created.
TEST_F(SettingsStoreTest, AKeyThatCannotBeProtectedIsNeverWrittenInTheClear)
{
    registry.SetValue(Key, "TV1_PASS", {RegistryType::Binary, FakeDataProtection::Sealed("old1")});
    protection.FailProtect(true);
    TvProfiles profiles = Sample();
    EXPECT_EQ("Failed to set data for 'TV1_PASS'", SaveError(profiles));

    const std::vector<std::string> written = {"TV1_NAME", "TV2_NAME", "TV1_IP", "TV2_IP"};
    EXPECT_EQ(written, registry.Writes());
    EXPECT_EQ(FakeDataProtection::Sealed("old1"), registry.Value(Key, "TV1_PASS")->Bytes);
    EXPECT_FALSE(registry.Value(Key, "TV2_PASS").has_value());
    for (const StoredValue& value : StoredValues) {
        const std::optional<RegistryData> stored = registry.Value(Key, value.Name);
        if (!stored) continue;
        for (const std::string_view secret : {"111111", "222222"}) {
            EXPECT_EQ(stored->Bytes.end(),
                      std::search(stored->Bytes.begin(), stored->Bytes.end(), secret.begin(), secret.end()))
                << value.Name;
        }
    }
}

TEST_F(SettingsStoreTest, LoadsAHugeValueWithoutATerminator)
{
    // 8u << 20 is 8,388,608 characters. With no zero to stop at, the text must end where the data
    // ends.
    const std::string huge(8u << 20, 'x');
    registry.SetValue(Key, "TV1_NAME", {RegistryType::String, Bytes(huge)});
    EXPECT_EQ(huge, Load()[1].Name);
}

// Whatever the registry holds, loading ends with profiles or a RegistryError.
TEST_F(SettingsStoreTest, SurvivesArbitraryStoredData)
{
    // The fixed seed gives the same sequence in every run, so a failing round can be repeated.
    std::mt19937 random(7u);
    const std::uint32_t types[] = {0, 1, 2, 3, 4, 7, 11, 0xFFFFFFFFu};
    for (int round = 0; round < 500; ++round) {
        InMemoryRegistry fresh;
        fresh.CreateKey(Key);
        for (const StoredValue& value : StoredValues) {
            if (random() % 4 == 0) continue;
            // Lengths run from 0 to 39. The parentheses matter: with braces, ByteString would hold
            // one element instead of that many.
            RegistryData data{types[random() % std::size(types)], ByteString(random() % 40)};
            for (auto& b : data.Bytes) b = static_cast<std::uint8_t>(random());
            fresh.SetValue(Key, value.Name, std::move(data));
        }
        TvProfiles profiles = Junk();
        try {
            LoadSettings(fresh, protection, profiles);
        } catch (const RegistryError&) {
        }
        // Checked after a RegistryError as well, because the old contents must be gone even when
        // loading stops early.
        for (int tv = 1; tv <= 2; ++tv) EXPECT_EQ(std::string::npos, profiles[tv].Name.find("junk"));
        EXPECT_EQ(0, fresh.OpenHandles());
    }
}

} // namespace
} // namespace brisvane
