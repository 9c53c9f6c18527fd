#include "discovery/FoundSets.h"

#include <algorithm>
#include <utility>

namespace brisvane {

std::optional<FoundSets::Id> FoundSets::Add(const SsdpAnswer& answer)
{
    // A set answers every search of every round: one address is one line. A
    // uuid merges nothing: anyone can repeat another set's uuid, and a line
    // hidden that way would be the real set's.
    const auto known =
        std::find_if(kept_.begin(), kept_.end(), [&](const Kept& kept) { return kept.Set.Address == answer.Address; });
    if (known != kept_.end()) {
        if (known->Set.Uuid.empty() && !answer.Uuid.empty()) {
            known->Set.Uuid = answer.Uuid;
            UpdateList();
        }
        return std::nullopt;
    }
    if (kept_.size() >= MaxKept && !MakeRoom()) {
        ++turnedAway_;
        return std::nullopt;
    }
    Kept kept;
    kept.Key = nextId_++;
    kept.Set.Address = answer.Address;
    kept.Set.DescriptionPort = answer.Port;
    kept.Set.DescriptionPath = answer.Path;
    kept.Set.Uuid = answer.Uuid;
    kept_.push_back(std::move(kept));
    UpdateList();
    return kept_.back().Key;
}

void FoundSets::Describe(Id id, const DeviceDescription& description)
{
    Kept* kept = FindKept(id);
    if (kept == nullptr) return;
    FoundSet& set = kept->Set;
    set.Name = description.FriendlyName;
    set.Model = description.ModelName;
    if (set.Uuid.empty()) set.Uuid = description.Uuid;
    set.Description = DescriptionState::Read;
    UpdateList();
}

void FoundSets::DescriptionFailed(Id id)
{
    Kept* kept = FindKept(id);
    if (kept == nullptr) return;
    kept->Set.Description = DescriptionState::Failed;
    UpdateList();
}

const FoundSet* FoundSets::Find(Id id) const
{
    const auto found = std::find_if(kept_.begin(), kept_.end(), [&](const Kept& kept) { return kept.Key == id; });
    return found == kept_.end() ? nullptr : &found->Set;
}

void FoundSets::Clear()
{
    kept_.clear();
    listed_.clear();
    nextId_ = 0;
    turnedAway_ = 0;
}

FoundSets::Kept* FoundSets::FindKept(Id id)
{
    const auto found = std::find_if(kept_.begin(), kept_.end(), [&](const Kept& kept) { return kept.Key == id; });
    return found == kept_.end() ? nullptr : &*found;
}

// Drops the oldest set that is not listed and whose description failed: it
// has shown it is no set, and a newer answer may be one.
bool FoundSets::MakeRoom()
{
    for (auto it = kept_.begin(); it != kept_.end(); ++it) {
        if (it->Set.Description != DescriptionState::Failed) continue;
        const bool listed = std::any_of(listed_.begin(), listed_.end(),
                                        [&](const FoundSet& set) { return set.Address == it->Set.Address; });
        if (listed) continue;
        kept_.erase(it);
        ++turnedAway_;
        return true;
    }
    return false;
}

void FoundSets::UpdateList()
{
    const auto read = static_cast<std::size_t>(std::count_if(
        kept_.begin(), kept_.end(), [](const Kept& kept) { return kept.Set.Description == DescriptionState::Read; }));
    std::size_t readRoom = MaxSets;
    std::size_t otherRoom = read >= MaxSets ? 0 : MaxSets - read;
    listed_.clear();
    for (const Kept& kept : kept_) {
        std::size_t& room = kept.Set.Description == DescriptionState::Read ? readRoom : otherRoom;
        if (room == 0) continue;
        --room;
        listed_.push_back(kept.Set);
    }
}

} // namespace brisvane
