#include "discovery/FoundSets.h"

#include <algorithm>
#include <utility>

namespace brisvane {

std::optional<std::size_t> FoundSets::Add(const SsdpAnswer& answer)
{
    // A set answers every search of every round: one address is one line. A
    // uuid merges nothing: anyone can repeat another set's uuid, and a line
    // hidden that way would be the real set's.
    const auto known =
        std::find_if(sets_.begin(), sets_.end(), [&](const FoundSet& set) { return set.Address == answer.Address; });
    if (known != sets_.end()) {
        if (known->Uuid.empty()) known->Uuid = answer.Uuid;
        return std::nullopt;
    }
    if (sets_.size() >= MaxSets) return std::nullopt;
    FoundSet set;
    set.Address = answer.Address;
    set.DescriptionPort = answer.Port;
    set.DescriptionPath = answer.Path;
    set.Uuid = answer.Uuid;
    sets_.push_back(std::move(set));
    return sets_.size() - 1;
}

void FoundSets::Describe(std::size_t index, const DeviceDescription& description)
{
    if (index >= sets_.size()) return;
    FoundSet& set = sets_[index];
    set.Name = description.FriendlyName;
    set.Model = description.ModelName;
    if (set.Uuid.empty()) set.Uuid = description.Uuid;
    set.Description = DescriptionState::Read;
}

void FoundSets::DescriptionFailed(std::size_t index)
{
    if (index >= sets_.size()) return;
    sets_[index].Description = DescriptionState::Failed;
}

} // namespace brisvane
