// The rules of tvsim's page server under arbitrary bytes: only a plain GET of
// one of its three paths is served, every refusal says why, what is logged of
// a request stays one line of plain ASCII, and any text put into the state
// document stays a JSON string that cannot leave the page's script.
#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "fuzz/FuzzChecks.h"
#include "tools/tvsim/LogText.h"
#include "tools/tvsim/Page.h"

namespace brisvane::fuzz {
namespace {

using tvsim::PageRoute;

std::string CheckDecision(std::string_view received)
{
    const std::size_t end = tvsim::PageRequestEnd(received);
    if (end != std::string_view::npos) {
        const std::string_view head = received.substr(0, end);
        if (!head.ends_with("\n\n") && !head.ends_with("\n\r\n")) return "a head that does not end in a blank line";
        // The last byte is dropped so that the head's own blank line cannot match: an ending
        // "\n\n" leaves one "\n" here, an ending "\n\r\n" leaves "\n\r". Whatever still matches is
        // an earlier blank line.
        const std::string_view before = head.substr(0, head.size() - 1);
        if (before.find("\n\n") != std::string_view::npos || before.find("\n\r\n") != std::string_view::npos)
            return "a head that goes on past its first blank line";
    }
    // Without an end, up to and including MaxPageRequest bytes may still grow into a request. One
    // byte more must be refused, and so must a head whose end came too late.
    if (end == std::string_view::npos || end > tvsim::MaxPageRequest) {
        if (received.size() <= tvsim::MaxPageRequest) return {}; // still waiting for the rest
        const tvsim::PageDecision tooLong = tvsim::TooLongPageRequest(received);
        if (tooLong.Route != PageRoute::Refused || tooLong.Status != 431) return "a long request not refused with 431";
        return {};
    }
    const std::string_view head = received.substr(0, end);
    const tvsim::PageDecision decision = tvsim::DecidePageRequest(head);
    // 431 is not in the list because heads over the limit have returned above.
    constexpr std::array Statuses{200, 400, 404, 405};
    if (std::find(Statuses.begin(), Statuses.end(), decision.Status) == Statuses.end())
        return "status " + std::to_string(decision.Status);
    if ((decision.Route == PageRoute::Refused) != (decision.Status != 200)) return "a route that is not its status";
    if (decision.Why.empty() != (decision.Route != PageRoute::Refused)) return "a refusal without a reason";
    if (decision.Route != PageRoute::Refused) {
        const std::string_view path = decision.Route == PageRoute::Page    ? tvsim::PagePath
                                      : decision.Route == PageRoute::State ? tvsim::StatePath
                                                                           : tvsim::EventsPath;
        // The blank after the path rules out a longer path or a query, while stopping at "HTTP/1."
        // leaves the minor version open.
        const std::string line = "GET " + std::string(path) + " HTTP/1.";
        if (!head.starts_with(line)) return "served something else than a plain GET of its path";
        if (decision.What != "GET " + std::string(path)) return "served under another name";
    }
    if (decision.Status == 405 && head.starts_with("GET ")) return "405 for a GET";
    for (const std::string& text : {decision.What, decision.Why}) {
        for (const char c : tvsim::LogText(text, 200)) {
            // Where char is signed, bytes from 0x80 up are negative and fail the first test; where
            // it is unsigned, they fail the second.
            if (c < 0x20 || c > 0x7E) return "a byte in a log line that is not plain ASCII";
        }
    }
    return {};
}

// Walks what lies between the outer quotes one character or whole escape at a time, so a quote met
// on the way is one that no backslash covers.
std::string CheckJson(std::string_view text)
{
    const std::string json = tvsim::JsonString(text);
    if (json.size() < 2 || json.front() != '"' || json.back() != '"') return "a JSON string without its quotes";
    for (std::size_t i = 1; i + 1 < json.size(); ++i) {
        const auto c = static_cast<unsigned char>(json[i]);
        if (c < 0x20 || c == 0x7F || c == '<' || c == '>' || c == '&') return "an unescaped byte in a JSON string";
        if (c == '"') return "a quote that ends the JSON string early";
        if (c == '\\') {
            // The final byte is the closing quote and cannot belong to an escape: for quote,
            // backslash, quote, i is 1 and 1 + 2 >= 3 holds.
            if (i + 2 >= json.size()) return "an escape cut short";
            const char kind = json[i + 1];
            if (kind == 'u') {
                if (i + 6 >= json.size()) return "a \\u escape cut short";
                i += 5;
            } else if (kind == '"' || kind == '\\') {
                ++i;
            } else {
                return "an unknown escape";
            }
        }
    }
    return {};
}

} // namespace

std::string CheckPageRequest(const std::uint8_t* data, std::size_t size)
{
    const std::string_view received(reinterpret_cast<const char*>(data), size);
    std::string complaint = CheckDecision(received);
    if (complaint.empty()) complaint = CheckJson(received);
    return complaint;
}

} // namespace brisvane::fuzz
