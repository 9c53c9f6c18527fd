// IPv4 addresses as numbers, and the interfaces a search leaves from: enough
// arithmetic to find an interface's directed broadcast address and to judge
// whether an answer can have come from its network.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace brisvane {

// One address of an interface that is up, with the length of its network's
// prefix (24 for a /24 home network, 8 for loopback).
struct Ipv4Interface {
    std::string Address;
    int PrefixLength = 32;
    bool operator==(const Ipv4Interface&) const = default;
};

// Four decimal parts 0-255 separated by dots, nothing else ("010" is refused:
// some readers take it for octal).
std::optional<std::uint32_t> ParseDottedIpv4(std::string_view text);
std::string DottedIpv4(std::uint32_t address);

// The mask of a prefix length, clamped to 0-32.
constexpr std::uint32_t PrefixMask(int prefixLength)
{
    if (prefixLength <= 0) return 0;
    if (prefixLength >= 32) return 0xFFFFFFFFu;
    return 0xFFFFFFFFu << (32 - prefixLength);
}

// Loopback, 127.0.0.0/8.
constexpr bool IsLoopback(std::uint32_t address)
{
    return (address >> 24) == 127;
}

// The directed broadcast address of an interface: its address OR NOT its mask.
// Loopback's is 127.255.255.255 whatever prefix the system reports. Empty for
// a /31 or /32, whose network has no broadcast address, and never
// 255.255.255.255 (a prefix shorter than 8 is read as 8).
std::optional<std::uint32_t> DirectedBroadcast(std::uint32_t address, int prefixLength);

// Whether two addresses are in one network of this prefix length; loopback
// counts as one /8, and so does any prefix shorter than 8.
bool SameNetwork(std::uint32_t interfaceAddress, int prefixLength, std::uint32_t other);

// Whether a datagram that arrived on this interface can be a television's
// answer. Refused: 0.0.0.0/8, 224.0.0.0/3 (multicast, reserved and the limited
// broadcast), the interface's directed broadcast address, a sender outside the
// interface's network (127.0.0.0/8 for loopback) and, except on loopback, the
// PC's own addresses: none of these is a set a user could pick.
bool IsPlausibleSender(std::uint32_t sender, std::uint32_t interfaceAddress, int prefixLength,
                       std::span<const std::uint32_t> ownAddresses);

} // namespace brisvane
