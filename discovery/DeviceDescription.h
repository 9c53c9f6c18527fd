// A television's device description: the XML document its SSDP answer points
// to, read for the three things the remote shows and keeps.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace brisvane {

// The description body is never kept beyond this.
inline constexpr std::size_t MaxDescriptionBytes = 64 * 1024;
// Each field read is cut to this many bytes (at a character's start): it goes on
// screen and into the registry as a television's name.
inline constexpr std::size_t MaxDescriptionFieldBytes = 256;
// Elements nest no deeper than this in a description the remote reads.
inline constexpr std::size_t MaxDescriptionDepth = 64;

struct DeviceDescription {
    std::string FriendlyName; // UTF-8, entities decoded; empty when absent
    std::string ModelName;
    std::string Uuid;
};

// Reads friendlyName, modelName and uuid wherever they stand inside <device>.
// The reader is strict: a document that is not well-formed gives nothing, and
// no input, however large or hostile, makes it crash or take long.
std::optional<DeviceDescription> ReadDeviceDescription(std::string_view xml);

} // namespace brisvane
