/*
 * Turns a host text into an IPv4 address, first as dotted numbers and only then by a lookup
 * limited in time. The system lookup blocks in getaddrinfo, which is why ResolveIpv4 goes through
 * LookUpWithin and its separate thread. Addresses stay in network byte order all the way, so none
 * is converted.
 */
#include "net/ResolveIpv4.h"

#include "net/Sockets.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

#include <string>

namespace brisvane {

NameLookup SystemNameLookup()
{
    return [](const std::string& name) -> std::optional<std::uint32_t> {
        addrinfo hints{};
        hints.ai_family = AF_INET;
        // Without a socket type the list may repeat an address for each type; only its first entry
        // is read below.
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* list = nullptr;
        if (::getaddrinfo(name.c_str(), nullptr, &hints, &list) != 0 || list == nullptr) return std::nullopt;
        std::optional<std::uint32_t> address;
        if (list->ai_addr != nullptr && list->ai_family == AF_INET) {
            address = reinterpret_cast<const sockaddr_in*>(list->ai_addr)->sin_addr.s_addr;
        }
        ::freeaddrinfo(list);
        return address;
    };
}

// The system's network with the system's resolver, for both adapters.
std::unique_ptr<Network> MakeSystemNetwork()
{
    return MakeSystemNetwork(SystemNameLookup());
}

bool ResolveIpv4(std::string_view host, in_addr& address, std::uint32_t waitMs, const NameLookup& lookup)
{
    if (host.find('\0') != std::string_view::npos) return false;
    const std::string text(host);
    if (::inet_pton(AF_INET, text.c_str(), &address) == 1) return true;
    const std::optional<std::uint32_t> found = LookUpWithin(text, waitMs, lookup);
    if (!found) return false;
    address.s_addr = *found;
    return true;
}

} // namespace brisvane
