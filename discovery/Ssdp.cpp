#include "discovery/Ssdp.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

#include "base/AsciiText.h"
#include "discovery/Ipv4.h"

namespace brisvane {
namespace {

constexpr bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

constexpr bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

std::string_view Trim(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

// A header block may hold tabs; any other control byte (NUL, a lone CR, ESC...)
// or DEL means the datagram is not an honest answer.
bool HasControlByte(std::string_view text)
{
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && c != '\t') || byte == 0x7F;
    });
}

// A decimal number of 1 to maxDigits digits without a leading zero (a lone
// "0" aside): "010" could mean octal to some reader, so it means nothing here.
bool ParseStrictDecimal(std::string_view text, std::size_t maxDigits, std::uint32_t& value)
{
    if (text.empty() || text.size() > maxDigits) return false;
    if (text.size() > 1 && text.front() == '0') return false;
    std::uint32_t result = 0;
    for (const char c : text) {
        if (!IsDigit(c)) return false;
        result = result * 10 + static_cast<std::uint32_t>(c - '0');
    }
    value = result;
    return true;
}

// The headers an answer is judged by; the others are skipped.
enum class Field { St, Nt, Server, Location, Usn, Count };
constexpr std::array<std::string_view, static_cast<std::size_t>(Field::Count)> FieldNames{"ST", "NT", "SERVER",
                                                                                          "LOCATION", "USN"};

struct HeaderValue {
    bool Present = false;
    std::string Text;
};
using AnswerHeaders = std::array<HeaderValue, static_cast<std::size_t>(Field::Count)>;

// Index of a header the answer is judged by, or Count for the others.
std::size_t FieldOf(std::string_view name)
{
    for (std::size_t i = 0; i < FieldNames.size(); ++i) {
        if (EqualsNoCase(name, FieldNames[i])) return i;
    }
    return FieldNames.size();
}

// The header block, its folded lines joined. A header that comes twice must say
// the same thing both times: two LOCATIONs could point the remote anywhere.
class HeaderBlock {
public:
    bool AddLine(std::string_view line)
    {
        if (IsBlank(line.front())) { // a continuation of the header before
            if (!inHeader_) return false;
            if (current_ < FieldNames.size()) {
                std::string& text = pending_;
                const std::string_view more = Trim(line);
                if (!text.empty() && !more.empty()) text.push_back(' ');
                text.append(more);
            }
            return true;
        }
        if (!Finish()) return false;
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos || colon == 0) return false;
        const std::string_view name = line.substr(0, colon);
        if (std::any_of(name.begin(), name.end(), IsBlank)) return false;
        inHeader_ = true;
        current_ = FieldOf(name);
        pending_.assign(current_ < FieldNames.size() ? Trim(line.substr(colon + 1)) : std::string_view{});
        return true;
    }

    // Files the header being read; false when it contradicts an earlier one.
    bool Finish()
    {
        if (!inHeader_ || current_ >= FieldNames.size()) return true;
        HeaderValue& value = headers_[current_];
        inHeader_ = false;
        if (value.Present) return value.Text == pending_;
        value.Present = true;
        value.Text = std::move(pending_);
        return true;
    }

    const std::string& Text(Field field) const { return headers_[static_cast<std::size_t>(field)].Text; }

private:
    AnswerHeaders headers_;
    bool inHeader_ = false;
    std::size_t current_ = FieldNames.size();
    std::string pending_;
};

// Reads the status line and the header lines up to the first empty line (an
// SSDP answer has no body; anything after it is not looked at).
std::optional<HeaderBlock> ReadHeaderBlock(std::string_view datagram)
{
    HeaderBlock block;
    bool statusRead = false;
    // A datagram is whole: its end also ends the header block, empty line or not.
    while (!datagram.empty()) {
        const std::size_t feed = std::min(datagram.find('\n'), datagram.size());
        std::string_view line = datagram.substr(0, feed);
        datagram.remove_prefix(std::min(feed + 1, datagram.size()));
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (HasControlByte(line)) return std::nullopt;
        if (!statusRead) {
            // The reason phrase is optional in HTTP; a set that leaves it out is still heard.
            if (line != "HTTP/1.1 200 OK" && line != "HTTP/1.1 200") return std::nullopt;
            statusRead = true;
            continue;
        }
        if (line.empty()) return block.Finish() ? std::optional<HeaderBlock>(std::move(block)) : std::nullopt;
        if (!block.AddLine(line)) return std::nullopt;
    }
    if (!statusRead || !block.Finish()) return std::nullopt;
    return block;
}

// A search target that only a UDAP set answers to.
bool IsUdapTarget(std::string_view target)
{
    constexpr std::string_view UdapUrn = "urn:schemas-udap:";
    return EqualsNoCase(target, RootServiceSearchTarget) || StartsWithNoCase(target, UdapUrn);
}

bool NamesUdapSet(const HeaderBlock& headers)
{
    return IsUdapTarget(headers.Text(Field::St)) || IsUdapTarget(headers.Text(Field::Nt)) ||
           ContainsNoCase(headers.Text(Field::Server), "UDAP/2.0");
}

