// The system's IPv4 interfaces and their netmasks through getifaddrs().
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <memory>

#include "discovery/FindSession.h"

namespace brisvane {
namespace {

struct FreeInterfaces {
    void operator()(ifaddrs* list) const noexcept { ::freeifaddrs(list); }
};

// The prefix length of a netmask: its leading one bits (a mask with holes
// counts as far as its first zero).
int PrefixLengthOf(const sockaddr* netmask)
{
    if (netmask == nullptr || netmask->sa_family != AF_INET) return 32;
    const std::uint32_t mask = ntohl(reinterpret_cast<const sockaddr_in*>(netmask)->sin_addr.s_addr);
    return std::countl_one(mask);
}

class PosixInterfaces final : public InterfaceSource {
public:
    std::vector<Ipv4Interface> UpIpv4Interfaces() override
    {
        ifaddrs* first = nullptr;
        if (::getifaddrs(&first) != 0) return {};
        const std::unique_ptr<ifaddrs, FreeInterfaces> owned(first);
        std::vector<Ipv4Interface> interfaces;
        for (const ifaddrs* entry = first; entry != nullptr; entry = entry->ifa_next) {
            if ((entry->ifa_flags & IFF_UP) == 0 || entry->ifa_addr == nullptr) continue;
            if (entry->ifa_addr->sa_family != AF_INET) continue;
            const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
            char text[INET_ADDRSTRLEN] = {};
            if (::inet_ntop(AF_INET, &address->sin_addr, text, sizeof text) == nullptr) continue;
            // One socket per address, however many interfaces share it.
            const bool known = std::any_of(interfaces.begin(), interfaces.end(),
                                           [&](const Ipv4Interface& listed) { return listed.Address == text; });
            if (!known) interfaces.push_back({text, PrefixLengthOf(entry->ifa_netmask)});
        }
        return interfaces;
    }
};

} // namespace

InterfaceSource& SystemInterfaces()
{
    static PosixInterfaces interfaces;
    return interfaces;
}

} // namespace brisvane
