// The head of an HTTP GET, and the check of a host text that goes into a
// request as it is.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace brisvane {

// A GET of pathAndQuery (a document a set serves, such as its description):
// request line, Host as host:port, Connection: close and the User-Agent the
// caller names its client with, then the empty line. Empty when the host is not usable (below), the
// port is 0, or the path does not start with "/" or holds a byte that could
// split the request line (0x20 and below, or 0x7F), or the user agent holds a
// control byte other than a tab.
std::string WireGetRequest(std::string_view host, std::uint16_t port, std::string_view pathAndQuery,
                           std::string_view userAgent);

// The address text goes verbatim into the Host header, so a text that could end
// or split a header line (empty, a space, CR, LF or any other control byte) is
// refused before anything is sent.
bool IsUsableHostText(std::string_view host);

} // namespace brisvane
