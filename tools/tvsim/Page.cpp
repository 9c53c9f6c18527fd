/*
 * Decides what a browser's request gets and builds the answers as text; it opens no connection and
 * keeps nothing between calls. PageRequestEnd finds the end of a request head, DecidePageRequest
 * checks a head and returns a route or a refusal, and the builders after it write the bytes of an
 * answer. StateJson produces the state in the form that both PageHtml and StateEvent embed, and
 * the page's script draws the embedded state and the streamed ones with the same function.
 */
#include "tools/tvsim/Page.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <vector>

#include "tools/tvsim/HeaderText.h"
#include "tools/tvsim/Http.h"

namespace tvsim {
namespace {

std::string_view Bool(bool value)
{
    return value ? "true" : "false";
}

// The characters HTTP allows in a method or header name: visible ASCII without separators. A space
// is refused as well, so "Host :" with a blank before the colon is malformed.
bool IsToken(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte > 0x20 && byte < 0x7F && std::string_view("()<>@,;:\\\"/[]?={}").find(c) == std::string_view::npos;
    });
}

// Bytes from 0x80 up pass, so the `what` text built from a target can hold non-ASCII bytes.
bool IsTarget(std::string_view text)
{
    return !text.empty() && std::none_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte <= 0x20 || byte == 0x7F;
    });
}

PageDecision Refuse(int status, std::string what, std::string why)
{
    return PageDecision{PageRoute::Refused, status, std::move(what), std::move(why)};
}

// The page: the screen drawn in SVG on a 1920x1080 canvas, and a script that
// updates it in place from each state it receives (elements are changed, never
// rebuilt, so nothing flickers). The state inside the page is shown at once.
constexpr std::string_view PageTop = R"page(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<link rel="icon" href="data:,">
<title>)page";

// Starts by closing the title that PageTop leaves open and ends inside an open script element, so
// PageHtml has to join the pieces in their order. The script finds elements by id: each name in
// Sources needs a row- and an input- element here, and the circles mark-0 to mark-7 match the
// script's loop of eight.
constexpr std::string_view PageStyle = R"page(</title>
<style>
html, body { margin: 0; height: 100%; background: #202020; color: #e0e0e0; font-family: sans-serif; }
body { display: flex; flex-direction: column; }
#caption { padding: 6px 12px; font-size: 15px; white-space: nowrap; overflow: hidden; }
#tv { flex: 1; min-height: 0; width: 100%; display: block; }
#tv text { font-family: sans-serif; fill: #ffffff; }
</style>
</head>
<body>
<div id="caption"></div>
<svg id="tv" viewBox="0 0 1920 1080" preserveAspectRatio="xMidYMid meet" xmlns="http://www.w3.org/2000/svg">
<rect id="screen" x="0" y="0" width="1920" height="1080" fill="#000000"/>
<g id="picture">
<text id="source" x="80" y="130" font-size="72" font-weight="bold">TV</text>
<text id="entry" x="1840" y="150" font-size="120" font-weight="bold" text-anchor="end"></text>
<g id="volume-box">
<rect x="80" y="960" width="640" height="40" rx="20" fill="#000000" fill-opacity="0.55"/>
<rect id="volume-fill" x="80" y="960" width="0" height="40" rx="20" fill="#4fc3f7"/>
<text id="volume" x="750" y="996" font-size="48">0</text>
<text id="mute" x="860" y="996" font-size="48" fill="#ff5252" style="display:none">Mute</text>
</g>
<g id="menu" style="display:none">
<rect x="560" y="220" width="800" height="560" rx="28" fill="#000000" fill-opacity="0.75"/>
<text id="menu-title" x="960" y="330" font-size="80" text-anchor="middle">Home</text>
</g>
<g id="inputs" style="display:none">
<rect x="1280" y="240" width="520" height="500" rx="28" fill="#000000" fill-opacity="0.8"/>
<text x="1540" y="330" font-size="60" text-anchor="middle">Input</text>
<rect id="row-TV" x="1320" y="370" width="440" height="80" rx="12" fill="none"/>
<text id="input-TV" x="1540" y="428" font-size="52" text-anchor="middle">TV</text>
<rect id="row-DLNA" x="1320" y="460" width="440" height="80" rx="12" fill="none"/>
<text id="input-DLNA" x="1540" y="518" font-size="52" text-anchor="middle">DLNA</text>
<rect id="row-HDMI1" x="1320" y="550" width="440" height="80" rx="12" fill="none"/>
<text id="input-HDMI1" x="1540" y="608" font-size="52" text-anchor="middle">HDMI1</text>
<rect id="row-HDMI2" x="1320" y="640" width="440" height="80" rx="12" fill="none"/>
<text id="input-HDMI2" x="1540" y="698" font-size="52" text-anchor="middle">HDMI2</text>
</g>
<g id="key" style="display:none">
<rect x="610" y="400" width="700" height="280" rx="28" fill="#ffffff"/>
<text x="960" y="490" font-size="52" text-anchor="middle" style="fill:#000000">Pairing key</text>
<text id="key-value" x="960" y="620" font-size="110" font-weight="bold" text-anchor="middle" style="fill:#000000"></text>
</g>
<g id="marks">
<circle id="mark-0" r="22" fill="none" stroke="#ffeb3b" stroke-width="6" style="display:none"/>
<circle id="mark-1" r="22" fill="none" stroke="#ffeb3b" stroke-width="6" style="display:none"/>
<circle id="mark-2" r="22" fill="none" stroke="#ffeb3b" stroke-width="6" style="display:none"/>
<circle id="mark-3" r="22" fill="none" stroke="#ffeb3b" stroke-width="6" style="display:none"/>
<circle id="mark-4" r="22" fill="none" stroke="#ffeb3b" stroke-width="6" style="display:none"/>
<circle id="mark-5" r="22" fill="none" stroke="#ffeb3b" stroke-width="6" style="display:none"/>
<circle id="mark-6" r="22" fill="none" stroke="#ffeb3b" stroke-width="6" style="display:none"/>
<circle id="mark-7" r="22" fill="none" stroke="#ffeb3b" stroke-width="6" style="display:none"/>
</g>
<g id="pointer" transform="translate(960 540)" style="display:none">
<path id="arrow" d="M0 0 L0 64 L17 48 L30 76 L41 71 L28 43 L50 43 Z" fill="#ffffff" stroke="#000000" stroke-width="3"/>
<text id="drag" x="44" y="100" font-size="36" style="display:none">drag</text>
</g>
</g>
</svg>
<script id="state" type="application/json">)page";

