// How every request of the remote names its client, POST or GET: the
// commands' heads and the GET of a set's description alike.
#pragma once

#include <string_view>

namespace brisvane {

inline constexpr std::string_view UdapUserAgent = "UDAP/2.0";

} // namespace brisvane
