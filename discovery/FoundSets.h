// The televisions one search has found, one per address, in the order they answered.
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

class FoundSets {
public:
    // A network that answers with more sets than this is not listed further:
    // the list stays readable and each set costs one fetch.
    static constexpr std::size_t MaxSets = 64;

    // Adds the set of an answer unless its address is already listed (a later
    // answer then only supplies a uuid the set lacked). The index of the new
    // entry, or empty.
    std::optional<std::size_t> Add(const SsdpAnswer& answer);
    // The set's description has been fetched and read, or could not be.
    void Describe(std::size_t index, const DeviceDescription& description);
    void DescriptionFailed(std::size_t index);

    [[nodiscard]] const std::vector<FoundSet>& All() const { return sets_; }
    void Clear() { sets_.clear(); }

private:
    std::vector<FoundSet> sets_;
};

} // namespace brisvane