// show() takes a complete state, so it needs no earlier one; text, shown and attr write to an
// element only when the value differs. Volume 25 gives a bar of 640 * 25 / 100 = 160 units, and
// the entry "1" is padded to "1--". Texts go in through textContent, so a name is not read as
// markup. The first state comes from the embedded JSON, later ones from /events.
constexpr std::string_view PageScript = R"page(</script>
<script>
(function () {
  'use strict';
  const byId = (id) => document.getElementById(id);
  const colours = { TV: '#0d2a4a', DLNA: '#3a1450', HDMI1: '#0d4a2a', HDMI2: '#4a300d' };
  const menus = { home: 'Home', settings: 'Settings', qmenu: 'Quick menu' };
  const text = (id, value) => { const e = byId(id); if (e.textContent !== value) e.textContent = value; };
  const shown = (id, yes) => { const e = byId(id); const d = yes ? '' : 'none'; if (e.style.display !== d) e.style.display = d; };
  const attr = (id, name, value) => { const e = byId(id); value = String(value); if (e.getAttribute(name) !== value) e.setAttribute(name, value); };
  const root = document.documentElement;

  function show(s) {
    text('caption', s.name + ' (' + s.model + ') on ' + s.address + (s.power ? '' : ': off'));
    attr('screen', 'fill', s.power ? (colours[s.input] || colours.TV) : '#000000');
    shown('picture', s.power);
    text('source', s.input === 'TV' ? 'TV ' + s.channel : s.input);
    shown('entry', s.entry !== '');
    text('entry', s.entry === '' ? '' : (s.entry + '---').slice(0, 3));
    attr('volume-fill', 'width', Math.round(640 * s.volume / 100));
    text('volume', String(s.volume));
    shown('mute', s.mute);
    shown('menu', s.menu in menus);
    text('menu-title', menus[s.menu] || '');
    shown('inputs', s.menu === 'inputs');
    for (const source of s.sources) {
      const on = s.highlight === source;
      attr('row-' + source, 'fill', on ? '#4fc3f7' : 'none');
      byId('input-' + source).style.fill = on ? '#000000' : '';
    }
    shown('key', s.key !== null);
    text('key-value', s.key || '');
    attr('pointer', 'transform', 'translate(' + s.pointer.x + ' ' + s.pointer.y + ')');
    shown('pointer', s.pointer.visible);
    shown('drag', s.drag);
    attr('arrow', 'fill', s.drag ? '#ffeb3b' : '#ffffff');
    for (let i = 0; i < 8; i++) {
      const mark = s.marks[i];
      if (mark) { attr('mark-' + i, 'cx', mark.x); attr('mark-' + i, 'cy', mark.y); }
      shown('mark-' + i, mark !== undefined);
    }
    root.dataset.requests = s.requests;
    // Once painted: which state the page shows and how long after it was taken.
    requestAnimationFrame(() => { root.dataset.shown = s.requests; root.dataset.delay = Date.now() - s.time; });
  }

  show(JSON.parse(byId('state').textContent));
  const events = new EventSource('/events');
  events.onmessage = (event) => show(JSON.parse(event.data));
})();
</script>
</body>
</html>
)page";

} // namespace

