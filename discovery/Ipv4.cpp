#include "discovery/Ipv4.h"

#include <algorithm>

namespace brisvane {
namespace {

constexpr bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The prefix loopback is treated with, whatever the system says of it; a
// prefix shorter than a /8 is no local network and is read as one.
constexpr int LoopbackPrefix = 8;
constexpr int WidestPrefix = 8;

int EffectivePrefix(std::uint32_t address, int prefixLength)
{
    if (IsLoopback(address)) return LoopbackPrefix;
    return prefixLength < WidestPrefix ? WidestPrefix : prefixLength;
}

} // namespace

std::optional<std::uint32_t> ParseDottedIpv4(std::string_view text)
{
    std::uint32_t address = 0;
    for (int part = 0; part < 4; ++part) {
        const std::size_t dot = text.find('.');
        const bool last = part == 3;
        if (last != (dot == std::string_view::npos)) return std::nullopt;
        const std::string_view digits = text.substr(0, dot);
        if (digits.empty() || digits.size() > 3 || (digits.size() > 1 && digits.front() == '0')) return std::nullopt;
        std::uint32_t value = 0;
        for (const char c : digits) {
            if (!IsDigit(c)) return std::nullopt;
            value = value * 10 + static_cast<std::uint32_t>(c - '0');
        }
        if (value > 255) return std::nullopt;
        address = (address << 8) | value;
        text.remove_prefix(last ? text.size() : dot + 1);
    }
    return address;
}

std::string DottedIpv4(std::uint32_t address)
{
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        if (!text.empty()) text.push_back('.');
        text.append(std::to_string((address >> shift) & 0xFF));
    }
    return text;
}

std::optional<std::uint32_t> DirectedBroadcast(std::uint32_t address, int prefixLength)
{
    const int prefix = EffectivePrefix(address, prefixLength);
    if (prefix >= 31) return std::nullopt;
    const std::uint32_t broadcast = address | ~PrefixMask(prefix);
    // Never the limited broadcast: Windows sends that on one adapter only.
    if (broadcast == 0xFFFFFFFFu) return std::nullopt;
    return broadcast;
}

bool SameNetwork(std::uint32_t interfaceAddress, int prefixLength, std::uint32_t other)
{
    const std::uint32_t mask = PrefixMask(EffectivePrefix(interfaceAddress, prefixLength));
    return (interfaceAddress & mask) == (other & mask);
}

bool IsPlausibleSender(std::uint32_t sender, std::uint32_t interfaceAddress, int prefixLength,
                       std::span<const std::uint32_t> ownAddresses)
{
    if ((sender >> 24) == 0) return false;     // 0.0.0.0/8: "this network", no host's address
    if ((sender >> 29) == 0b111) return false; // 224.0.0.0/3
    if (DirectedBroadcast(interfaceAddress, prefixLength) == sender) return false;
    if (!SameNetwork(interfaceAddress, prefixLength, sender)) return false;
    // On loopback the sets are the PC's own addresses (a simulator); elsewhere
    // an answer from the PC itself is a program on it pretending.
    if (IsLoopback(interfaceAddress)) return true;
    return std::find(ownAddresses.begin(), ownAddresses.end(), sender) == ownAddresses.end();
}

} // namespace brisvane
