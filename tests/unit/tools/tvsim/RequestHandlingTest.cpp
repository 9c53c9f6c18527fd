/*
 * Runs HTTP requests through HandleRequest against a TvState and checks the outcome, the state
 * left behind and the text written about both. The builders make complete requests with the XML
 * bodies the handler parses, so parsing, pairing and acting are tested together. The set keeps its
 * pairing and volume between calls, so the order of requests within a test matters: a Hello with
 * the right key has to come before a key press can act. LogLine, StateFile and RecordFrame then
 * turn results, state and raw bytes into text that is compared exactly.
 */
#include "tools/tvsim/RequestHandling.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace tvsim {
namespace {

const std::string Xml = R"(<?xml version="1.0" encoding="utf-8"?>)";

HttpRequest Post(std::string path, std::string body)
{
    HttpRequest request;
    request.Method = "POST";
    request.Path = std::move(path);
    request.Version = "HTTP/1.1";
    request.Body = std::move(body);
    return request;
}

HttpRequest Hello(const std::string& key)
{
    // The key goes into the XML as it is, without escaping, so a key with markup in it would
    // change the envelope.
    return Post("/udap/api/pairing", Xml + R"(<envelope><api type="pairing"><name>hello</name><value>)" + key +
                                         "</value><port></port></api></envelope>");
}

HttpRequest Key(int code)
{
    return Post("/udap/api/command", Xml + R"(<envelope><api type="command"><name>HandleKeyInput</name><value>)" +
                                         std::to_string(code) + "</value></api></envelope>");
}

// Splits "name=value" lines at the first equals sign, so a value may hold further ones or be
// empty, as "entry=" is.
std::map<std::string, std::string> ParseLines(const std::string& text)
{
    std::map<std::string, std::string> values;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const auto equals = line.find('=');
        // This check does not stop the loop: a line without an equals sign is stored with the
        // whole line as both name and value, since npos + 1 wraps to 0.
        EXPECT_NE(equals, std::string::npos) << line;
        // A map would hide a repeated name by overwriting it, so repeats are caught before the
        // line is stored.
        EXPECT_EQ(values.count(line.substr(0, equals)), 0u) << line;
        values[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return values;
}

TEST(RequestHandling, NormalSetPairsAndActs)
{
    TvState tv("4711");
    const AnswerMode normal;
    // The press before pairing is refused and must leave the volume alone; only the later one
    // counts, which is why the end value is 11 and not 12.
    EXPECT_EQ(HandleRequest(tv, Key(24), "127.0.0.1", normal).Status, 401);
    EXPECT_EQ(HandleRequest(tv, Hello("4711"), "127.0.0.1", normal).Status, 200);
    const Outcome outcome = HandleRequest(tv, Key(24), "127.0.0.1", normal);
    EXPECT_EQ(outcome.Status, 200);
    EXPECT_EQ(outcome.Reply, ReplyKind::Answer);
    EXPECT_EQ(outcome.What, "key 24 (Vol+)");
    EXPECT_EQ(tv.Volume(), 11);
}

TEST(RequestHandling, RefusesOtherMethodsAndBadEnvelopesWith400)
{
    // The set is never paired here, so a 400 instead of a 401 shows that method, envelope and path
    // are judged before pairing.
    TvState tv("4711");
    HttpRequest put = Key(24);
    put.Method = "PUT";
    const Outcome refused = HandleRequest(tv, put, "127.0.0.1", {});
    EXPECT_EQ(refused.Status, 400);
    EXPECT_EQ(refused.What, "PUT /udap/api/command");

    EXPECT_EQ(HandleRequest(tv, Post("/udap/api/command", "<envelope>"), "127.0.0.1", {}).Status, 400);
    // The body is a valid command, so the path alone causes the refusal.
    EXPECT_EQ(HandleRequest(tv, Post("/udap/api/other", Key(24).Body), "127.0.0.1", {}).Status, 400);
    // A request that could not be parsed reaches no set at all; the parser's reason is carried on
    // in the note.
    const Outcome unreadable = HandleUnreadable("malformed request line", {});
    EXPECT_EQ(unreadable.Status, 400);
    EXPECT_EQ(unreadable.Note, "malformed request line");
}

TEST(RequestHandling, TestModesAnswerAsToldAndChangeNothing)
{
    struct ModeCase {
        AnswerMode Mode;
        ReplyKind Reply;
        int Status;
    };
    // The first flag gives silence, the second closes the connection, and the number is a fixed
    // status. Silence wins over closing, and both win over a status: with both flags and 200 set,
    // the outcome is Silent. Status is 0 whenever nothing is sent.
    const ModeCase cases[] = {
        {AnswerMode{false, false, 503}, ReplyKind::Answer, 503},
        {AnswerMode{false, false, 204}, ReplyKind::Answer, 204},
        {AnswerMode{true, false, std::nullopt}, ReplyKind::Silent, 0},
        {AnswerMode{false, true, std::nullopt}, ReplyKind::Close, 0},
        {AnswerMode{true, true, 200}, ReplyKind::Silent, 0},
        {AnswerMode{false, true, 200}, ReplyKind::Close, 0},
    };
    for (const ModeCase& c : cases) {
        TvState tv("4711");
        // A right key, a key press and garbage must all end alike, as the mode decides before the
        // request is looked at closely.
        for (const HttpRequest& request : {Hello("4711"), Key(24), Post("/x", "garbage")}) {
            const Outcome outcome = HandleRequest(tv, request, "127.0.0.1", c.Mode);
            EXPECT_EQ(outcome.Reply, c.Reply) << request.Path;
            EXPECT_EQ(outcome.Status, c.Status) << request.Path;
        }
        EXPECT_EQ(HandleUnreadable("x", c.Mode).Status, c.Status);
        // The Hello carried the right key, yet the address stays unpaired and the volume at its
        // starting 10.
        EXPECT_FALSE(tv.IsPaired("127.0.0.1"));
        EXPECT_EQ(tv.Volume(), 10);
    }
}

TEST(RequestHandling, LogLineShowsRequestOutcomeAndState)
{
    TvState tv("4711");
    HandleRequest(tv, Hello("4711"), "127.0.0.1", {});
    const Outcome vol = HandleRequest(tv, Key(24), "127.0.0.1", {});
    // The state after the arrow is read from the set at the time of the call, so the line shows
    // the volume the request led to, 11.
    EXPECT_EQ(LogLine("[tvsim 127.0.0.1]", 12, vol, tv),
              "[tvsim 127.0.0.1] #12 key 24 (Vol+) -> power=on volume=11 mute=off channel=1 input=TV "
              "menu=none pointer=960,540 visible=no drag=off clicks=0");

    const Outcome refused = HandleRequest(tv, Key(24), "127.0.0.9", {});
    // The 69 characters reach through the arrow and its space, leaving the state out of the
    // comparison.
    EXPECT_EQ(LogLine("[p]", 13, refused, tv).substr(0, 69),
              "[p] #13 key 24 (Vol+): 401 Unauthorized, 127.0.0.9 has not paired -> ");

    // Showing the key works from an address that has not paired, since a client needs to see the
    // key before it can pair.
    const Outcome shown = HandleRequest(
        tv, Post("/udap/api/pairing", Xml + R"(<envelope><api type="pairing"><name>showKey</name></api></envelope>)"),
        "127.0.0.9", {});
    EXPECT_NE(LogLine("[p]", 14, shown, tv).find("#14 showKey: pairing key shown on screen: 4711 -> "),
              std::string::npos);

    // A request left unanswered is still logged, with the silence in place of a status.
    const Outcome silent = HandleRequest(tv, Key(24), "127.0.0.1", AnswerMode{true, false, std::nullopt});
    EXPECT_NE(LogLine("[p]", 15, silent, tv).find("#15 key 24 (Vol+): no answer (silent) -> "), std::string::npos);
}

TEST(RequestHandling, LogLineEscapesWhatTheRequestSaid)
{
    HttpRequest get;
    get.Method = "GET";
    get.Path = "/\xC3\xA9\x1b[2J";
    get.Version = "HTTP/1.1";
    struct Case {
        HttpRequest Request;
        std::string Shown; // the line from the number to " -> "
    };
    // Bytes outside printable ASCII are written as \x and two hex digits. A line break inside a
    // path therefore cannot start a second log line that looks genuine, and an escape byte cannot
    // steer the terminal.
    const std::vector<Case> cases{
        {Hello("a\nb\x1b]0;x\x07"), "#1 hello with key \"a\\x0ab\\x1b]0;x\\x07\": 401 Unauthorized, "
                                    "wrong pairing key -> "},
        {Post("/udap/api/x\r\n[tvsim 127.0.0.1] #2 forged", ""),
         "#1 POST /udap/api/x\\x0d\\x0a[tvsim 127.0.0.1] #2 forged: 400 Bad Request, unknown path "
         "/udap/api/x\\x0d\\x0a[tvsim 127.0.0.1] #2 forged -> "},
        {Post("/udap/api/command",
              Xml + R"(<envelope><api type="command"><name>)" + "Caf\xC3\xA9\x1b" + "</name></api></envelope>"),
         "#1 POST /udap/api/command: 400 Bad Request, unknown request command/Caf\\xc3\\xa9\\x1b -> "},
        {get, "#1 GET /\\xc3\\xa9\\x1b[2J: 404 Not Found, no such document -> "},
    };
    for (const Case& c : cases) {
        TvState tv("4711");
        const std::string line = LogLine("[p]", 1, HandleRequest(tv, c.Request, "127.0.0.1", {}), tv);
        // The 4 added is the length of "[p] ", the prefix that Shown leaves out.
        EXPECT_EQ(line.substr(0, c.Shown.size() + 4), "[p] " + c.Shown) << line;
        // Where char is signed, bytes from 0x80 up are negative and fail the lower bound; where it
        // is unsigned they fail the upper one. The cast prints 0xC3 as 195 instead of -61.
        for (const char byte : line)
            ASSERT_TRUE(byte >= 0x20 && byte < 0x7F)
                << "a raw byte " << int(static_cast<unsigned char>(byte)) << ": " << line;
    }
}

TEST(RequestHandling, RecordFrameKeepsEveryByte)
{
    // The length is given because the text holds a zero byte, at which a plain literal would end.
    const std::string raw("POST /\r\n\0\xff\n", 11);
    const std::string frame = RecordFrame(3, 1234, raw);
    // The last header number is the count of raw bytes, 11 here, so a reader can find the end even
    // when the bytes contain newlines. The newline added after them is not counted; an empty
    // request thus leaves two newlines in a row.
    EXPECT_EQ(frame, "=== 3 1234 11\n" + raw + "\n");
    EXPECT_EQ(RecordFrame(1, 0, ""), "=== 1 0 0\n\n");
}

TEST(RequestHandling, StateFileHasOneValuePerLine)
{
    TvState tv("4711");
    HandleRequest(tv, Hello("4711"), "127.0.0.1", {});
    HandleRequest(tv, Key(47), "127.0.0.1", {});
    HandleRequest(tv, Key(26), "127.0.0.1", {});
    // Opening the input list highlights the current input, and muting leaves the list open. The
    // request count and last status are handed in, not read from the set.
    const auto values = ParseLines(StateFile(tv, 3, 200));
    const std::map<std::string, std::string> expected{
        {"power", "on"},   {"volume", "10"},       {"mute", "on"},      {"channel", "1"},        {"entry", ""},
        {"input", "TV"},   {"menu", "inputs"},     {"highlight", "TV"}, {"pointer_x", "960"},    {"pointer_y", "540"},
        {"visible", "no"}, {"drag", "off"},        {"clicks", "0"},     {"paired", "127.0.0.1"}, {"key", "4711"},
        {"requests", "3"}, {"last_status", "200"},
    };
    EXPECT_EQ(values, expected);
}

} // namespace
} // namespace tvsim

