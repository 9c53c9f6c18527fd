// The list of sets one search found: each set once, described or failed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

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

std::string NthAddress(std::size_t n)
{
    return "10.0." + std::to_string(n / 256) + "." + std::to_string(n % 256);
}

TEST(FoundSets, ListsNoMoreThanItsLimitAndCountsTheRest)
{
    FoundSets sets;
    for (std::size_t i = 0; i < FoundSets::MaxSets + 3; ++i) ASSERT_TRUE(sets.Add(AnswerFrom(NthAddress(i))));
    ASSERT_EQ(sets.All().size(), FoundSets::MaxSets);
    EXPECT_EQ(sets.All().back().Address, NthAddress(FoundSets::MaxSets - 1));
    EXPECT_EQ(sets.NotListed(), 3u);
    // Answering again changes nothing.
    EXPECT_FALSE(sets.Add(AnswerFrom(NthAddress(FoundSets::MaxSets + 1))).has_value());
    EXPECT_EQ(sets.NotListed(), 3u);
}

TEST(FoundSets, ASetWhoseDescriptionWasReadIsListedAfterAnyNumberOfOthers)
{
    FoundSets sets;
    std::vector<FoundSets::Id> ids;
    for (std::size_t i = 0; i < FoundSets::MaxSets + 36; ++i) ids.push_back(*sets.Add(AnswerFrom(NthAddress(i))));
    // The 100th answer is the one set that serves its description.
    const FoundSets::Id real = ids.back();
    sets.Describe(real, DeviceDescription{"Living room", "LX-42", ""});
    ASSERT_EQ(sets.All().size(), FoundSets::MaxSets);
    EXPECT_EQ(sets.All().back().Address, NthAddress(FoundSets::MaxSets + 35));
    EXPECT_EQ(sets.All().back().Name, "Living room");
    EXPECT_EQ(sets.All()[FoundSets::MaxSets - 2].Address, NthAddress(FoundSets::MaxSets - 2));
    EXPECT_EQ(sets.NotListed(), 36u);

    // Half of them read too: every read set is listed, the others fill the rest.
    for (std::size_t i = 0; i + 1 < ids.size(); i += 2) sets.Describe(ids[i], DeviceDescription{"S", "", ""});
    ASSERT_EQ(sets.All().size(), FoundSets::MaxSets);
    std::size_t read = 0;
    for (const FoundSet& set : sets.All()) read += set.Description == DescriptionState::Read ? 1 : 0;
    EXPECT_EQ(read, 51u);
    EXPECT_EQ(sets.All().back().Address, NthAddress(FoundSets::MaxSets + 35));

    // More read sets than the list holds: the first 64 of them, in the order they answered.
    for (const FoundSets::Id id : ids) sets.Describe(id, DeviceDescription{"S", "", ""});
    ASSERT_EQ(sets.All().size(), FoundSets::MaxSets);
    for (const FoundSet& set : sets.All()) EXPECT_EQ(set.Description, DescriptionState::Read) << set.Address;
    EXPECT_EQ(sets.All().front().Address, NthAddress(0));
    EXPECT_EQ(sets.All().back().Address, NthAddress(FoundSets::MaxSets - 1));
    EXPECT_EQ(sets.NotListed(), 36u);
}

TEST(FoundSets, BeyondWhatItKeepsAFailedSetMakesRoomOrTheAnswerIsCounted)
{
    FoundSets sets;
    std::vector<FoundSets::Id> ids;
    for (std::size_t i = 0; i < FoundSets::MaxKept; ++i) ids.push_back(*sets.Add(AnswerFrom(NthAddress(i))));
    // Every kept set is still pending: no room.
    EXPECT_FALSE(sets.Add(AnswerFrom("10.9.0.1")).has_value());
    EXPECT_EQ(sets.NotListed(), FoundSets::MaxKept - FoundSets::MaxSets + 1);
    // A listed set's failure frees nothing; a hidden one's does.
    sets.DescriptionFailed(ids[0]);
    EXPECT_FALSE(sets.Add(AnswerFrom("10.9.0.2")).has_value());
    sets.DescriptionFailed(ids[FoundSets::MaxSets + 5]);
    const std::optional<FoundSets::Id> added = sets.Add(AnswerFrom("10.9.0.3"));
    ASSERT_TRUE(added.has_value());
    EXPECT_EQ(sets.Find(ids[FoundSets::MaxSets + 5]), nullptr);
    ASSERT_NE(sets.Find(*added), nullptr);
    sets.Describe(*added, DeviceDescription{"Real", "R1", ""});
    EXPECT_EQ(sets.All().back().Address, "10.9.0.3");
    EXPECT_EQ(sets.All().size(), FoundSets::MaxSets);
    // Two turned away, one dropped for room, the rest kept but hidden.
    EXPECT_EQ(sets.NotListed(), 3 + FoundSets::MaxKept - FoundSets::MaxSets);
}

} // namespace
} // namespace brisvane