struct Location {
    std::uint32_t Address = 0;
    std::uint16_t Port = 0;
    std::string Path;
};

// http://A.B.C.D[:port][/path[?query]]; a fragment is not part of what is
// fetched and is dropped. A user part, a host name or any other scheme fails.
std::optional<Location> ParseLocation(std::string_view url)
{
    constexpr std::string_view Scheme = "http://";
    if (!StartsWithNoCase(url, Scheme)) return std::nullopt;
    url.remove_prefix(Scheme.size());
    const std::size_t slash = url.find('/');
    const std::string_view authority = url.substr(0, slash);
    std::string_view path = slash == std::string_view::npos ? std::string_view{} : url.substr(slash);
    path = path.substr(0, path.find('#'));

    const std::size_t colon = authority.find(':');
    const std::optional<std::uint32_t> address = ParseDottedIpv4(authority.substr(0, colon));
    if (!address) return std::nullopt;
    std::uint32_t port = 80;
    if (colon != std::string_view::npos) {
        if (!ParseStrictDecimal(authority.substr(colon + 1), 5, port) || port == 0 || port > 65535) return std::nullopt;
    }
    // The path goes into a request line: a blank would split it.
    if (std::any_of(path.begin(), path.end(), [](char c) { return static_cast<unsigned char>(c) <= 0x20; })) {
        return std::nullopt;
    }
    return Location{*address, static_cast<std::uint16_t>(port), path.empty() ? std::string("/") : std::string(path)};
}

// USN "uuid:<uuid>::<type>": the uuid, or empty when the USN has none.
std::string UuidOf(std::string_view usn)
{
    constexpr std::string_view Prefix = "uuid:";
    constexpr std::size_t MaxUuidBytes = 128;
    if (!StartsWithNoCase(usn, Prefix)) return {};
    usn.remove_prefix(Prefix.size());
    const std::string_view uuid = usn.substr(0, usn.find("::"));
    if (uuid.size() > MaxUuidBytes) return {};
    const bool plain = std::all_of(uuid.begin(), uuid.end(), [](char c) {
        return IsDigit(c) || (AsciiToLower(c) >= 'a' && AsciiToLower(c) <= 'z') || c == '-' || c == '.' || c == '_';
    });
    return plain ? std::string(uuid) : std::string();
}

} // namespace

namespace {

std::string SearchRequest(std::string_view method, std::string_view host, std::string_view searchTarget)
{
    std::string request;
    request.append(method)
        .append(" * HTTP/1.1\r\n")
        .append("HOST: ")
        .append(host)
        .append("\r\n")
        .append("MAN: \"ssdp:discover\"\r\n")
        .append("MX: 2\r\n")
        .append("ST: ")
        .append(searchTarget)
        .append("\r\n")
        .append("USER-AGENT: UDAP/2.0\r\n")
        .append("\r\n");
    return request;
}

} // namespace

std::string MSearchRequest(std::string_view searchTarget)
{
    return SearchRequest("M-SEARCH", "239.255.255.250:1900", searchTarget);
}

std::string BSearchRequest(std::string_view searchTarget)
{
    // The HOST the sets expect, whichever broadcast address carries the datagram.
    return SearchRequest("B-SEARCH", "255.255.255.255:1990", searchTarget);
}

bool IsDescriptionLocation(std::uint16_t port, std::string_view path)
{
    constexpr std::uint16_t FirstUnprivilegedPort = 1024;
    constexpr std::size_t MaxDocumentNameBytes = 64;
    if (port != 80 && port < FirstUnprivilegedPort) return false;
    if (!path.starts_with(DescriptionPathStart)) return false;
    const std::string_view name = path.substr(DescriptionPathStart.size());
    return !name.empty() && name.size() <= MaxDocumentNameBytes && std::all_of(name.begin(), name.end(), [](char c) {
        return IsDigit(c) || (AsciiToLower(c) >= 'a' && AsciiToLower(c) <= 'z') || c == '.' || c == '_' || c == '-';
    });
}

std::optional<SsdpAnswer> ReadSsdpAnswer(std::string_view datagram, std::string_view senderAddress)
{
    if (datagram.size() > MaxSsdpAnswerBytes) return std::nullopt;
    const std::optional<std::uint32_t> sender = ParseDottedIpv4(senderAddress);
    if (!sender) return std::nullopt;
    const std::optional<HeaderBlock> headers = ReadHeaderBlock(datagram);
    if (!headers || !NamesUdapSet(*headers)) return std::nullopt;
    std::optional<Location> location = ParseLocation(headers->Text(Field::Location));
    // A host on the network must not send the remote to a third address.
    if (!location || location->Address != *sender) return std::nullopt;
    if (!IsDescriptionLocation(location->Port, location->Path)) return std::nullopt;
    return SsdpAnswer{DottedIpv4(*sender), location->Port, std::move(location->Path),
                      UuidOf(headers->Text(Field::Usn))};
}

} // namespace brisvane
