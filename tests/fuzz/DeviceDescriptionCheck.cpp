// The description reader under arbitrary documents: what it returns is fit to
// be shown, and it accepts only documents that end where they should.
#include <cstdint>
#include <string_view>

#include "discovery/DeviceDescription.h"
#include "fuzz/FuzzChecks.h"

namespace brisvane::fuzz {
namespace {

// The next code point of strict UTF-8 (no overlong form, no surrogate, nothing
// past U+10FFFF, so no lead byte C0, C1 or F5-FF), or false.
bool NextStrict(std::string_view text, std::size_t& at, std::uint32_t& cp)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) {
        cp = lead;
        ++at;
        return true;
    }
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;  // overlong
        if (lead == 0xED) high = 0x9F; // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;  // overlong
        if (lead == 0xF4) high = 0x8F; // past U+10FFFF
    } else {
        return false;
    }
    if (at + length > text.size() || byte(at + 1) < low || byte(at + 1) > high) return false;
    cp = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return false;
        cp = (cp << 6) | (byte(at + i) & 0x3F);
    }
    at += length;
    return true;
}

// What no shown field may hold: controls, every format character (Unicode
// 15's category Cf), the other default-ignorable code points, and any space
// but the ASCII one (the reader folds them). Written out here from Unicode's
// tables, apart from the reader's own.
bool Unshowable(std::uint32_t cp)
{
    // clang-format off
    constexpr std::uint32_t Ranges[][2] = {
        {0x00, 0x1F}, {0x7F, 0xA0}, {0xAD, 0xAD}, {0x034F, 0x034F}, {0x0600, 0x0605}, {0x061C, 0x061C},
        {0x06DD, 0x06DD}, {0x070F, 0x070F}, {0x0890, 0x0891}, {0x08E2, 0x08E2}, {0x115F, 0x1160},
        {0x1680, 0x1680}, {0x17B4, 0x17B5}, {0x180B, 0x180F}, {0x2000, 0x200F}, {0x2028, 0x202F},
        {0x205F, 0x206F}, {0x2800, 0x2800}, {0x3000, 0x3000}, {0x3164, 0x3164}, {0xFE00, 0xFE0F},
        {0xFEFF, 0xFEFF}, {0xFFA0, 0xFFA0}, {0xFFF0, 0xFFFB}, {0x110BD, 0x110BD}, {0x110CD, 0x110CD},
        {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0000, 0xE0FFF},
    };
    // clang-format on
    for (const auto& range : Ranges) {
        if (cp >= range[0] && cp <= range[1]) return true;
    }
    return false;
}

// A complaint about one field, or empty: capped, strict UTF-8 without anything
// unshowable, no blank at either end and no run of blanks.
std::string CheckField(const char* name, std::string_view field)
{
    const std::string what(name);
    if (field.size() > MaxDescriptionFieldBytes) return what + " over its cap";
    if (!field.empty() && (field.front() == ' ' || field.back() == ' ')) return what + " not trimmed";
    if (field.find("  ") != std::string_view::npos) return what + " holds a run of spaces";
    for (std::size_t at = 0; at < field.size();) {
        std::uint32_t cp = 0;
        if (!NextStrict(field, at, cp)) return what + " is not strict UTF-8";
        if (Unshowable(cp)) return what + " holds U+" + std::to_string(cp) + " (decimal), which is never shown";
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
