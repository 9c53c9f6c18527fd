// The televisions one search has found, one per address, in the order they
// answered, and how many answers there was no room for.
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
    std::uint16_t DescriptionPort = 0;
    std::string DescriptionPath;
    std::string Uuid;  // from USN, or from the description once read
    std::string Name;  // friendlyName, empty until read
    std::string Model; // modelName, empty until read
    DescriptionState Description = DescriptionState::Pending;
};

// Any host on the network can answer for as many addresses as it likes, but
// only a set that served its description over TCP from its own address has
// proved it is there. Such sets are always listed (up to MaxSets); the others
// fill the rest of the list in the order they answered. Beyond the list a
// bounded number more are kept while their description is fetched, and an
// entry whose fetch failed makes room for a new answer when none is left.
class FoundSets {
public:
    // The list stays readable, and each set costs one fetch.
    static constexpr std::size_t MaxSets = 64;
    // Sets kept in all, listed or waiting for their description to be read.
    static constexpr std::size_t MaxKept = 4 * MaxSets;

    using Id = std::size_t;

    // Adds the set of an answer unless its address is already kept (a later
    // answer then only supplies a uuid the set lacked). The id of the new
    // entry, or empty (a known address, or no room: then the answer is counted).
    std::optional<Id> Add(const SsdpAnswer& answer);
    // The set's description has been fetched and read, or could not be.
    void Describe(Id id, const DeviceDescription& description);
    void DescriptionFailed(Id id);

    // The kept set with this id, or null once it has been dropped.
    [[nodiscard]] const FoundSet* Find(Id id) const;
    // What the list shows.
    [[nodiscard]] const std::vector<FoundSet>& All() const { return listed_; }
    // Answers not in the list: kept sets it has no room for, and answers
    // turned away or dropped for room.
    [[nodiscard]] std::size_t NotListed() const { return kept_.size() - listed_.size() + turnedAway_; }
    void Clear();

private:
    struct Kept {
        Id Key = 0;
        FoundSet Set;
    };

    Kept* FindKept(Id id);
    bool MakeRoom();
    void UpdateList();

    std::vector<Kept> kept_; // in the order they answered
    std::vector<FoundSet> listed_;
    Id nextId_ = 0;
    std::size_t turnedAway_ = 0;
};

} // namespace brisvane
