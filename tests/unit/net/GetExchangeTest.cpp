// The exchange that keeps the answer's body: the body handed back, the cap,
// and the same limits as every exchange; first scripted, then over sockets
// against the fake television.
#include <gtest/gtest.h>

#include <array>
#include <charconv>
#include <chrono>
#include <string>
#include <vector>

#include "net/Exchange.h"
#include "net/GetRequest.h"
#include "net/Sockets.h"
#include "support/faketv/FakeTv.h"
#include "support/net/FakeNetwork.h"
#include "udap/Envelopes.h"
#include "udap/UserAgent.h"

namespace brisvane {
namespace {

using namespace std::chrono_literals;
using test::Answer;
using test::FakeTv;
using test::ManualClock;
using test::ScriptedNetwork;
using test::Step;

using test::Pieces;

// The four values differ, so a number in the connector's log shows which limit was used: 111 for
// the connect, 222 for an ordinary wait. The 60000 for the whole answer is too large to end a
// scripted exchange that takes no time.
constexpr ExchangeLimits Limits{111, 222, 3333, 60000};

TEST(GetExchangeScripted, HandsBackTheBodyWithTheUsualLimits)
{
    ManualClock clock;
    ScriptedNetwork connector(clock);
    // The announced 11 bytes arrive as 3 + 5 + 3, with the first three in the same piece as the
    // head. The body must therefore be joined across reads and kept apart from the header bytes.
    connector.answers.push_back(Pieces({"HTTP/1.1 200 OK\r\nContent-Length: 11\r\n\r\nhel", "lo wo", "rld"}));
    // Old text in the string shows that the exchange replaces what the caller passes in and does
    // not append to it.
    std::string body = "left over";
    EXPECT_EQ(Exchange(connector, "10.1.2.3", 1990, "GET / HTTP/1.1\r\n\r\n", Limits, 64, body, clock),
              ExchangeOutcome::Success);
    EXPECT_EQ(body, "hello world");
    EXPECT_EQ(connector.log.Connects, std::vector<std::string>{"10.1.2.3:1990 111"});
    EXPECT_EQ(connector.log.Sent, std::vector<std::string>{"GET / HTTP/1.1\r\n\r\n"});
    // One wait for each of the three pieces. A fourth would mean that the exchange went on reading
    // after the announced length was in.
    EXPECT_EQ(connector.log.Waits, (std::vector<std::uint32_t>{222, 222, 222}));
}

TEST(GetExchangeScripted, OutcomesLeaveNoBodyUnlessTheySucceed)
{
    struct Case {
        const char* Name;
        test::Script Answer;
        std::size_t Cap;
        ExchangeOutcome Expected;
        std::string Body;
    };
    // With a cap of 4, "ab" + "cd" just fits and "ab" + "cde" is one byte too many. In the
    // announced case the script falls silent after the head, so Rejected instead of TimedOut
    // proves that Content-Length alone decided it. The chunked answer has more than 4 bytes on the
    // wire but only 2 + 1 of data, so the cap counts decoded bytes; its script also ends in
    // silence, so success has to come from the zero chunk.
    const Case cases[] = {
        {"until close", Pieces({"HTTP/1.1 200 OK\r\n\r\nab", "cd"}, Step::End), 4, ExchangeOutcome::Success, "abcd"},
        {"until close, over the cap", Pieces({"HTTP/1.1 200 OK\r\n\r\nab", "cde"}, Step::End), 4,
         ExchangeOutcome::Rejected, ""},
        {"announced over the cap", Pieces({"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n"}, Step::Timeout), 4,
         ExchangeOutcome::Rejected, ""},
        {"chunked",
         Pieces({"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nab\r\n", "1\r\nc\r\n0\r\n\r\n"},
                Step::Timeout),
         4, ExchangeOutcome::Success, "abc"},
        {"404", Pieces({"HTTP/1.1 404 N\r\nContent-Length: 2\r\n\r\nab"}, Step::End), 4, ExchangeOutcome::Rejected, ""},
        {"silence inside the body", Pieces({"HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nab"}, Step::Timeout), 4,
         ExchangeOutcome::TimedOut, ""},
        {"reset inside the body", Pieces({"HTTP/1.1 200 OK\r\n\r\nab"}, Step::Fail), 4, ExchangeOutcome::Broken, ""},
    };
    for (const Case& c : cases) {
        ManualClock clock;
        ScriptedNetwork connector(clock);
        connector.answers.push_back(c.Answer);
        // Starting from stale text makes the empty expectations meaningful: a failing exchange has
        // to clear the string, even when part of a body such as "ab" had already arrived.
        std::string body = "left over";
        EXPECT_EQ(Exchange(connector, "h", 1, "r", Limits, c.Cap, body, clock), c.Expected) << c.Name;
        EXPECT_EQ(body, c.Body) << c.Name;
    }

    ManualClock clock;
    // With no answer scripted the connection is refused, so this checks that the body is cleared
    // even when there was never an answer to read.
    ScriptedNetwork refusing(clock);
    std::string body = "left over";
    EXPECT_EQ(Exchange(refusing, "h", 1, "r", Limits, 4, body, clock), ExchangeOutcome::ConnectFailed);
    EXPECT_EQ(body, "");
}

// A television that sends a byte now and then is still bounded by the whole-answer limit.
TEST(GetExchangeScripted, ATricklingBodyMeetsTheWholeAnswerLimit)
{
    ManualClock clock;
    ScriptedNetwork connector(clock);
    // The last field of a step is the time in milliseconds before it arrives. A hundred bytes at
    // 200 ms would take 20 s in all, while no single gap comes near the 500 ms wait limit.
    test::Script script{{Step::Bytes, "HTTP/1.1 200 OK\r\n\r\n", 0}};
    for (int i = 0; i < 100; ++i) script.push_back({Step::Bytes, "x", 200});
    connector.answers.push_back(script);
    std::string body;
    // The cap of 1000 is far above the 100 scripted bytes, so only the 3000 ms bound can end this
    // exchange.
    EXPECT_EQ(Exchange(connector, "h", 1, "r", ExchangeLimits{500, 500, 2000, 3000}, 1000, body, clock),
              ExchangeOutcome::TimedOut);
    EXPECT_EQ(body, "");
    // One wait for the head and 3000 / 200 = 15 for body bytes make 16; the seventeenth leaves
    // room for a last wait that runs into the bound.
    EXPECT_LE(connector.log.Waits.size(), 17u) << "3000 ms of 200 ms pieces, and no more";
}

// ---- Real sockets against the fake television ----

constexpr ExchangeLimits FetchLimits{500, 500, 2000, 10000};

// Chunk sizes are written in hexadecimal without a prefix. Sixteen digits hold any 64-bit value,
// so the conversion cannot run out of room, and since to_chars adds no terminator the string is
// built from the end pointer.
std::string Hex(std::size_t value)
{
    std::array<char, 16> digits{};
    const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), value, 16);
    return std::string(digits.data(), result.ptr);
}

