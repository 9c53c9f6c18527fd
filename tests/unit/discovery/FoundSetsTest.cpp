// The list of sets one search found: each set once, described or failed.
#include <gtest/gtest.h>

#include <string>

#include "discovery/FoundSets.h"

namespace brisvane {
namespace {

SsdpAnswer AnswerFrom(const std::string& address, const std::string& uuid = "", std::uint16_t port = 1990)
{
    return SsdpAnswer{address, port, "/d.xml", uuid};
}

TEST(FoundSets, ListsEachAddressOnceInTheOrderTheyAnswered)
{
    FoundSets sets;
    EXPECT_EQ(sets.Add(AnswerFrom("127.0.0.2", "u2")), std::optional<std::size_t>(0));
    EXPECT_EQ(sets.Add(AnswerFrom("127.0.0.3")), std::optional<std::size_t>(1));
    // The same address again, with another uuid or port: still the first set.
    EXPECT_FALSE(sets.Add(AnswerFrom("127.0.0.2", "other", 7)).has_value());
    EXPECT_FALSE(sets.Add(AnswerFrom("127.0.0.3")).has_value());
    ASSERT_EQ(sets.All().size(), 2u);
    const FoundSet& first = sets.All()[0];
    EXPECT_EQ(first.Address, "127.0.0.2");
    EXPECT_EQ(first.DescriptionPort, 1990);
    EXPECT_EQ(first.DescriptionPath, "/d.xml");
    EXPECT_EQ(first.Uuid, "u2");
    EXPECT_EQ(first.Description, DescriptionState::Pending);
    EXPECT_TRUE(first.Name.empty());
    EXPECT_EQ(sets.All()[1].Address, "127.0.0.3");
}

TEST(FoundSets, AUuidNeverMergesTwoAddresses)
{
    FoundSets sets;
    // A host repeating the set's uuid must not hide the set: both are listed.
    ASSERT_TRUE(sets.Add(AnswerFrom("127.0.0.2", "same")).has_value());
    EXPECT_TRUE(sets.Add(AnswerFrom("127.0.0.9", "same")).has_value());
    EXPECT_TRUE(sets.Add(AnswerFrom("127.0.0.10")).has_value());
    // A uuid from a description is no key either.
    sets.Describe(2, DeviceDescription{"Den", "32LH", "same"});
    EXPECT_TRUE(sets.Add(AnswerFrom("127.0.0.11", "same")).has_value());
    ASSERT_EQ(sets.All().size(), 4u);
    EXPECT_EQ(sets.All()[0].Address, "127.0.0.2");
    EXPECT_EQ(sets.All()[1].Address, "127.0.0.9");
    EXPECT_EQ(sets.All()[2].Address, "127.0.0.10");
    EXPECT_EQ(sets.All()[3].Address, "127.0.0.11");
}

TEST(FoundSets, ALaterAnswerFromAnAddressOnlySuppliesAMissingUuid)
{
    FoundSets sets;
    ASSERT_TRUE(sets.Add(AnswerFrom("127.0.0.2")).has_value());
    EXPECT_FALSE(sets.Add(AnswerFrom("127.0.0.2", "late", 7)).has_value());
    EXPECT_FALSE(sets.Add(AnswerFrom("127.0.0.2", "later", 8)).has_value());
    ASSERT_EQ(sets.All().size(), 1u);
    EXPECT_EQ(sets.All()[0].Uuid, "late");
    EXPECT_EQ(sets.All()[0].DescriptionPort, 1990);
}

TEST(FoundSets, DescribeFillsNameAndModelAndAMissingUuid)
{
    FoundSets sets;
    const std::size_t withUuid = *sets.Add(AnswerFrom("127.0.0.2", "from-usn"));
    const std::size_t withoutUuid = *sets.Add(AnswerFrom("127.0.0.3"));
    const std::size_t failing = *sets.Add(AnswerFrom("127.0.0.4"));

    sets.Describe(withUuid, DeviceDescription{"Living room", "47LX", "from-description"});
    sets.Describe(withoutUuid, DeviceDescription{"Den", "32LH", "u3"});
    sets.DescriptionFailed(failing);

    const FoundSet& a = sets.All()[withUuid];
    EXPECT_EQ(a.Name, "Living room");
    EXPECT_EQ(a.Model, "47LX");
    EXPECT_EQ(a.Uuid, "from-usn");
    EXPECT_EQ(a.Description, DescriptionState::Read);
    const FoundSet& b = sets.All()[withoutUuid];
    EXPECT_EQ(b.Name, "Den");
    EXPECT_EQ(b.Model, "32LH");
    EXPECT_EQ(b.Uuid, "u3");
    EXPECT_EQ(b.Description, DescriptionState::Read);
    const FoundSet& c = sets.All()[failing];
    EXPECT_EQ(c.Description, DescriptionState::Failed);
    EXPECT_TRUE(c.Name.empty());
}

TEST(FoundSets, IndexesOutOfRangeChangeNothing)
{
    FoundSets sets;
    sets.Add(AnswerFrom("127.0.0.2"));
    sets.Describe(1, DeviceDescription{"X", "Y", "Z"});
    sets.DescriptionFailed(5);
    EXPECT_EQ(sets.All().size(), 1u);
    EXPECT_EQ(sets.All()[0].Description, DescriptionState::Pending);
    EXPECT_TRUE(sets.All()[0].Name.empty());
}

TEST(FoundSets, ClearForgetsTheSetsOfTheSearchBefore)
{
    FoundSets sets;
    sets.Add(AnswerFrom("127.0.0.2", "u"));
    sets.Clear();
    EXPECT_TRUE(sets.All().empty());
    EXPECT_EQ(sets.Add(AnswerFrom("127.0.0.2", "u")), std::optional<std::size_t>(0));
}

TEST(FoundSets, ListsNoMoreThanItsLimit)
{
    FoundSets sets;
    for (std::size_t i = 0; i < FoundSets::MaxSets; ++i) {
        ASSERT_TRUE(sets.Add(AnswerFrom("10.0." + std::to_string(i / 256) + "." + std::to_string(i % 256))));
    }
    EXPECT_FALSE(sets.Add(AnswerFrom("10.1.0.0")).has_value());
    EXPECT_EQ(sets.All().size(), FoundSets::MaxSets);
}

} // namespace
} // namespace brisvane