std::string JsonString(std::string_view text)
{
    std::string json = "\"";
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // U+2028 and U+2029 end a line in a script.
        if (byte == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
            (static_cast<unsigned char>(text[i + 2]) == 0xA8 || static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
            json += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
            // Together with the loop's own step this skips all three bytes of the character.
            i += 2;
            continue;
        }
        if (byte == '"' || byte == '\\') {
            json += '\\';
            json += static_cast<char>(byte);
        } else if (byte < 0x20 || byte == 0x7F || byte == '<' || byte == '>' || byte == '&') {
            std::array<char, 7> escaped{};
            std::snprintf(escaped.data(), escaped.size(), "\\u%04x", static_cast<unsigned>(byte));
            json += escaped.data();
        } else {
            json += static_cast<char>(byte);
        }
    }
    return json + "\"";
}

// Writes the state as one object on a single line. The page's script reads these field names, so
// renaming one means changing both. timeMs has to be milliseconds since the Unix epoch, because
// the script subtracts it from Date.now().
std::string StateJson(const TvState& tv, const Identity& identity, std::uint64_t requests, std::int64_t timeMs)
{
    std::string json = "{";
    // `value` is inserted as it is, so it has to be JSON already: texts go through JsonString
    // first. A size above 1 means that something follows the opening brace and a comma is due.
    const auto field = [&json](std::string_view name, std::string_view value) {
        if (json.size() > 1) json += ",";
        json.append("\"").append(name).append("\":").append(value);
    };
    field("name", JsonString(identity.Name));
    field("model", JsonString(identity.Model));
    field("address", JsonString(identity.Address));
    field("power", Bool(tv.PowerOn()));
    field("volume", std::to_string(tv.Volume()));
    field("mute", Bool(tv.Muted()));
    field("channel", std::to_string(tv.Channel()));
    field("entry", JsonString(tv.ChannelEntry()));
    field("input", JsonString(tv.Input()));
    field("menu", JsonString(MenuName(tv.OpenMenu())));
    // null while the list is closed, so the script finds no source equal to it and marks no row.
    field("highlight", tv.OpenMenu() == Menu::Inputs ? JsonString(tv.Highlight()) : "null");
    std::string sources = "[";
    for (const std::string_view source : Sources) sources += (sources.size() > 1 ? "," : "") + JsonString(source);
    field("sources", sources + "]");
    field("pointer", "{\"x\":" + std::to_string(tv.PointerX()) + ",\"y\":" + std::to_string(tv.PointerY()) +
                         ",\"visible\":" + std::string(Bool(tv.PointerVisible())) + "}");
    field("drag", Bool(tv.DragOn()));
    field("clicks", std::to_string(tv.Clicks()));
    std::string marks = "[";
    // The order of ClickMarks is kept; the script maps it to mark-0, mark-1 and so on.
    for (const ScreenPoint& mark : tv.ClickMarks())
        marks += std::string(marks.size() > 1 ? "," : "") + "{\"x\":" + std::to_string(mark.X) +
                 ",\"y\":" + std::to_string(mark.Y) + "}";
    field("marks", marks + "]");
    // The key is written only while the television shows it; null, unlike an empty text, tells the
    // script to hide the box.
    field("key", tv.KeyShown() ? JsonString(tv.PairingKey()) : "null");
    field("requests", std::to_string(requests));
    field("time", std::to_string(timeMs));
    return json + "}";
}

// The name is escaped for markup because it lands in the title. The state is not, since a browser
// decodes no entities inside a script element and the JSON would be damaged.
std::string PageHtml(const std::string& stateJson, const Identity& identity)
{
    std::string page(PageTop);
    page += XmlEscape(identity.Name) + " - tvsim";
    page += PageStyle;
    page += stateJson; // JsonString keeps "</script>" out of it
    page += PageScript;
    return page;
}

// Returns the offset just past the blank line that ends the head, or npos when more bytes are
// needed. Lines may end in CR LF or LF alone. In "GET / HTTP/1.1" followed by two CR LF pairs the
// first line feed is at 15, and 15 + 3 = 18 is the end.
std::size_t PageRequestEnd(std::string_view received)
{
    for (std::size_t lf = received.find('\n'); lf != std::string_view::npos; lf = received.find('\n', lf + 1)) {
        if (lf + 1 < received.size() && received[lf + 1] == '\n') return lf + 2;
        if (lf + 2 < received.size() && received[lf + 1] == '\r' && received[lf + 2] == '\n') return lf + 3;
    }
    return std::string_view::npos;
}

