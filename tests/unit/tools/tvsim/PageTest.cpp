/*
 * Checks the browser side of the simulator, from the state as JSON down to the HTTP bytes of an
 * answer. Requests applied to a TvState change it, StateJson writes it as text, PageHtml embeds
 * that text in the page, and StateEvent wraps such text for the event stream. The remaining tests
 * hand raw request heads to the routing code and compare route, status and log text. State
 * documents are compared as whole strings, so the order of the fields counts as much as their
 * values.
 */
#include "tools/tvsim/Page.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Requests.h"

namespace tvsim {
namespace {

using test::Click;
using test::Event;
using test::Hello;
using test::Key;
using test::Move;

ParsedRequest ShowKey()
{
    // A request left at its defaults serves as the show-key request: the cases below expect the
    // key on screen after it, so they depend on the struct's default kind.
    return ParsedRequest{};
}

// The name holds quotes and angle brackets so that one identity exercises both the JSON and the
// HTML escaping.
const Identity Set{"127.0.0.1", 8080, "u-1", "Living \"room\" <1>", "tvsim 42", "Linux/6.1"};
// StateJson takes the time as an argument, so the expected text can name it exactly instead of
// following a clock.
constexpr std::int64_t Time = 1700000000123;

// The document's fields in their order, with the values of a new set.
std::vector<std::pair<std::string, std::string>> NewSet()
{
    // The values are JSON text already, which is why strings bring their own quotes while numbers,
    // lists and null stand bare.
    return {
        {"name", R"("Living \"room\" \u003c1\u003e")"},
        {"model", R"("tvsim 42")"},
        {"address", R"("127.0.0.1")"},
        {"power", "true"},
        {"volume", "10"},
        {"mute", "false"},
        {"channel", "1"},
        {"entry", R"("")"},
        {"input", R"("TV")"},
        {"menu", R"("none")"},
        {"highlight", "null"},
        {"sources", R"(["TV","DLNA","HDMI1","HDMI2"])"},
        {"pointer", R"({"x":960,"y":540,"visible":false})"},
        {"drag", "false"},
        {"clicks", "0"},
        {"marks", "[]"},
        {"key", "null"},
        {"requests", "0"},
        {"time", "1700000000123"},
    };
}

// The document of a new set with some fields changed.
std::string Document(const std::vector<std::pair<std::string, std::string>>& changes)
{
    std::string json = "{";
    // Each pair is copied, so a change affects this round's value only.
    for (auto [name, value] : NewSet()) {
        // A name that NewSet lacks matches nothing and is dropped without a message.
        for (const auto& [changed, to] : changes)
            if (changed == name) value = to;
        // The size is 1 while only the brace is there, so the first field gets no comma. The inner
        // parentheses make a std::string first, as two bare literals cannot be added.
        json += (json.size() > 1 ? "," : "") + ("\"" + name + "\":") + value;
    }
    return json + "}";
}

TEST(Page, StateDocumentFollowsTheRequests)
{
    const auto on = RequestKind::CursorVisible;
    struct Case {
        std::string What;
        std::vector<ParsedRequest> Requests;
        std::vector<std::pair<std::string, std::string>> Changes;
    };
    // Volume starts at 10, so three times key 24 gives 13. Digit keys are the digit plus 2: codes
    // 3, 4 and 5 type 1, 2 and 3, and the third digit tunes to 123 and empties the entry. The
    // input list opens on TV, so two moves pass DLNA and reach HDMI1; choosing it closes the list.
    // The pointer starts at 960,540 and is clamped, so -5000 ends at 0 and 5000 at 1919 and 1079.
    // Switching off also drops the typed digit.
    const std::vector<Case> cases{
        {"a new set", {}, {}},
        {"volume up three times and mute",
         {Hello("k"), Key(24), Key(24), Key(24), Key(26)},
         {{"volume", "13"}, {"mute", "true"}, {"requests", "5"}}},
        {"two digits typed", {Hello("k"), Key(3), Key(4)}, {{"entry", R"("12")"}, {"requests", "3"}}},
        {"the third digit tunes", {Hello("k"), Key(3), Key(4), Key(5)}, {{"channel", "123"}, {"requests", "4"}}},
        {"the input list open, highlight moved twice",
         {Hello("k"), Key(47), Key(13), Key(13)},
         {{"menu", R"("inputs")"}, {"highlight", R"("HDMI1")"}, {"requests", "4"}}},
        {"a source chosen",
         {Hello("k"), Key(47), Key(13), Key(13), Key(20)},
         {{"input", R"("HDMI1")"}, {"requests", "5"}}},
        {"the quick menu", {Hello("k"), Key(405)}, {{"menu", R"("qmenu")"}, {"requests", "2"}}},
        {"the key shown", {ShowKey()}, {{"key", R"("k")"}, {"requests", "1"}}},
        {"the key shown until a client pairs", {ShowKey(), Hello("k")}, {{"requests", "2"}}},
        {"a wrong key leaves it shown", {ShowKey(), Hello("x")}, {{"key", R"("k")"}, {"requests", "2"}}},
        {"Exit hides the key", {Hello("k"), ShowKey(), Key(412)}, {{"requests", "3"}}},
        {"the pointer in the top left corner, clicked, drag on",
         {Hello("k"), Event(on, true), Move(-5000, -5000), Click(), Event(RequestKind::DragMode, true)},
         {{"pointer", R"({"x":0,"y":0,"visible":true})"},
          {"drag", "true"},
          {"clicks", "1"},
          {"marks", R"([{"x":0,"y":0}])"},
          {"requests", "5"}}},
        {"the bottom right corner",
         {Hello("k"), Move(5000, 5000)},
         {{"pointer", R"({"x":1919,"y":1079,"visible":false})"}, {"requests", "2"}}},
        {"switched off: menus closed, no key",
         {Hello("k"), Key(21), Key(3), Key(1), ShowKey()},
         {{"power", "false"}, {"requests", "5"}}},
        {"not paired: nothing changes", {Key(24), Key(26)}, {{"requests", "2"}}},
    };
    for (const Case& c : cases) {
        TvState tv("k");
        // Pairing belongs to an address, so all requests of a case come from the same one; without
        // a right Hello the keys change nothing.
        for (const ParsedRequest& request : c.Requests) tv.Apply(request, "127.0.0.1");
        // The request count is passed in, and refused requests count as well: the unpaired case
        // ends at 2.
        EXPECT_EQ(StateJson(tv, Set, c.Requests.size(), Time), Document(c.Changes)) << c.What;
    }
}

TEST(Page, StateDocumentKeepsTheLastEightClickMarks)
{
    TvState tv("k");
    tv.Apply(Hello("k"), "127.0.0.1");
    // Moves the pointer from the centre, 960,540, to 0,0 so that the marks below have simple
    // coordinates.
    tv.Apply(Move(-960, -540), "127.0.0.1");
    // The click comes before the move, so click i lands on 10*i,i and the pointer ends on 100,10.
    for (int i = 0; i < 10; ++i) {
        tv.Apply(Click(), "127.0.0.1");
        tv.Apply(Move(10, 1), "127.0.0.1");
    }
    std::string marks = "[";
    // Clicks 0 and 1 have been pushed out; the eight left run from 20,2 to 90,9, oldest first.
    for (int i = 2; i < 10; ++i)
        marks += (i > 2 ? "," : "") + ("{\"x\":" + std::to_string(10 * i) + ",\"y\":" + std::to_string(i) + "}");
    marks += "]";
    // The click counter goes on to 10 although only eight marks are kept. The 21 is simply the
    // count handed in.
    EXPECT_EQ(StateJson(tv, Set, 21, Time), Document({{"pointer", R"({"x":100,"y":10,"visible":false})"},
                                                      {"clicks", "10"},
                                                      {"marks", marks},
                                                      {"requests", "21"}}));
}

TEST(Page, JsonStringsCannotLeaveTheirScript)
{
    const std::vector<std::pair<std::string, std::string>> cases{
        {"plain", R"("plain")"},
        {"a\"b\\c", R"("a\"b\\c")"},
        {"\n\t\x01\x7f", R"("\u000a\u0009\u0001\u007f")"},
        {"</script><!--", R"("\u003c/script\u003e\u003c!--")"},
        {"R&D", R"("R\u0026D")"},
        {"\xC3\xA9t\xC3\xA9", "\"\xC3\xA9t\xC3\xA9\""},
        {"a\xE2\x80\xA8"
         "b\xE2\x80\xA9",
         R"("a\u2028b\u2029")"},
        {"", R"("")"},
    };
    for (const auto& [text, json] : cases) EXPECT_EQ(JsonString(text), json) << json;
}

TEST(Page, PageHoldsTheStateAndItsName)
{
    TvState tv("k");
    const std::string json = StateJson(tv, Set, 0, Time);
    const std::string page = PageHtml(json, Set);
    EXPECT_NE(page.find("<title>Living &quot;room&quot; &lt;1&gt; - tvsim</title>"), std::string::npos);
    // The JSON must stand in the script element unchanged, as entities are not decoded there.
    EXPECT_NE(page.find("<script id=\"state\" type=\"application/json\">" + json + "</script>"), std::string::npos);
    EXPECT_EQ(page.find("<1>"), std::string::npos) << "the name unescaped";
    EXPECT_NE(page.find("new EventSource('/events')"), std::string::npos);
    // The drawing area matches the pointer's range, 0 to 1919 by 0 to 1079, so the two share
    // coordinates.
    EXPECT_NE(page.find("viewBox=\"0 0 1920 1080\""), std::string::npos);
}

TEST(Page, RequestEndsAtItsEmptyLine)
{
    // The result is the offset just past the empty line: 14 characters of request line and 4 of
    // line ends make 18. Bare newlines work too, giving 16, and what follows is not counted.
    EXPECT_EQ(PageRequestEnd("GET / HTTP/1.1\r\n\r\n"), 18u);
    EXPECT_EQ(PageRequestEnd("GET / HTTP/1.1\n\nmore"), 16u);
    EXPECT_EQ(PageRequestEnd("GET / HTTP/1.1\r\nHost: x\r\n"), std::string_view::npos);
    EXPECT_EQ(PageRequestEnd(""), std::string_view::npos);
}

TEST(Page, OnlyPlainGetsOfItsPathsAreServed)
{
    struct Case {
        std::string Head;
        PageRoute Route;
        int Status;
        std::string What;
    };
    const auto refused = PageRoute::Refused;
    // A readable request line is judged by method first: a POST with a body gets 405, not 400. An
    // unknown path gives 404, compared exactly, so a query, a doubled slash or a trailing one
    // misses. On a served path, an announced body or a malformed header gives 400, while a
    // Content-Length of 0 passes. What names the request only if its first line could be read.
    const std::vector<Case> cases{
        {"GET / HTTP/1.1\r\nHost: 127.0.0.1:8601\r\nAccept: text/html\r\n\r\n", PageRoute::Page, 200, "GET /"},
        {"GET /state.json HTTP/1.0\r\n\r\n", PageRoute::State, 200, "GET /state.json"},
        {"GET /events HTTP/1.1\r\nAccept: text/event-stream\r\n\r\n", PageRoute::Events, 200, "GET /events"},
        {"GET /events HTTP/1.1\nContent-Length: 0\n\n", PageRoute::Events, 200, "GET /events"},
        {"POST / HTTP/1.1\r\nContent-Length: 3\r\n\r\n", refused, 405, "POST /"},
        {"HEAD / HTTP/1.1\r\n\r\n", refused, 405, "HEAD /"},
        {"OPTIONS * HTTP/1.1\r\n\r\n", refused, 405, "OPTIONS *"},
        {"PUT /state.json HTTP/1.1\r\n\r\n", refused, 405, "PUT /state.json"},
        {"get / HTTP/1.1\r\n\r\n", refused, 405, "get /"},
        {"GET /index.html HTTP/1.1\r\n\r\n", refused, 404, "GET /index.html"},
        {"GET /?x=1 HTTP/1.1\r\n\r\n", refused, 404, "GET /?x=1"},
        {"GET /state.json/ HTTP/1.1\r\n\r\n", refused, 404, "GET /state.json/"},
        {"GET //events HTTP/1.1\r\n\r\n", refused, 404, "GET //events"},
        {"GET http://127.0.0.1/ HTTP/1.1\r\n\r\n", refused, 404, "GET http://127.0.0.1/"},
        {"GET /%2e%2e/etc/passwd HTTP/1.1\r\n\r\n", refused, 404, "GET /%2e%2e/etc/passwd"},
        {"GET /\xC3\xA9 HTTP/1.1\r\n\r\n", refused, 404, "GET /\xC3\xA9"},
        {"GET / HTTP/1.1\r\nContent-Length: 5\r\n\r\n", refused, 400, "GET /"},
        {"GET / HTTP/1.1\r\ncontent-length:7\r\n\r\n", refused, 400, "GET /"},
        {"GET / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", refused, 400, "GET /"},
        {"GET / HTTP/1.1\r\nno colon here\r\n\r\n", refused, 400, "GET /"},
        {"GET / HTTP/1.1\r\n: empty name\r\n\r\n", refused, 400, "GET /"},
        {"GET / HTTP/2.0\r\n\r\n", refused, 400, "unreadable request"},
        {"GET / HTTP/1.1 extra\r\n\r\n", refused, 400, "unreadable request"},
        {"GET  / HTTP/1.1\r\n\r\n", refused, 400, "unreadable request"},
        {"GET /\x1b[2J HTTP/1.1\r\n\r\n", refused, 400, "unreadable request"},
        {"G\x01T / HTTP/1.1\r\n\r\n", refused, 400, "unreadable request"},
        {"GET\r\n\r\n", refused, 400, "unreadable request"},
        {"\r\n\r\n", refused, 400, "empty request"},
    };
    for (const Case& c : cases) {
        const PageDecision decision = DecidePageRequest(c.Head);
        EXPECT_EQ(decision.Route, c.Route) << c.Head;
        EXPECT_EQ(decision.Status, c.Status) << c.Head;
        EXPECT_EQ(decision.What, c.What) << c.Head;
        // A reason is given exactly when the request is refused.
        EXPECT_EQ(decision.Why.empty(), c.Route != refused) << c.Head;
    }
    const PageDecision tooLong = TooLongPageRequest("GET /" + std::string(3000, 'a'));
    EXPECT_EQ(tooLong.Route, refused);
    EXPECT_EQ(tooLong.Status, 431);
}

TEST(Page, AnswersSayWhatTheyAre)
{
    // The length counts the body with its newline: "405 Method Not Allowed" is 22 characters, plus
    // 1.
    EXPECT_EQ(PageRefusal(405), "HTTP/1.1 405 Method Not Allowed\r\nContent-Type: text/plain; charset=utf-8\r\n"
                                "Content-Length: 23\r\nAllow: GET\r\nCache-Control: no-store\r\nConnection: close\r\n"
                                "\r\n405 Method Not Allowed\n");
    // Searching backwards from position 0 can match at the start only, which makes this a prefix
    // check.
    EXPECT_EQ(PageRefusal(503).rfind("HTTP/1.1 503 Service Unavailable\r\n", 0), 0u);
    EXPECT_EQ(PageRefusal(431).rfind("HTTP/1.1 431 Request Header Fields Too Large\r\n", 0), 0u);
    EXPECT_EQ(PageAnswer("application/json", "{}"),
              "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\nCache-Control: no-store\r\n"
              "X-Content-Type-Options: nosniff\r\nConnection: close\r\n\r\n{}");
    // The empty line ends the event. The JSON has to stay on one line for this, which JsonString
    // ensures for names by escaping newlines.
    EXPECT_EQ(StateEvent("{\"a\":1}"), "data: {\"a\":1}\n\n");
    EXPECT_EQ(EventStreamHead().rfind("HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\n", 0), 0u);
}

} // namespace
} // namespace tvsim
