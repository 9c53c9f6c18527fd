// The SSDP side of finding a television: the search datagram the remote sends
// to the multicast group, and the checks an answer must pass before the remote
// believes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brisvane {

inline constexpr std::string_view SsdpGroupAddress = "239.255.255.250";
inline constexpr std::uint16_t SsdpPort = 1900;
// Where B-SEARCH datagrams go: UDP 1990 of each interface's directed broadcast address.
inline constexpr std::uint16_t BSearchPort = 1990;
// What the remote searches for: the sets' remote-control service, their root
// service, and every device (for sets that announce under another name).
inline constexpr std::string_view UdapSearchTarget = "urn:schemas-udap:service:netrcu:1";
inline constexpr std::string_view RootServiceSearchTarget = "udap:rootservice";
inline constexpr std::string_view AllSearchTarget = "ssdp:all";
// A datagram longer than this is not read at all.
inline constexpr std::size_t MaxSsdpAnswerBytes = 64 * 1024;

// Where a set of this protocol serves its description, and so the only places
// the remote ever fetches from: port 80 or a port above 1023, and a document
// of the set's data interface, "/udap/api/data?target=" and a name of 1 to 64
// letters, digits, '.', '_' or '-'. A set serves it on the port of its
// commands, 8080, as "netrcu.xml". Any other LOCATION would let a forged
// answer aim the PC's requests at another service of the network: a router's
// pages on a low port, or a path that does something when it is fetched.
inline constexpr std::string_view DescriptionPathStart = "/udap/api/data?target=";
inline constexpr std::uint16_t UsualDescriptionPort = 8080;
inline constexpr std::string_view UsualDescriptionPath = "/udap/api/data?target=netrcu.xml";
bool IsDescriptionLocation(std::uint16_t port, std::string_view path);

// The whole M-SEARCH datagram for one search target, CRLF line ends.
std::string MSearchRequest(std::string_view searchTarget);
// The whole B-SEARCH datagram (the broadcast search some sets answer instead).
std::string BSearchRequest(std::string_view searchTarget);

// An answer that passed every check: a UDAP set at the address it was sent from.
struct SsdpAnswer {
    std::string Address;    // the sender's IPv4 address, dotted decimal
    std::uint16_t Port = 0; // of LOCATION, 1-65535
    std::string Path;       // of LOCATION: path and query, "/" when it has none
    std::string Uuid;       // of USN ("uuid:<this>::..."), empty without one
};

// Reads one datagram received from `senderAddress` (dotted IPv4). Empty unless
// it is an "HTTP/1.1 200 OK" answer that names a UDAP set (ST or NT being
// udap:rootservice or a urn:schemas-udap: name, or SERVER containing UDAP/2.0) and whose LOCATION
// is http:// with an IPv4 literal equal to the sender, and a port and a path
// where a set serves its description (IsDescriptionLocation). Anything else,
// however malformed, is ignored without harm.
std::optional<SsdpAnswer> ReadSsdpAnswer(std::string_view datagram, std::string_view senderAddress);

} // namespace brisvane
