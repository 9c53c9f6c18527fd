// IPv4 socket addresses for the socket files of both systems (POSIX and
// WinSock name the same calls); only those files include it.
#pragma once

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#endif

#include <cstdint>
#include <string>
#include <string_view>

namespace brisvane {

// address:port, both in host byte order.
inline sockaddr_in Ipv4SocketAddress(std::uint32_t address, std::uint16_t port)
{
    sockaddr_in socketAddress{};
    socketAddress.sin_family = AF_INET;
    socketAddress.sin_port = htons(port);
    socketAddress.sin_addr.s_addr = htonl(address);
    return socketAddress;
}

// A dotted address and a port; false for any other text (no name is looked
// up). inet_pton needs the terminating zero, so a text with a zero byte in it
// is refused.
inline bool ToSocketAddress(std::string_view dotted, std::uint16_t port, sockaddr_in& address)
{
    address = Ipv4SocketAddress(0, port);
    const std::string text(dotted);
    return text.find('\0') == std::string::npos && ::inet_pton(AF_INET, text.c_str(), &address.sin_addr) == 1;
}

} // namespace brisvane
