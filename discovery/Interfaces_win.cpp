// The system's IPv4 interfaces through GetAdaptersAddresses: the unicast
// addresses of the adapters that are up with their on-link prefix lengths,
// loopback included (inside a test's
// namespace loopback is the only adapter there is).
#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "discovery/FindSession.h"

namespace brisvane {
namespace {

std::string DottedText(const sockaddr_in& address)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(&address.sin_addr);
    char text[16] = {};
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", bytes[0], bytes[1], bytes[2], bytes[3]);
    return text;
}

// The adapters' list, grown while the system asks for more room (an adapter
// may appear between two calls).
std::vector<unsigned char> ReadAdapters()
{
    constexpr ULONG Flags = GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER;
    ULONG size = 16 * 1024;
    for (int attempt = 0; attempt < 4; ++attempt) {
        std::vector<unsigned char> buffer(size);
        const ULONG result = ::GetAdaptersAddresses(AF_INET, Flags, nullptr,
                                                    reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &size);
        if (result == ERROR_SUCCESS) return buffer;
        if (result != ERROR_BUFFER_OVERFLOW) break;
    }
    return {};
}

class WinInterfaces final : public InterfaceSource {
public:
    std::vector<Ipv4Interface> UpIpv4Interfaces() override
    {
        std::vector<unsigned char> buffer = ReadAdapters();
        std::vector<Ipv4Interface> interfaces;
        if (buffer.empty()) return interfaces;
        for (auto* adapter = reinterpret_cast<const IP_ADAPTER_ADDRESSES*>(buffer.data()); adapter != nullptr;
             adapter = adapter->Next) {
            if (adapter->OperStatus != IfOperStatusUp) continue;
            for (auto* unicast = adapter->FirstUnicastAddress; unicast != nullptr; unicast = unicast->Next) {
                const sockaddr* address = unicast->Address.lpSockaddr;
                if (address == nullptr || address->sa_family != AF_INET) continue;
                std::string text = DottedText(*reinterpret_cast<const sockaddr_in*>(address));
                const bool known = std::any_of(interfaces.begin(), interfaces.end(),
                                               [&](const Ipv4Interface& listed) { return listed.Address == text; });
                if (!known) interfaces.push_back({std::move(text), unicast->OnLinkPrefixLength});
            }
        }
        return interfaces;
    }
};

} // namespace

InterfaceSource& SystemInterfaces()
{
    static WinInterfaces interfaces;
    return interfaces;
}

} // namespace brisvane
