// Name or dotted address to an IPv4 address, for both socket transports.
#pragma once

#include <string_view>

struct in_addr;

namespace brisvane {

// A dotted address is taken as it is; a name is looked up (IPv4 only). False
// for a text with a zero byte in it, which the system would cut short.
bool ResolveIpv4(std::string_view host, in_addr& address);

} // namespace brisvane
