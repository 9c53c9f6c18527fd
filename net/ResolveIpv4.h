// Name or dotted address to an IPv4 address, for both socket adapters.
#pragma once

#include <cstdint>
#include <string_view>

#include "net/NameLookup.h"

struct in_addr;

namespace brisvane {

// The system's resolver, IPv4 only; it blocks as long as the system takes.
NameLookup SystemNameLookup();

// A dotted address is taken as it is and never looked up; a name is looked up
// with `lookup`, waiting at most waitMs for it (LookUpWithin). False for a
// text with a zero byte in it, which the system would cut short.
bool ResolveIpv4(std::string_view host, in_addr& address, std::uint32_t waitMs, const NameLookup& lookup);

} // namespace brisvane
