#include "net/GetRequest.h"

namespace brisvane {
namespace {

// Text that goes into a request line or a header as it is must hold no blank,
// no control byte and no DEL: any of them could end or split the line.
bool HasSplittingByte(std::string_view text)
{
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7F) return true;
    }
    return false;
}

// A header value may hold blanks, but nothing that could end its line.
bool HasLineBreakingByte(std::string_view text)
{
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && byte != '\t') || byte == 0x7F) return true;
    }
    return false;
}

} // namespace

bool IsUsableHostText(std::string_view host)
{
    return !host.empty() && !HasSplittingByte(host);
}

std::string WireGetRequest(std::string_view host, std::uint16_t port, std::string_view pathAndQuery,
                           std::string_view userAgent)
{
    if (!IsUsableHostText(host) || port == 0 || pathAndQuery.empty() || pathAndQuery.front() != '/' ||
        HasSplittingByte(pathAndQuery) || HasLineBreakingByte(userAgent)) {
        return {};
    }
    std::string wire;
    wire.reserve(80 + host.size() + pathAndQuery.size() + userAgent.size());
    wire.append("GET ").append(pathAndQuery).append(" HTTP/1.1\r\n");
    wire.append("Host: ").append(host).append(":").append(std::to_string(port)).append("\r\n");
    wire.append("Connection: close\r\n");
    wire.append("User-Agent: ").append(userAgent).append("\r\n");
    wire.append("\r\n");
    return wire;
}

} // namespace brisvane
