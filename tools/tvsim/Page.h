// The set's screen as a page for a browser: the state as one JSON document,
// the page that draws it (SVG, updated in place from an event stream), and
// the rules of the small server that serves them (plain GETs of three paths).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "tools/tvsim/Ssdp.h"
#include "tools/tvsim/TvState.h"

namespace tvsim {

// The JSON document of the set's state (tvsim(1) and README describe its
// fields): what a viewer in front of the set sees, its name and model, the
// number of requests so far and `timeMs`, the wall-clock time (ms since the
// Unix epoch) at which the state was taken, from which the page measures
// how late it shows it.
std::string StateJson(const TvState& tv, const Identity& identity, std::uint64_t requests, std::int64_t timeMs);

// Text as a JSON string (quotes included). Besides what JSON asks for, < > &
// and the two Unicode line separators are escaped too, so that the document
// can stand inside the page's <script> element.
std::string JsonString(std::string_view text);

// The page, with `stateJson` inside it: a page opened late shows the state at
// once, before its event stream has said anything.
std::string PageHtml(const std::string& stateJson, const Identity& identity);

// What the page server does with one request.
enum class PageRoute { Page, State, Events, Refused };

struct PageDecision {
    PageRoute Route = PageRoute::Refused;
    int Status = 400;
    std::string What; // the request in words (escaped before it is logged)
    std::string Why;  // why it was refused; empty otherwise
};

inline constexpr std::string_view PagePath = "/";
inline constexpr std::string_view StatePath = "/state.json";
inline constexpr std::string_view EventsPath = "/events";

// A request to the page server may not be longer than this, head and all: it
// serves plain GETs, which carry no body.
inline constexpr std::size_t MaxPageRequest = 2048;

// Where the head of a request ends in `received` (just past its empty line),
// or npos while it has not come yet.
std::size_t PageRequestEnd(std::string_view received);

// The decision for a complete head (request line and header lines). Only
// "GET <path> HTTP/1.x" of the three paths, with no body, is served: another
// method is 405, another path 404, anything malformed or with a body 400.
PageDecision DecidePageRequest(std::string_view head);

// A request that did not end within MaxPageRequest bytes.
PageDecision TooLongPageRequest(std::string_view received);

// The complete answer to a refused request, or to one the server has no room
// for (503), with a short text body; "Connection: close".
std::string PageRefusal(int status);

// The answer to GET of the page or the state document.
std::string PageAnswer(std::string_view contentType, std::string_view body);

// The head of the event stream and one event of it (the state document).
std::string EventStreamHead();
std::string StateEvent(const std::string& stateJson);

} // namespace tvsim
