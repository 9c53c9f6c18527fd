// The system's IPv4 interfaces through getifaddrs().
#include "discovery/FindSession.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <memory>

namespace brisvane {
namespace {

struct FreeInterfaces {
    void operator()(ifaddrs* list) const noexcept { ::freeifaddrs(list); }
};

class PosixInterfaces final : public InterfaceSource {
public:
    std::vector<std::string> UpIpv4Addresses() override
    {
        ifaddrs* first = nullptr;
        if (::getifaddrs(&first) != 0) return {};
        const std::unique_ptr<ifaddrs, FreeInterfaces> owned(first);
        std::vector<std::string> addresses;
        for (const ifaddrs* entry = first; entry != nullptr; entry = entry->ifa_next) {
            if ((entry->ifa_flags & IFF_UP) == 0 || entry->ifa_addr == nullptr) continue;
            if (entry->ifa_addr->sa_family != AF_INET) continue;
            const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
            char text[INET_ADDRSTRLEN] = {};
            if (::inet_ntop(AF_INET, &address->sin_addr, text, sizeof text) == nullptr) continue;
            // One socket per address, however many interfaces share it.
            if (std::find(addresses.begin(), addresses.end(), text) == addresses.end()) addresses.emplace_back(text);
        }
        return addresses;
    }
};

} // namespace

InterfaceSource& SystemInterfaces()
{
    static PosixInterfaces interfaces;
    return interfaces;
}

} // namespace brisvane
