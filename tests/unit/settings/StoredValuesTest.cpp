// Decoding one stored value's raw type and bytes.
#include "settings/StoredValues.h"

#include <gtest/gtest.h>

#include <random>

#include "settings/SettingsStore.h"
#include "support/settings/FakeDataProtection.h"

namespace brisvane {
namespace {

using test::FakeDataProtection;

// Copies the view byte by byte, zero bytes included. Data that needs a zero is passed as a
// string_view with an explicit length; a bare literal is measured up to its first zero, so its
// terminator is left out.
ByteString Bytes(std::string_view text)
{
    return ByteString(text.begin(), text.end());
}

const StoredValue& Named(std::string_view name)
{
    for (const StoredValue& value : StoredValues) {
        if (name == value.Name) return value;
    }
    // A misspelled name in a test table ends here. A std::logic_error is not caught as a
    // RegistryError, so it fails the test instead of passing as a rejection.
    throw std::logic_error("no such stored value");
}

TEST(StoredValues, AreReadAndWrittenInTheFixedOrder)
{
    const char* expected[] = {"TV1_NAME", "TV2_NAME", "TV1_IP", "TV2_IP", "TV1_PASS", "TV2_PASS"};
    // Has to stop the test on a mismatch, because the loop below indexes expected by the size of
    // StoredValues and could run past its end.
    ASSERT_EQ(std::size(expected), StoredValues.size());
    for (std::size_t i = 0; i < StoredValues.size(); ++i) EXPECT_STREQ(expected[i], StoredValues[i].Name);
}

struct DecodeCase {
    const char* Label;
    const char* Value;
    std::uint32_t Type;
    ByteString Data;
    std::string Expected;
};

TEST(DecodeStoredValue, TurnsAcceptedDataIntoText)
{
    const DecodeCase cases[] = {
        {"string", "TV1_NAME", RegistryType::String, Bytes(std::string_view("Living room\0", 12)), "Living room"},
        {"empty string", "TV1_IP", RegistryType::String, Bytes(std::string_view("\0", 1)), ""},
        {"no data as string", "TV2_IP", RegistryType::String, {}, ""},
        {"no data as number", "TV2_NAME", RegistryType::Dword, {}, ""},
        {"no data of unknown type", "TV1_PASS", 0x12345678u, {}, ""},
        {"zero byte inside", "TV1_IP", RegistryType::String, Bytes(std::string_view("10.0\0.0.1\0", 10)), "10.0"},
        {"no terminator", "TV2_IP", RegistryType::String, Bytes("10.1.2.3"), "10.1.2.3"},
        {"only zero bytes", "TV1_NAME", RegistryType::String, ByteString(7, 0), ""},
        {"expandable, not expanded", "TV1_IP", RegistryType::ExpandString,
         Bytes(std::string_view("%COMPUTERNAME%.lan\0", 19)), "%COMPUTERNAME%.lan"},
        {"8-bit characters", "TV2_NAME", RegistryType::String, Bytes("Salle \xE0 manger\xFF"), "Salle \xE0 manger\xFF"},
        {"plain key", "TV1_PASS", RegistryType::String, Bytes(std::string_view("123456\0", 7)), "123456"},
        {"plain expandable key", "TV2_PASS", RegistryType::ExpandString, Bytes("%KEY%"), "%KEY%"},
        {"protected key", "TV2_PASS", RegistryType::Binary, FakeDataProtection::Sealed("987654"), "987654"},
        {"protected key with a zero byte", "TV1_PASS", RegistryType::Binary,
         FakeDataProtection::Sealed(std::string_view("42\0junk", 7)), "42"},
        {"protected empty key", "TV1_PASS", RegistryType::Binary, FakeDataProtection::Sealed(""), ""},
    };
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(c.Label);
        FakeDataProtection protection;
        const std::optional<std::string> text = DecodeStoredValue(Named(c.Value), {c.Type, c.Data}, protection);
        ASSERT_TRUE(text.has_value());
        EXPECT_EQ(c.Expected, *text);
    }
}

// The data is one byte long because empty data would be accepted, even as Dword. The value matters
// as well as the type: Binary is refused for TV2_NAME but read for TV2_PASS.
TEST(DecodeStoredValue, RejectsOtherTypesWithDataNamingTheValue)
{
    const struct {
        const char* Value;
        std::uint32_t Type;
    } cases[] = {
        {"TV1_NAME", RegistryType::Dword}, {"TV2_NAME", RegistryType::Binary},
        {"TV1_IP", RegistryType::Qword},   {"TV2_IP", RegistryType::MultiString},
        {"TV1_PASS", RegistryType::Dword}, {"TV2_PASS", RegistryType::None},
        {"TV2_PASS", 0xFFFFFFFFu},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Value);
        FakeDataProtection protection;
        try {
            (void)DecodeStoredValue(Named(c.Value), {c.Type, Bytes("\x01")}, protection);
            // Reached when decoding returns normally; without it a wrongly accepted type would go
            // unnoticed.
            ADD_FAILURE() << "no error for type " << c.Type;
        } catch (const RegistryError& error) {
            EXPECT_EQ(std::string("Invalid data type for '") + c.Value + "'", error.what());
        }
    }
}

// A key that fails to unprotect gives an empty optional and no exception, which sets it apart from
// an empty key and from a wrong type. The shared fake counts one call per sample, so unprotecting
// was tried on all three.
TEST(DecodeStoredValue, ReportsAKeyThatCannotBeUnprotected)
{
    FakeDataProtection protection;
    for (const ByteString& garbage : {Bytes("123456"), ByteString(1, 0), ByteString(5000, 0xFF)}) {
        EXPECT_FALSE(DecodeStoredValue(Named("TV1_PASS"), {RegistryType::Binary, garbage}, protection).has_value());
    }
    EXPECT_EQ(3, protection.UnprotectCalls());
}

// Arbitrary bytes of any type never crash, hang or throw anything but RegistryError.
TEST(DecodeStoredValue, SurvivesArbitraryData)
{
    // The fixed seed repeats the same sequence on each run, so a failure can be reproduced.
    std::mt19937 random(20240611u);
    FakeDataProtection protection;
    const std::uint32_t types[] = {0, 1, 2, 3, 4, 7, 11, 0x80000000u};
    for (int round = 0; round < 3000; ++round) {
        RegistryData data;
        data.Type = types[random() % std::size(types)];
        data.Bytes.resize(random() % 64);
        for (auto& b : data.Bytes) b = static_cast<std::uint8_t>(random());
        // Sometimes well-formed protected data with random contents.
        if (round % 5 == 0 && data.Type == RegistryType::Binary) {
            // Sealing the random bytes gets them through unprotecting, so that for a PASS value
            // the cut at a zero byte is tried on random plain text too.
            data.Bytes = FakeDataProtection::Sealed(std::string(data.Bytes.begin(), data.Bytes.end()));
        }
        const StoredValue& value = StoredValues[random() % StoredValues.size()];
        try {
            const std::optional<std::string> text = DecodeStoredValue(value, data, protection);
            if (text) {
                EXPECT_LE(text->size(), data.Bytes.size());
                EXPECT_EQ(std::string::npos, text->find('\0'));
            }
        } catch (const RegistryError&) {
            // Empty data must decode under any type drawn here, so an error is allowed just when
            // there are bytes.
            EXPECT_FALSE(data.Bytes.empty());
        }
    }
}

} // namespace
} // namespace brisvane
