/*
 * Parses discovery searches, decides which of them get an answer, and builds the texts that go
 * back. ReadSearch turns a datagram into a Search, whose way and target are what AnswersWay and
 * AnswersTarget judge and whose target SearchAnswer echoes. SearchAnswer and DescriptionDocument
 * draw on the same Identity, so the answer and the description it points to carry the same uuid.
 * Ipv4Network and NetworkOf do the address arithmetic that tells near senders from far ones.
 * Nothing here keeps state or touches a socket; results depend on the arguments alone.
 */
#include "tools/tvsim/Ssdp.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdio>

#include "tools/tvsim/HeaderText.h"

#ifndef TVSIM_VERSION
// Has to be a string literal, because the SERVER line joins it to the literal before it at compile
// time.
#define TVSIM_VERSION "0"
#endif

namespace tvsim {
namespace {

// Takes the next line (CR LF or a bare LF) off the front of `text`.
std::string_view NextLine(std::string_view& text)
{
    const auto lf = text.find('\n');
    std::string_view line = text.substr(0, lf);
    // Without a line feed the rest of the text is the last line. Each call on a non-empty text
    // removes at least one byte, which is what ends the loop in ReadSearch.
    text.remove_prefix(lf == std::string_view::npos ? text.size() : lf + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

// An MX that is missing, empty, out of int range or followed by other characters counts as 1: "3"
// gives 3, "120" gives 5, "0" and "3s" give 1.
int ClampedWait(std::optional<std::string_view> mx)
{
    int seconds = 1;
    if (mx) {
        const char* end = mx->data() + mx->size();
        const auto [stop, error] = std::from_chars(mx->data(), end, seconds);
        if (mx->empty() || error != std::errc{} || stop != end) seconds = 1;
    }
    return std::clamp(seconds, 1, 5);
}

// FNV-1a, 64 bits: a fixed mixing of the text into a number.
std::uint64_t Fnv1a(std::string_view text, std::uint64_t hash)
{
    for (const char c : text) {
        // Without the cast, a byte above 0x7F would be sign-extended where char is signed and give
        // another hash there.
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

} // namespace

// The views taken here point into the caller's buffer; only the target is copied, so the returned
// Search may outlive the datagram.
std::optional<Search> ReadSearch(std::string_view datagram)
{
    const std::string_view requestLine = NextLine(datagram);
    SearchWay way = SearchWay::Multicast;
    if (requestLine == "B-SEARCH * HTTP/1.1")
        way = SearchWay::Broadcast;
    else if (requestLine != "M-SEARCH * HTTP/1.1")
        return std::nullopt;
    std::optional<std::string_view> man;
    std::optional<std::string_view> st;
    std::optional<std::string_view> mx;
    while (!datagram.empty()) {
        const std::string_view line = NextLine(datagram);
        // The empty line ends the headers, and whatever follows it is ignored.
        if (line.empty()) break;
        const auto colon = line.find(':');
        // One malformed header line rejects the whole datagram.
        if (colon == std::string_view::npos || colon == 0) return std::nullopt;
        const std::string_view name = Trim(line.substr(0, colon));
        const std::string_view value = Trim(line.substr(colon + 1));
        // Header names match in any case and other headers are skipped. When a name comes twice,
        // the last value wins.
        if (EqualsNoCase(name, "MAN"))
            man = value;
        else if (EqualsNoCase(name, "ST"))
            st = value;
        else if (EqualsNoCase(name, "MX"))
            mx = value;
    }
    if (!man || (*man != "\"ssdp:discover\"" && *man != "ssdp:discover")) return std::nullopt;
    if (!st || st->empty()) return std::nullopt;
    return Search{way, std::string(*st), ClampedWait(mx)};
}

bool AnswersTarget(std::string_view target, SearchWay way)
{
    if (target == NetrcuTarget || target == RootTarget) return true;
    return way == SearchWay::Multicast && target == AllTarget;
}

bool AnswersWay(AnsweredWays answered, SearchWay way)
{
    switch (answered) {
    case AnsweredWays::Multicast:
        return way == SearchWay::Multicast;
    case AnsweredWays::Broadcast:
        return way == SearchWay::Broadcast;
    case AnsweredWays::Both:
        return true;
    }
    return false;
}

std::string SearchAnswer(const Identity& identity, std::string_view target)
{
    std::string answer = "HTTP/1.1 200 OK\r\n";
    answer += "CACHE-CONTROL: max-age=1800\r\n";
    answer += "EXT:\r\n";
    answer += "LOCATION: http://" + identity.Address + ":" + std::to_string(identity.Port) +
              std::string(DescriptionPath) + "\r\n";
    answer += "SERVER: " + identity.System + " UDAP/2.0 tvsim/" TVSIM_VERSION "\r\n";
    answer += "ST: " + std::string(target) + "\r\n";
    // USN names the set's own service even when the search, and so ST, asked for udap:rootservice
    // or ssdp:all.
    answer += "USN: uuid:" + identity.Uuid + "::" + std::string(NetrcuTarget) + "\r\n";
    answer += "\r\n";
    return answer;
}

std::string DescriptionDocument(const Identity& identity)
{
    return R"(<?xml version="1.0" encoding="utf-8"?><envelope><device><deviceType>)" + std::string(DeviceType) +
           "</deviceType><modelName>" + XmlEscape(identity.Model) + "</modelName><friendlyName>" +
           XmlEscape(identity.Name) + "</friendlyName><uuid>" + XmlEscape(identity.Uuid) +
           "</uuid></device></envelope>";
}

// Going byte by byte is fine for UTF-8, since the bytes of multi-byte characters are all above
// 0x7F and never equal one of the five.
std::string XmlEscape(std::string_view text)
{
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        case '"':
            escaped += "&quot;";
            break;
        case '\'':
            escaped += "&apos;";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

std::string StableUuid(std::string_view address, std::uint16_t port)
{
    const std::string seed = "tvsim " + std::string(address) + ":" + std::to_string(port);
    std::uint64_t high = Fnv1a(seed, 0xcbf29ce484222325ULL);
    // The second half hashes the same seed again but starts from the first half's result, so the
    // two halves form a chain.
    std::uint64_t low = Fnv1a(seed, high);
    // Marked as a name-based uuid (version 5, RFC 4122 variant).
    high = (high & ~0xF000ULL) | 0x5000ULL;
    // Sets the top two bits to binary 10, so the fourth group of the text starts with 8, 9, a or
    // b.
    low = (low & ~(0xC0ULL << 56)) | (0x80ULL << 56);
    // 32 hex digits, 4 hyphens and the closing zero make 37.
    std::array<char, 37> text{};
    std::snprintf(text.data(), text.size(), "%08x-%04x-%04x-%04x-%012llx", static_cast<unsigned>(high >> 32),
                  static_cast<unsigned>((high >> 16) & 0xFFFF), static_cast<unsigned>(high & 0xFFFF),
                  static_cast<unsigned>(low >> 48), static_cast<unsigned long long>(low & 0xFFFFFFFFFFFFULL));
    return text.data();
}

std::uint32_t Ipv4Network::Mask() const
{
    // Prefix 0 needs its own case, because shifting a 32-bit value by 32 is undefined. For /24 the
    // last line computes 1 << 8 = 256, minus 1 = 0xFF, inverted 0xFFFFFF00.
    if (PrefixLength <= 0) return 0;
    if (PrefixLength >= 32) return 0xFFFFFFFFu;
    return ~((std::uint32_t{1} << (32 - PrefixLength)) - 1);
}

bool Ipv4Network::Contains(std::uint32_t address) const
{
    return (address & Mask()) == (Address & Mask());
}

std::string Ipv4Network::Text() const
{
    const std::uint32_t first = Address & Mask();
    return std::to_string(first >> 24) + "." + std::to_string((first >> 16) & 0xFF) + "." +
           std::to_string((first >> 8) & 0xFF) + "." + std::to_string(first & 0xFF) + "/" +
           std::to_string(PrefixLength);
}

Ipv4Network NetworkOf(std::uint32_t address, std::span<const Ipv4Network> interfaces)
{
    // An exact match wins over a narrower network, so this pass has to finish before the search by
    // prefix starts.
    for (const Ipv4Network& own : interfaces)
        if (own.Address == address) return own;
    std::optional<Ipv4Network> narrowest;
    for (const Ipv4Network& own : interfaces)
        if (own.Contains(address) && (!narrowest || own.PrefixLength > narrowest->PrefixLength)) narrowest = own;
    return narrowest.value_or(Ipv4Network{address, 32});
}

} // namespace tvsim
