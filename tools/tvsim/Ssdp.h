// The television's discovery side: it reads the searches that arrive on the
// SSDP group (M-SEARCH) or by broadcast to UDP 1990 (B-SEARCH), decides which
// ones it answers, and writes its answer and the device description that the
// answer points to.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tvsim {

inline constexpr std::string_view SsdpGroup = "239.255.255.250";
inline constexpr std::uint16_t SsdpPort = 1900;
inline constexpr std::uint16_t BroadcastSearchPort = 1990;
inline constexpr std::string_view NetrcuTarget = "urn:schemas-udap:service:netrcu:1";
inline constexpr std::string_view RootTarget = "udap:rootservice";
inline constexpr std::string_view AllTarget = "ssdp:all";
inline constexpr std::string_view DescriptionPath = "/udap/api/data?target=netrcu.xml";
inline constexpr std::string_view DeviceType = "urn:schemas-udap:device:netrcu:1";

// What the set tells about itself in its answers and its description.
struct Identity {
    std::string Address; // dotted IPv4, as in LOCATION
    std::uint16_t Port = 8080;
    std::string Uuid; // without "uuid:"
    std::string Name; // UTF-8
    std::string Model;
    std::string System; // "Linux/<kernel release>", the first word of SERVER
};

// How a search reached the set: M-SEARCH to the group, B-SEARCH by broadcast.
enum class SearchWay { Multicast, Broadcast };

// Which of the two ways the set answers (--ssdp-answers).
enum class AnsweredWays { Multicast, Broadcast, Both };

struct Search {
    SearchWay Way = SearchWay::Multicast;
    std::string Target;     // ST, as sent
    int MaxWaitSeconds = 1; // MX clamped to 1..5
};

// A datagram that is a search ("M-SEARCH * HTTP/1.1" or "B-SEARCH *
// HTTP/1.1", MAN "ssdp:discover", an ST); nothing for anything else
// (answers, NOTIFYs, malformed bytes).
std::optional<Search> ReadSearch(std::string_view datagram);

// Whether the set answers a search for this target that came this way: its
// own service type and udap:rootservice both ways, ssdp:all by multicast only.
bool AnswersTarget(std::string_view target, SearchWay way);

// Whether searches that come `way` are answered at all.
bool AnswersWay(AnsweredWays answered, SearchWay way);

// The unicast answer to a search for `target`, CRLF line ends.
std::string SearchAnswer(const Identity& identity, std::string_view target);

// The XML device description served at DescriptionPath.
std::string DescriptionDocument(const Identity& identity);

// Text for XML character data: & < > " ' as entities, other bytes as they are.
std::string XmlEscape(std::string_view text);

// A uuid that stays the same for a set on the same address and port.
std::string StableUuid(std::string_view address, std::uint16_t port);

// An IPv4 network: an address (host byte order) and its prefix length. The
// set answers searches only from senders in the network of its own address,
// so that a host elsewhere cannot use it to reflect datagrams at a third one.
struct Ipv4Network {
    std::uint32_t Address = 0;
    int PrefixLength = 32; // 0..32

    std::uint32_t Mask() const;
    bool Contains(std::uint32_t address) const;
    // "127.0.0.0/8": the network's first address and the prefix length.
    std::string Text() const;
};

// The network of `address` among the machine's interface addresses: the
// interface that has that very address, else the narrowest one whose network
// holds it (127.0.5.1 is in lo's 127.0.0.0/8 without being configured); only
// the address itself (a /32) when none does.
Ipv4Network NetworkOf(std::uint32_t address, std::span<const Ipv4Network> interfaces);

} // namespace tvsim
