#include "discovery/FoundSets.h"

#include <algorithm>
#include <utility>

namespace brisvane {
namespace {

bool IsUsualPlace(std::uint16_t port, std::string_view path)
{
    return port == UsualDescriptionPort && path == UsualDescriptionPath;
}

} // namespace

std::optional<FoundSets::Fetch> FoundSets::Add(const SsdpAnswer& answer)
{
    // A set answers every search of every round: one address is one line. A
    // uuid merges nothing: anyone can repeat another set's uuid, and a line
    // hidden that way would be the real set's.
    const auto known =
        std::find_if(kept_.begin(), kept_.end(), [&](const Kept& kept) { return kept.Set.Address == answer.Address; });
    if (known != kept_.end()) {
        bool changed = false;
        if (known->Set.Uuid.empty() && !answer.Uuid.empty()) {
            known->Set.Uuid = answer.Uuid;
            changed = true;
        }
        std::optional<Fetch> fetch = AddPlace(*known, answer);
        if (changed || fetch) Changed(*known);
        return fetch;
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
    kept.Tried.push_back({answer.Port, answer.Path});
    kept.FetchesUnderWay = 1;
    kept_.push_back(std::move(kept));
    ListMore();
    return Fetch{kept_.back().Key, answer.Port, answer.Path};
}

// A later answer of a known address: its place is fetched too while the set
// has not been read, unless it was tried already or a cap says no. The usual
// place of a set is always tried, once: a forged answer that names it only
// sends the fetch to whoever holds the address, and a set that answered late
// behind forged places still gets its description read.
std::optional<FoundSets::Fetch> FoundSets::AddPlace(Kept& kept, const SsdpAnswer& answer)
{
    if (kept.Set.Description == DescriptionState::Read) return std::nullopt;
    Place place{answer.Port, answer.Path};
    if (std::find(kept.Tried.begin(), kept.Tried.end(), place) != kept.Tried.end()) return std::nullopt;
    if (!IsUsualPlace(place.Port, place.Path)) {
        const auto others = static_cast<std::size_t>(std::count_if(
            kept.Tried.begin(), kept.Tried.end(), [](const Place& p) { return !IsUsualPlace(p.Port, p.Path); }));
        if (others >= MaxPlacesPerSet || laterFetches_ >= MaxLaterFetches) return std::nullopt;
        ++laterFetches_;
    }
    kept.Tried.push_back(place);
    ++kept.FetchesUnderWay;
    kept.Set.Description = DescriptionState::Pending;
    return Fetch{kept.Key, place.Port, std::move(place.Path)};
}

void FoundSets::Describe(const Fetch& fetch, const DeviceDescription& description)
{
    Kept* kept = FindKept(fetch.Set);
    if (kept == nullptr) return;
    kept->FetchesUnderWay = std::max(0, kept->FetchesUnderWay - 1);
    FoundSet& set = kept->Set;
    if (set.Description == DescriptionState::Read) return; // the first description read stands
    set.Name = description.FriendlyName;
    set.Model = description.ModelName;
    if (set.Uuid.empty()) set.Uuid = description.Uuid;
    set.DescriptionPort = fetch.Port;
    set.DescriptionPath = fetch.Path;
    set.Description = DescriptionState::Read;
    if (kept->Listed) ++readListed_;
    Changed(*kept);
}

void FoundSets::DescriptionFailed(const Fetch& fetch)
{
    Kept* kept = FindKept(fetch.Set);
    if (kept == nullptr) return;
    kept->FetchesUnderWay = std::max(0, kept->FetchesUnderWay - 1);
    // Another place may still be read, or has been.
    if (kept->Set.Description == DescriptionState::Read || kept->FetchesUnderWay > 0) return;
    kept->Set.Description = DescriptionState::Failed;
    Changed(*kept);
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
    laterFetches_ = 0;
    readListed_ = 0;
}

FoundSets::Kept* FoundSets::FindKept(Id id)
{
    const auto found = std::find_if(kept_.begin(), kept_.end(), [&](const Kept& kept) { return kept.Key == id; });
    return found == kept_.end() ? nullptr : &*found;
}

// Drops the oldest set that is not listed and whose fetches all failed: it
// has shown it is no set, and a newer answer may be one.
bool FoundSets::MakeRoom()
{
    const auto failed = std::find_if(kept_.begin(), kept_.end(), [](const Kept& kept) {
        return !kept.Listed && kept.Set.Description == DescriptionState::Failed;
    });
    if (failed == kept_.end()) return false;
    kept_.erase(failed);
    ++turnedAway_;
    return true;
}

// A kept set changed: its line shows it, and it may be listed now.
void FoundSets::Changed(const Kept& kept)
{
    if (kept.Listed) listed_[kept.ListedAt] = kept.Set;
    ListMore();
}

// Appends the sets that have a place in the list now, in the order they
// answered: any set while the list holds fewer than MaxSets lines, a described
// one while fewer than MaxSets described sets are listed.
void FoundSets::ListMore()
{
    for (Kept& kept : kept_) {
        if (listed_.size() >= MaxListed) return;
        if (kept.Listed) continue;
        const bool read = kept.Set.Description == DescriptionState::Read;
        if (read ? readListed_ >= MaxSets : listed_.size() >= MaxSets) continue;
        kept.Listed = true;
        kept.ListedAt = listed_.size();
        listed_.push_back(kept.Set);
        if (read) ++readListed_;
    }
}

} // namespace brisvane
