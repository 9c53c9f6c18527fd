// The list of sets one search found: each set once, described or failed.
#include "discovery/FoundSets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace brisvane {
namespace {

SsdpAnswer AnswerFrom(const std::string& address, const std::string& uuid = "", std::uint16_t port = 1990)
{
    return SsdpAnswer{address, port, "/udap/api/data?target=d.xml", uuid};
}

// The fetch an answer starts, by the id of its set.
FoundSets::Id IdOf(const std::optional<FoundSets::Fetch>& fetch)
{
    EXPECT_TRUE(fetch.has_value());
    return fetch ? fetch->Set : static_cast<FoundSets::Id>(-1);
}

// A fetch of the first place of set `id`, as AnswerFrom names it.
FoundSets::Fetch FirstFetch(FoundSets::Id id, std::uint16_t port = 1990)
{
    return {id, port, "/udap/api/data?target=d.xml"};
}

TEST(FoundSets, ListsEachAddressOnceInTheOrderTheyAnswered)
{
    FoundSets sets;
    EXPECT_EQ(sets.Add(AnswerFrom("127.0.0.2", "u2")), std::optional(FirstFetch(0)));
    EXPECT_EQ(sets.Add(AnswerFrom("127.0.0.3")), std::optional(FirstFetch(1)));
    // The same address again, with another uuid or place: still the first set.
    EXPECT_EQ(sets.Add(AnswerFrom("127.0.0.2", "other", 7007)), std::optional(FirstFetch(0, 7007)));
    EXPECT_FALSE(sets.Add(AnswerFrom("127.0.0.3")).has_value());
    ASSERT_EQ(sets.All().size(), 2u);
    const FoundSet& first = sets.All()[0];
    EXPECT_EQ(first.Address, "127.0.0.2");
    EXPECT_EQ(first.DescriptionPort, 1990);
    EXPECT_EQ(first.DescriptionPath, "/udap/api/data?target=d.xml");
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
    sets.Describe(FirstFetch(2), DeviceDescription{"Den", "32LH", "same"});
    EXPECT_TRUE(sets.Add(AnswerFrom("127.0.0.11", "same")).has_value());
    ASSERT_EQ(sets.All().size(), 4u);
    EXPECT_EQ(sets.All()[0].Address, "127.0.0.2");
    EXPECT_EQ(sets.All()[1].Address, "127.0.0.9");
    EXPECT_EQ(sets.All()[2].Address, "127.0.0.10");
    EXPECT_EQ(sets.All()[3].Address, "127.0.0.11");
}

TEST(FoundSets, ALaterAnswerFromAnAddressSuppliesAMissingUuidAndNothingElseOnceRead)
{
    FoundSets sets;
    const FoundSets::Id id = IdOf(sets.Add(AnswerFrom("127.0.0.2")));
    sets.Describe(FirstFetch(id), DeviceDescription{"Den", "D", ""});
    EXPECT_FALSE(sets.Add(AnswerFrom("127.0.0.2", "late", 7007)).has_value());
    EXPECT_FALSE(sets.Add(AnswerFrom("127.0.0.2", "later", 8008)).has_value());
    ASSERT_EQ(sets.All().size(), 1u);
    EXPECT_EQ(sets.All()[0].Uuid, "late");
    EXPECT_EQ(sets.All()[0].DescriptionPort, 1990);
}

TEST(FoundSets, DescribeFillsNameAndModelAndAMissingUuid)
{
    FoundSets sets;
    const std::size_t withUuid = IdOf(sets.Add(AnswerFrom("127.0.0.2", "from-usn")));
    const std::size_t withoutUuid = IdOf(sets.Add(AnswerFrom("127.0.0.3")));
    const std::size_t failing = IdOf(sets.Add(AnswerFrom("127.0.0.4")));

    sets.Describe(FirstFetch(withUuid), DeviceDescription{"Living room", "47LX", "from-description"});
    sets.Describe(FirstFetch(withoutUuid), DeviceDescription{"Den", "32LH", "u3"});
    sets.DescriptionFailed(FirstFetch(failing));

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
    sets.Describe(FirstFetch(1), DeviceDescription{"X", "Y", "Z"});
    sets.DescriptionFailed(FirstFetch(5));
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
    EXPECT_EQ(sets.Add(AnswerFrom("127.0.0.2", "u")), std::optional(FirstFetch(0)));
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
    for (std::size_t i = 0; i < FoundSets::MaxSets + 36; ++i) ids.push_back(IdOf(sets.Add(AnswerFrom(NthAddress(i)))));
    // The 100th answer is the one set that serves its description: it comes
    // after the 64 lines, which stay as they were.
    const FoundSets::Id real = ids.back();
    sets.Describe(FirstFetch(real), DeviceDescription{"Living room", "LX-42", ""});
    ASSERT_EQ(sets.All().size(), FoundSets::MaxSets + 1);
    EXPECT_EQ(sets.All().back().Address, NthAddress(FoundSets::MaxSets + 35));
    EXPECT_EQ(sets.All().back().Name, "Living room");
    for (std::size_t i = 0; i < FoundSets::MaxSets; ++i) EXPECT_EQ(sets.All()[i].Address, NthAddress(i));
    EXPECT_EQ(sets.NotListed(), 35u);

    // Half of them read too: the listed ones change in place, the hidden ones
    // come after, in the order they answered.
    for (std::size_t i = 0; i + 1 < ids.size(); i += 2)
        sets.Describe(FirstFetch(ids[i]), DeviceDescription{"S", "", ""});
    ASSERT_EQ(sets.All().size(), FoundSets::MaxSets + 1 + 18);
    for (std::size_t i = 0; i < FoundSets::MaxSets; ++i) EXPECT_EQ(sets.All()[i].Address, NthAddress(i));
    EXPECT_EQ(sets.All()[FoundSets::MaxSets + 1].Address, NthAddress(FoundSets::MaxSets));
    EXPECT_EQ(sets.All().back().Address, NthAddress(FoundSets::MaxSets + 34));
    EXPECT_EQ(sets.NotListed(), 17u);

    // More read sets than MaxSets: the list stops at MaxSets of them.
    for (const FoundSets::Id id : ids) sets.Describe(FirstFetch(id), DeviceDescription{"S", "", ""});
    EXPECT_LE(sets.All().size(), FoundSets::MaxListed);
    std::size_t read = 0;
    for (const FoundSet& set : sets.All()) read += set.Description == DescriptionState::Read ? 1 : 0;
    EXPECT_GE(read, FoundSets::MaxSets);
    for (std::size_t i = 0; i < FoundSets::MaxSets; ++i) EXPECT_EQ(sets.All()[i].Address, NthAddress(i));
}

TEST(FoundSets, BeyondWhatItKeepsAFailedSetMakesRoomOrTheAnswerIsCounted)
{
    FoundSets sets;
    std::vector<FoundSets::Id> ids;
    for (std::size_t i = 0; i < FoundSets::MaxKept; ++i) ids.push_back(IdOf(sets.Add(AnswerFrom(NthAddress(i)))));
    // Every kept set is still pending: no room.
    EXPECT_FALSE(sets.Add(AnswerFrom("10.9.0.1")).has_value());
    EXPECT_EQ(sets.NotListed(), FoundSets::MaxKept - FoundSets::MaxSets + 1);
    // A listed set's failure frees nothing; a hidden one's does.
    sets.DescriptionFailed(FirstFetch(ids[0]));
    EXPECT_FALSE(sets.Add(AnswerFrom("10.9.0.2")).has_value());
    sets.DescriptionFailed(FirstFetch(ids[FoundSets::MaxSets + 5]));
    const FoundSets::Id added = IdOf(sets.Add(AnswerFrom("10.9.0.3")));
    EXPECT_EQ(sets.Find(ids[FoundSets::MaxSets + 5]), nullptr);
    ASSERT_NE(sets.Find(added), nullptr);
    sets.Describe(FirstFetch(added), DeviceDescription{"Real", "R1", ""});
    EXPECT_EQ(sets.All().back().Address, "10.9.0.3");
    EXPECT_EQ(sets.All().size(), FoundSets::MaxSets + 1);
    // Two turned away, one dropped for room, the rest kept but hidden.
    EXPECT_EQ(sets.NotListed(), 2 + FoundSets::MaxKept - FoundSets::MaxSets);
}

// ---- answers in order, and the list they make ----

// One event of a search, in the order it happens: an answer from an address
// naming a place, or the outcome of the fetch of such a place.
struct Event {
    enum Kind { Answer, Read, Fails } What;
    std::string Address;
    std::uint16_t Port = 8080;
    std::string Path = std::string(UsualDescriptionPath);
    std::string Name = {}; // of a Read
};

Event Answered(const std::string& address, std::uint16_t port = 8080,
               std::string path = std::string(UsualDescriptionPath))
{
    return {Event::Answer, address, port, std::move(path)};
}
Event ReadAt(const std::string& address, std::uint16_t port, const std::string& name)
{
    return {Event::Read, address, port, std::string(UsualDescriptionPath), name};
}
Event FailsAt(const std::string& address, std::uint16_t port)
{
    return {Event::Fails, address, port};
}

// Plays the events; returns the list as "address" or "address name" lines
// (with "?" while pending, "!" once failed) and every fetch started, as
// "address:port".
struct Played {
    std::vector<std::string> Lines;
    std::vector<std::string> Fetches;
};

Played Play(const std::vector<Event>& events)
{
    FoundSets sets;
    std::vector<std::pair<std::string, FoundSets::Fetch>> started;
    Played played;
    for (const Event& event : events) {
        if (event.What == Event::Answer) {
            if (const auto fetch = sets.Add(SsdpAnswer{event.Address, event.Port, event.Path, ""})) {
                started.emplace_back(event.Address, *fetch);
                played.Fetches.push_back(event.Address + ":" + std::to_string(fetch->Port));
            }
            continue;
        }
        const auto it = std::find_if(started.begin(), started.end(), [&](const auto& entry) {
            return entry.first == event.Address && entry.second.Port == event.Port;
        });
        if (it == started.end()) {
            ADD_FAILURE() << "no fetch of " << event.Address << ":" << event.Port;
            continue;
        }
        if (event.What == Event::Read) {
            sets.Describe(it->second, DeviceDescription{event.Name, "", ""});
        } else {
            sets.DescriptionFailed(it->second);
        }
    }
    for (const FoundSet& set : sets.All()) {
        const char* mark = set.Description == DescriptionState::Pending  ? " ?"
                           : set.Description == DescriptionState::Failed ? " !"
                                                                         : " ";
        played.Lines.push_back(set.Address + mark + set.Name);
    }
    return played;
}

using Strings = std::vector<std::string>;

TEST(FoundSetsInOrder, LaterPlacesOfAnAddressAndTheLinesTheyMake)
{
    const std::string set = "10.0.0.9";
    const struct {
        const char* Name;
        std::vector<Event> Events;
        Strings Lines;
        Strings Fetches;
    } cases[] = {
        {"a dead place, then the set's own: both fetched, the set described",
         {Answered(set, 8081), FailsAt(set, 8081), Answered(set), ReadAt(set, 8080, "Den")},
         {set + " Den"},
         {set + ":8081", set + ":8080"}},
        {"the set's own place while the dead one still waits",
         {Answered(set, 8081), Answered(set), ReadAt(set, 8080, "Den"), FailsAt(set, 8081)},
         {set + " Den"},
         {set + ":8081", set + ":8080"}},
        {"the dead place fails while the other still waits: not failed yet",
         {Answered(set, 8081), Answered(set), FailsAt(set, 8081)},
         {set + " ?"},
         {set + ":8081", set + ":8080"}},
        {"every place failed",
         {Answered(set, 8081), Answered(set), FailsAt(set, 8081), FailsAt(set, 8080)},
         {set + " !"},
         {set + ":8081", set + ":8080"}},
        {"a place once failed is not fetched again",
         {Answered(set, 8081), FailsAt(set, 8081), Answered(set, 8081), Answered(set, 8081)},
         {set + " !"},
         {set + ":8081"}},
        {"a failed set tried again waits again",
         {Answered(set, 8081), FailsAt(set, 8081), Answered(set, 8082)},
         {set + " ?"},
         {set + ":8081", set + ":8082"}},
        {"a described set takes no other place",
         {Answered(set), ReadAt(set, 8080, "Den"), Answered(set, 8081), Answered(set, 8082)},
         {set + " Den"},
         {set + ":8080"}},
        {"the first description read stands",
         {Answered(set, 8081), Answered(set), ReadAt(set, 8080, "Den"), ReadAt(set, 8081, "Forged")},
         {set + " Den"},
         {set + ":8081", set + ":8080"}},
        {"three places of an address, and its usual place beyond them",
         {Answered(set, 2001), Answered(set, 2002), Answered(set, 2003), Answered(set, 2004), Answered(set)},
         {set + " ?"},
         {set + ":2001", set + ":2002", set + ":2003", set + ":8080"}},
        {"the usual place first, then three more",
         {Answered(set), FailsAt(set, 8080), Answered(set, 2001), Answered(set, 2002), Answered(set, 2003),
          Answered(set, 2004)},
         {set + " ?"},
         {set + ":8080", set + ":2001", set + ":2002", set + ":2003"}},
        {"another address in between keeps its line",
         {Answered("10.0.0.8", 8081), Answered(set, 8081), FailsAt(set, 8081), Answered(set), ReadAt(set, 8080, "Den")},
         {"10.0.0.8 ?", set + " Den"},
         {"10.0.0.8:8081", set + ":8081", set + ":8080"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const Played played = Play(c.Events);
        EXPECT_EQ(played.Lines, c.Lines);
        EXPECT_EQ(played.Fetches, c.Fetches);
    }
}

// 64 forged answers from empty addresses fill the list; a forged answer from
// the set's own address names a dead place; then the set answers: its line
// comes 65th, with its name, and none of the 64 moves.
TEST(FoundSetsInOrder, ASetHiddenBehindSixtyFourForgedLinesAndAForgedPlaceIsListed)
{
    std::vector<Event> events;
    Strings lines;
    Strings fetches;
    for (std::size_t i = 0; i < FoundSets::MaxSets; ++i) {
        events.push_back(Answered(NthAddress(i)));
        events.push_back(FailsAt(NthAddress(i), 8080));
        lines.push_back(NthAddress(i) + " !");
        fetches.push_back(NthAddress(i) + ":8080");
    }
    const std::string set = "10.0.9.9";
    for (const Event& event : {Answered(set, 8081), FailsAt(set, 8081), Answered(set), ReadAt(set, 8080, "Den")}) {
        events.push_back(event);
    }
    lines.push_back(set + " Den");
    fetches.push_back(set + ":8081");
    fetches.push_back(set + ":8080");
    const Played played = Play(events);
    EXPECT_EQ(played.Lines, lines);
    EXPECT_EQ(played.Fetches, fetches);
}

// A line never moves: whatever is read or fails later, each list is the one
// before with lines changed in place or added at its end.
TEST(FoundSetsInOrder, LinesAreOnlyAppendedAndNeverMove)
{
    FoundSets sets;
    std::vector<FoundSets::Fetch> fetches;
    std::vector<std::string> before;
    for (std::size_t i = 0; i < FoundSets::MaxSets + 40; ++i) {
        fetches.push_back(*sets.Add(AnswerFrom(NthAddress(i))));
        // Every ten answers, the last ten's fetches end, the latest first:
        // every third is read, every third fails.
        if (i % 10 == 9) {
            for (std::size_t back = 0; back < 10; ++back) {
                const std::size_t at = i - back;
                if (at % 3 == 0) sets.Describe(fetches[at], DeviceDescription{"S", "", ""});
                if (at % 3 == 1) sets.DescriptionFailed(fetches[at]);
            }
        }
        std::vector<std::string> now;
        for (const FoundSet& set : sets.All()) now.push_back(set.Address);
        ASSERT_GE(now.size(), before.size()) << i;
        ASSERT_TRUE(std::equal(before.begin(), before.end(), now.begin())) << "a line moved at answer " << i;
        before = now;
    }
    EXPECT_GT(before.size(), FoundSets::MaxSets);
}

// Fetches of second and later places are capped over the whole search; the
// usual place of a set stays open to it.
TEST(FoundSetsInOrder, LaterPlacesHaveACapPerSearchTheUsualPlaceNone)
{
    FoundSets sets;
    std::size_t later = 0;
    for (std::size_t i = 0; i < FoundSets::MaxLaterFetches; ++i) {
        const std::string address = NthAddress(i);
        ASSERT_TRUE(sets.Add(SsdpAnswer{address, 2001, "/udap/api/data?target=a", ""}));
        if (sets.Add(SsdpAnswer{address, 2002, "/udap/api/data?target=a", ""})) ++later;
    }
    EXPECT_EQ(later, FoundSets::MaxLaterFetches);
    const std::string last = NthAddress(FoundSets::MaxLaterFetches);
    ASSERT_TRUE(sets.Add(SsdpAnswer{last, 2001, "/udap/api/data?target=a", ""}));
    EXPECT_FALSE(sets.Add(SsdpAnswer{last, 2002, "/udap/api/data?target=a", ""})) << "past the cap";
    EXPECT_TRUE(sets.Add(SsdpAnswer{last, UsualDescriptionPort, std::string(UsualDescriptionPath), ""}));
    sets.Clear();
    EXPECT_TRUE(sets.Add(SsdpAnswer{last, 2001, "/udap/api/data?target=a", ""}));
    EXPECT_TRUE(sets.Add(SsdpAnswer{last, 2002, "/udap/api/data?target=a", ""})) << "a new search, a new cap";
}

} // namespace
} // namespace brisvane