// Checks go from form to meaning: request line, header syntax, method, body, path. The first
// failure decides, so a malformed POST gets 400 and a well-formed one 405.
PageDecision DecidePageRequest(std::string_view head)
{
    const std::vector<std::string_view> lines = SplitLines(head);
    if (lines.empty()) return Refuse(400, "empty request", "no request line");
    const std::string_view line = lines.front();
    const auto first = line.find(' ');
    // Without a first space, `second` becomes npos too, so one test below covers both cases. For
    // "GET / HTTP/1.1" the spaces are at 3 and 5, which makes the target substr(4, 1).
    const auto second = first == std::string_view::npos ? first : line.find(' ', first + 1);
    if (second == std::string_view::npos || line.find(' ', second + 1) != std::string_view::npos)
        return Refuse(400, "unreadable request", "malformed request line");
    const std::string_view method = line.substr(0, first);
    const std::string_view target = line.substr(first + 1, second - first - 1);
    const std::string_view version = line.substr(second + 1);
    if (!IsToken(method) || !IsTarget(target) || (version != "HTTP/1.1" && version != "HTTP/1.0"))
        return Refuse(400, "unreadable request", "malformed request line");
    std::string what = std::string(method) + " " + std::string(target);

    // Each header line needs a colon after a proper name; this also refuses folded continuation
    // lines, which begin with a blank. The second loop relies on it and uses the colon without a
    // test.
    for (auto header = lines.begin() + 1; header != lines.end(); ++header) {
        const auto colon = header->find(':');
        if (colon == std::string_view::npos || !IsToken(header->substr(0, colon)))
            return Refuse(400, std::move(what), "malformed header line");
    }
    if (method != "GET") return Refuse(405, std::move(what), "only GET is served here");
    for (auto header = lines.begin() + 1; header != lines.end(); ++header) {
        const auto colon = header->find(':');
        const std::string_view name = header->substr(0, colon);
        const std::string_view value = Trim(header->substr(colon + 1));
        // PageRequestEnd ends a request at the blank line, so a body would be left over.
        // "Content-Length: 0" announces none and is let through.
        if (EqualsNoCase(name, "Transfer-Encoding") || (EqualsNoCase(name, "Content-Length") && value != "0"))
            return Refuse(400, std::move(what), "a GET here carries no body");
    }
    // Whole targets are compared, with no query split off, so a path with ?x=1 behind it answers
    // 404.
    if (target == PagePath) return PageDecision{PageRoute::Page, 200, std::move(what), {}};
    if (target == StatePath) return PageDecision{PageRoute::State, 200, std::move(what), {}};
    if (target == EventsPath) return PageDecision{PageRoute::Events, 200, std::move(what), {}};
    return Refuse(404, std::move(what), "no such page");
}

// The first line goes along as received, without escaping; if no line feed has arrived, that is
// everything received.
PageDecision TooLongPageRequest(std::string_view received)
{
    std::string_view line = received.substr(0, received.find('\n'));
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return Refuse(431, "request of more than " + std::to_string(MaxPageRequest) + " bytes", std::string(line));
}

std::string PageRefusal(int status)
{
    const std::string words = std::to_string(status) + " " + std::string(ReasonPhrase(status));
    const std::string body = words + "\n";
    std::string answer = "HTTP/1.1 " + words + "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " +
                         std::to_string(body.size()) + "\r\n";
    // HTTP requires a 405 answer to name the methods that are allowed.
    if (status == 405) answer += "Allow: GET\r\n";
    return answer + "Cache-Control: no-store\r\nConnection: close\r\n\r\n" + body;
}

// `contentType` is put into the head as it is, so it has to be a single line. Content-Length
// counts bytes, which is what size() gives for UTF-8.
std::string PageAnswer(std::string_view contentType, std::string_view body)
{
    std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: " + std::string(contentType) +
                         "\r\nContent-Length: " + std::to_string(body.size()) +
                         "\r\nCache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\nConnection: close\r\n\r\n";
    return answer.append(body);
}

// There is no Content-Length, since the stream lasts until the connection closes. The retry line
// is already part of the body: it tells EventSource to wait 500 ms before it reconnects.
std::string EventStreamHead()
{
    return "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nCache-Control: no-store\r\n"
           "X-Content-Type-Options: nosniff\r\nConnection: close\r\n\r\nretry: 500\n\n";
}

// A blank line ends an event, and a line feed inside the data would cut it short. StateJson writes
// none, because JsonString escapes control characters. Each event carries the complete state, so a
// client that missed some is up to date again with the next.
std::string StateEvent(const std::string& stateJson)
{
    return "data: " + stateJson + "\n\n";
}

} // namespace tvsim