TEST(GetExchangeOverSockets, FetchesTheDocumentTheWayTheTelevisionSendsIt)
{
    const std::string document = "<root><device><friendlyName>Den</friendlyName></device></root>";
    // The first chunk's size "10" is hexadecimal for the 16 characters taken by substr. The
    // document has 62 characters, so the second chunk holds 46 and is announced as "2e".
    const std::string chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10\r\n" + document.substr(0, 16) +
                                "\r\n" + Hex(document.size() - 16) + "\r\n" + document.substr(16) + "\r\n0\r\n\r\n";
    struct Case {
        const char* Name;
        Answer Script;
        ExchangeOutcome Expected;
        std::string Body;
    };
    // Pieces of 7 and 9 bytes cut through header lines, chunk sizes and line ends, so parsing
    // cannot rely on a read stopping at a boundary. The 5000 bytes come without a length, so the
    // cap of 4096 is met while reading and not in the head.
    const Case cases[] = {
        {"length, in pieces",
         Answer().Drip("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(document.size()) + "\r\n\r\n" + document,
                       9, 3ms),
         ExchangeOutcome::Success, document},
        {"chunked, in pieces", Answer().Drip(chunked, 7, 3ms), ExchangeOutcome::Success, document},
        {"until close",
         Answer::Raw("HTTP/1.1 200 OK\r\n\r\n" + document.substr(0, 20)).Pause(30ms).Send(document.substr(20)),
         ExchangeOutcome::Success, document},
        {"over the cap", Answer::Raw("HTTP/1.1 200 OK\r\n\r\n" + std::string(5000, 'x')), ExchangeOutcome::Rejected,
         ""},
        {"404", Answer::Raw("HTTP/1.1 404 Not Found\r\nContent-Length: 3\r\n\r\nnop"), ExchangeOutcome::Rejected, ""},
        {"silent", Answer::Silent(), ExchangeOutcome::TimedOut, ""},
    };
    const auto connector = MakeSystemNetwork();
    int n = 1;
    for (const Case& c : cases) {
        const std::string address = "127.0.83." + std::to_string(n++);
        FakeTv tv(address);
        ASSERT_TRUE(tv.Listening()) << address;
        tv.SetDefaultAnswer(c.Script);
        const std::string request =
            WireGetRequest(address, FakeTv::DefaultPort, "/udap/description.xml", UdapUserAgent);
        std::string body;
        EXPECT_EQ(Exchange(*connector, address, FakeTv::DefaultPort, request, FetchLimits, 4096, body), c.Expected)
            << c.Name;
        EXPECT_EQ(body, c.Body) << c.Name;
        const auto requests = tv.Finish();
        ASSERT_EQ(requests.size(), 1u) << c.Name;
        // The expected bytes are spelled out instead of compared with the request variable, so
        // this checks the text built by WireGetRequest as well as its delivery. Failing cases must
        // also show exactly one request: nothing is sent again.
        EXPECT_EQ(requests[0].Raw, "GET /udap/description.xml HTTP/1.1\r\nHost: " + address +
                                       ":8080\r\nConnection: close\r\nUser-Agent: UDAP/2.0\r\n\r\n")
            << c.Name;
    }
}

} // namespace
} // namespace brisvane