namespace tvsim {
namespace {

HttpRequest Get(std::string path)
{
    HttpRequest request;
    request.Method = "GET";
    request.Path = std::move(path);
    request.Version = "HTTP/1.1";
    return request;
}

TEST(RequestHandling, GetServesTheDescriptionAndNothingElse)
{
    TvState tv("4711");
    // Taken before any request, so the comparison further down covers the whole state and not just
    // chosen fields.
    const std::string before = tv.StateFileText();
    const Outcome served = HandleRequest(tv, Get("/udap/api/data?target=netrcu.xml"), "127.0.0.1", {}, "<doc/>");
    EXPECT_EQ(served.Status, 200);
    EXPECT_EQ(served.Document, "<doc/>");
    EXPECT_EQ(served.What, "GET /udap/api/data?target=netrcu.xml");
    // The target must match in full, and a GET on the command path is a missing document, not a
    // bad request as a PUT would be.
    for (const char* path : {"/", "/udap/api/data", "/udap/api/data?target=other.xml", "/udap/api/command"}) {
        const Outcome missing = HandleRequest(tv, Get(path), "127.0.0.1", {}, "<doc/>");
        EXPECT_EQ(missing.Status, 404) << path;
        EXPECT_EQ(missing.Document, "") << path;
    }
    // Reading the description neither pairs the reader nor changes the set.
    EXPECT_EQ(tv.StateFileText(), before);
    EXPECT_EQ(HandleRequest(tv, Key(24), "127.0.0.1", {}).Status, 401);
    // The answer modes for tests apply to it like to any request.
    const Outcome fixed = HandleRequest(tv, Get("/udap/api/data?target=netrcu.xml"), "127.0.0.1",
                                        AnswerMode{false, false, 503}, "<doc/>");
    // A fixed status comes without the document, even at the path that would serve it.
    EXPECT_EQ(fixed.Status, 503);
    EXPECT_EQ(fixed.Document, "");
}

} // namespace
} // namespace tvsim
