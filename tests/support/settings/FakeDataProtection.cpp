/*
 * Seals text as a fixed marker followed by each byte XORed with one constant, and opens it by
 * checking the marker and applying the same XOR again.
 */
#include "support/settings/FakeDataProtection.h"

#include <algorithm>

namespace brisvane::test {

namespace {

constexpr std::string_view Marker = "FAKE-DPAPI:";
constexpr std::uint8_t Scramble = 0xA5;

} // namespace

ByteString FakeDataProtection::Sealed(std::string_view text)
{
    ByteString sealed(Marker.begin(), Marker.end());
    // For example, 'A' (0x41) is stored as 0xE4, and 0xE4 ^ 0xA5 gives 0x41 back.
    for (const char c : text) sealed.push_back(static_cast<std::uint8_t>(static_cast<std::uint8_t>(c) ^ Scramble));
    return sealed;
}

std::optional<ByteString> FakeDataProtection::Protect(std::string_view text)
{
    // Counted before the injected failure, so refused calls show in the count as well.
    ++protectCalls_;
    if (failProtect_) return std::nullopt;
    return Sealed(text);
}

std::optional<std::string> FakeDataProtection::Unprotect(const ByteString& data)
{
    ++unprotectCalls_;
    // The size is checked first, or std::equal would read past the end of short data. The marker
    // alone opens as an empty text.
    if (data.size() < Marker.size() || !std::equal(Marker.begin(), Marker.end(), data.begin())) return std::nullopt;
    std::string text;
    for (auto it = data.begin() + static_cast<std::ptrdiff_t>(Marker.size()); it != data.end(); ++it) {
        text.push_back(static_cast<char>(*it ^ Scramble));
    }
    return text;
}

} // namespace brisvane::test
