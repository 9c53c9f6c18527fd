// The description reader under arbitrary documents: what it returns is fit to
// be shown, and it accepts only documents that end where they should.
#include <string_view>

#include "discovery/DeviceDescription.h"
#include "fuzz/FuzzChecks.h"

namespace brisvane::fuzz {
namespace {

// A complaint about one field, or empty: capped, valid UTF-8 without controls
// (C0, DEL, C1), no blank at either end.
std::string CheckField(const char* name, std::string_view field)
{
    const std::string what(name);
    if (field.size() > MaxDescriptionFieldBytes) return what + " over its cap";
    if (!field.empty() && (field.front() == ' ' || field.back() == ' ')) return what + " not trimmed";
    for (std::size_t at = 0; at < field.size();) {
        const auto lead = static_cast<unsigned char>(field[at]);
        std::size_t length = 1;
        if (lead < 0x20 || lead == 0x7F) return what + " holds a control byte";
        if (lead >= 0x80) {
            length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
            if (length == 0 || at + length > field.size()) return what + " is not UTF-8";
            for (std::size_t i = 1; i < length; ++i) {
                if ((static_cast<unsigned char>(field[at + i]) & 0xC0) != 0x80) return what + " is not UTF-8";
            }
            if (lead == 0xC2 && static_cast<unsigned char>(field[at + 1]) < 0xA0) return what + " holds a C1 control";
        }
        at += length;
    }
    return {};
}

} // namespace

std::string CheckDeviceDescription(const std::uint8_t* data, std::size_t size)
{
    const std::string_view xml(reinterpret_cast<const char*>(data), size);
    const std::optional<DeviceDescription> description = ReadDeviceDescription(xml);
    if (!description) return {};

    if (xml.size() > MaxDescriptionBytes) return "accepted a document over the size limit";
    if (xml.find("device") == std::string_view::npos) return "accepted a document without a device";
    for (const std::string& complaint :
         {CheckField("friendlyName", description->FriendlyName), CheckField("modelName", description->ModelName),
          CheckField("uuid", description->Uuid)}) {
        if (!complaint.empty()) return complaint;
    }
    // Every well-formed document ends with a '>' (the root's end, or a comment
    // or instruction after it): cut there, it is no longer well-formed.
    const std::size_t lastClose = xml.rfind('>');
    if (lastClose == std::string_view::npos) return "accepted a document without markup";
    if (ReadDeviceDescription(xml.substr(0, lastClose))) return "accepted the document without its last '>'";
    return {};
}

} // namespace brisvane::fuzz
