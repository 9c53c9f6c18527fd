#include "net/ResolveIpv4.h"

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

bool ResolveIpv4(std::string_view host, in_addr& address)
{
    if (host.find('\0') != std::string_view::npos) return false;
    const std::string text(host);
    if (::inet_pton(AF_INET, text.c_str(), &address) == 1) return true;

    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (::getaddrinfo(text.c_str(), nullptr, &hints, &list) != 0 || list == nullptr) return false;
    const bool found = list->ai_addr != nullptr && list->ai_family == AF_INET;
    if (found) address = reinterpret_cast<const sockaddr_in*>(list->ai_addr)->sin_addr;
    ::freeaddrinfo(list);
    return found;
}

} // namespace brisvane
