// The SSDP answer checks under arbitrary datagrams: an answer that passes must
// be one the remote can act on safely, at the address it came from.
#include <string_view>

#include "discovery/Ssdp.h"
#include "fuzz/FuzzChecks.h"
#include "net/GetRequest.h"
#include "udap/UserAgent.h"

namespace brisvane::fuzz {
namespace {

// The host text of the datagram's first "http://" URL, up to its port or path:
// with it as the sender, the checks behind the address comparison are reached.
std::string HostOfFirstUrl(std::string_view datagram)
{
    const std::size_t scheme = datagram.find("http://");
    if (scheme == std::string_view::npos) return {};
    const std::string_view rest = datagram.substr(scheme + 7);
    return std::string(rest.substr(0, rest.find_first_of(":/\r\n")));
}

bool HoldsControlOrBlank(std::string_view text)
{
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7F) return true;
    }
    return false;
}

} // namespace

std::string CheckSsdpAnswer(const std::uint8_t* data, std::size_t size)
{
    if (size < 5) return {};
    const std::string_view datagram(reinterpret_cast<const char*>(data + 5), size - 5);
    const std::string sender = (data[0] & 1) != 0 ? HostOfFirstUrl(datagram)
                                                  : std::to_string(data[1]) + "." + std::to_string(data[2]) + "." +
                                                        std::to_string(data[3]) + "." + std::to_string(data[4]);

    const std::optional<SsdpAnswer> answer = ReadSsdpAnswer(datagram, sender);
    const std::optional<SsdpAnswer> again = ReadSsdpAnswer(datagram, sender);
    if (answer.has_value() != again.has_value()) return "two readings of one datagram disagree";
    if (!answer) return {};

    if (datagram.size() > MaxSsdpAnswerBytes) return "accepted a datagram over the size limit";
    if (datagram.substr(0, 13) != "HTTP/1.1 200 " && datagram.substr(0, 14) != "HTTP/1.1 200\r\n" &&
        datagram.substr(0, 13) != "HTTP/1.1 200\n" && datagram != "HTTP/1.1 200") {
        return "accepted without a 200 status line";
    }
    if (answer->Address != sender) return "address '" + answer->Address + "' is not the sender '" + sender + "'";
    if (answer->Port == 0) return "port 0";
    if (answer->Path.empty() || answer->Path.front() != '/') return "path without its leading slash";
    if (HoldsControlOrBlank(answer->Path)) return "path holds a blank or control byte";
    if (HoldsControlOrBlank(answer->Uuid)) return "uuid holds a blank or control byte";
    if (WireGetRequest(answer->Address, answer->Port, answer->Path, UdapUserAgent).empty())
        return "no GET can be made of it";
    if (datagram.find(sender) == std::string_view::npos) return "the sender's address appears nowhere in the datagram";
    return {};
}

} // namespace brisvane::fuzz
