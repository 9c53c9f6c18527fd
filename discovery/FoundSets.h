// The televisions one search has found, one per address, in the order they
// were listed, and how many answers there was no room for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "discovery/DeviceDescription.h"
#include "discovery/Ssdp.h"

namespace brisvane {

enum class DescriptionState { Pending, Read, Failed };

struct FoundSet {
    std::string Address; // dotted IPv4: where commands go
    // Where the description was read from; until then, the first place named.
    std::uint16_t DescriptionPort = 0;
    std::string DescriptionPath;
    std::string Uuid;  // from USN, or from the description once read
    std::string Name;  // friendlyName, empty until read
    std::string Model; // modelName, empty until read
    // Read once any fetch has read it; Failed while every fetch so far failed
    // and none is under way; Pending otherwise.
    DescriptionState Description = DescriptionState::Pending;
};

// Any host on the network can answer for as many addresses as it likes, and
// for the address of a real set too, but only a set that served its
// description over TCP from its own address has proved it is there. So a
// later answer from an address whose description is not read yet, naming
// another place, is fetched too (a few places per address, a few such fetches
// per search; the place a set of this protocol uses is always tried once), and
// a set whose description was read is listed whatever came before it.
//
// The list only grows during a search, line by line at its end: a line never
// moves, so a line the user points at names the same set a moment later. Sets
// not described yet fill it up to MaxSets lines; described sets are listed
// beyond that, up to MaxSets of them. Beyond the list a bounded number more
// are kept while their description is fetched, and an entry whose fetches all
// failed makes room for a new answer when none is left.
class FoundSets {
public:
    // The list stays readable, and each set costs few fetches.
    static constexpr std::size_t MaxSets = 64;
    // Lines at most: MaxSets of sets not described when listed, MaxSets described.
    static constexpr std::size_t MaxListed = 2 * MaxSets;
    // Sets kept in all, listed or waiting for their description to be read.
    static constexpr std::size_t MaxKept = 4 * MaxSets;
    // Places fetched for one address, the usual place of a set aside.
    static constexpr std::size_t MaxPlacesPerSet = 3;
    // Fetches of a second or later place, the usual place aside, in one search.
    static constexpr std::size_t MaxLaterFetches = 64;

    using Id = std::size_t;

    // One description to fetch: of which kept set, from which port and path.
    struct Fetch {
        Id Set = 0;
        std::uint16_t Port = 0;
        std::string Path;
        bool operator==(const Fetch&) const = default;
    };

    // Takes an answer: a new address is kept (when there is room) and its
    // place fetched; a known address whose description is not read yet gets
    // its new place fetched within the caps; otherwise the answer only supplies
    // a uuid the set lacked. The fetch to start, or empty (nothing new, or no
    // room: then a new address is counted as not listed).
    std::optional<Fetch> Add(const SsdpAnswer& answer);
    // A fetch has read the set's description, or could not.
    void Describe(const Fetch& fetch, const DeviceDescription& description);
    void DescriptionFailed(const Fetch& fetch);

    // The kept set with this id, or null once it has been dropped.
    [[nodiscard]] const FoundSet* Find(Id id) const;
    // What the list shows, in the order it was listed.
    [[nodiscard]] const std::vector<FoundSet>& All() const { return listed_; }
    // Answers not in the list: kept sets it has no room for, and answers
    // turned away or dropped for room.
    [[nodiscard]] std::size_t NotListed() const { return kept_.size() - listed_.size() + turnedAway_; }
    void Clear();

private:
    struct Place {
        std::uint16_t Port = 0;
        std::string Path;
        bool operator==(const Place&) const = default;
    };
    struct Kept {
        Id Key = 0;
        FoundSet Set;
        std::vector<Place> Tried; // every place fetched, in order
        int FetchesUnderWay = 0;
        bool Listed = false;
        std::size_t ListedAt = 0; // its line, once listed
    };

    Kept* FindKept(Id id);
    std::optional<Fetch> AddPlace(Kept& kept, const SsdpAnswer& answer);
    bool MakeRoom();
    void Changed(const Kept& kept);
    void ListMore();

    std::vector<Kept> kept_;       // in the order they answered
    std::vector<FoundSet> listed_; // in the order they were listed
    std::size_t readListed_ = 0;   // listed sets whose description was read
    Id nextId_ = 0;
    std::size_t turnedAway_ = 0;
    std::size_t laterFetches_ = 0;
};

} // namespace brisvane
