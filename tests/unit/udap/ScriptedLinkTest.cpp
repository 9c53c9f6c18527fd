// The exchange's limits and the link's rules on a scripted in-memory connector
// and a fake clock: no socket, no wall-clock wait. The real-socket tests beside
// this one prove the adapters.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "net/Exchange.h"
#include "support/net/FakeNetwork.h"
#include "udap/TvLink.h"

namespace brisvane {
namespace {

using std::chrono::milliseconds;
using test::AnswersOk;
using test::ManualClock;
using test::OkAnswer;
using test::ScriptedNetwork;
using test::Step;

// Every piece arrives within the 500 ms wait for a single read, so that wait never ends the
// exchange; the 10000 ms limit on the whole answer has to.
TEST(ScriptedExchange, AnAnswerThatTricklesIsCutAtTheWholeAnswerLimitAndTheLastWaitIsWhatIsLeft)
{
    ManualClock clock;
    ScriptedNetwork connector(clock);
    std::deque<Step> trickle;
    for (int i = 0; i < 100; ++i) trickle.push_back({Step::Bytes, "X", 300}); // a header line that never ends
    connector.answers.push_back(trickle);
    // The third value is the wait used after an answer has already failed, and the last is the
    // limit for the whole answer.
    const ExchangeLimits limits{500, 500, 2000, 10000};

    const milliseconds start = clock.Steady;
    EXPECT_EQ(Exchange(connector, "tv", 8080, "request", limits, clock), ExchangeOutcome::TimedOut);
    EXPECT_EQ(clock.Steady - start, milliseconds(10200)) << "34 pieces of 300 ms pass the 10 s limit";
    // After 33 pieces the clock stands at 33 * 300 = 9900 ms, which leaves 100 ms for the 34th
    // wait. That piece still takes its 300 ms on the fake clock, hence the 10200 above.
    ASSERT_EQ(connector.log.Waits.size(), 34u);
    EXPECT_EQ(connector.log.Waits.front(), 500u);
    EXPECT_EQ(connector.log.Waits.back(), 100u) << "the last wait is bounded by what is left of the answer";
    EXPECT_EQ(connector.log.Connects, std::vector<std::string>{"tv:8080 500"});
    EXPECT_EQ(connector.log.Sent, std::vector<std::string>{"request"});
}

// Once the status line has settled the result, a later time-out must not replace it: the outcome
// stays Rejected and does not become TimedOut.
TEST(ScriptedExchange, OnceTheAnswerFailsItsRestGetsTheDrainWaitAndATimeOutIsARejection)
{
    ManualClock clock;
    ScriptedNetwork connector(clock);
    // The head promises 9 body bytes but 3 arrive, so the exchange has to read again. That second
    // read waits 2000 ms, not 500, and then times out.
    connector.answers.push_back(
        {{Step::Bytes, "HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\nabc", 5}, {Step::Timeout, "", 0}});
    const ExchangeLimits limits{500, 500, 2000, 10000};
    EXPECT_EQ(Exchange(connector, "tv", 8080, "r", limits, clock), ExchangeOutcome::Rejected);
    EXPECT_EQ(connector.log.Waits, (std::vector<std::uint32_t>{500, 2000}));
}

// Separates the ways an exchange can end: a time-out with no bytes, a transport failure part way
// through, and an orderly close before the head is complete each give a different outcome.
TEST(ScriptedExchange, OutcomesOfTheTransport)
{
    struct Case {
        const char* Name;
        std::deque<Step> Steps;
        ExchangeOutcome Expected;
    };
    const Case cases[] = {
        {"ok", AnswersOk(), ExchangeOutcome::Success},
        {"ok in pieces",
         {{Step::Bytes, OkAnswer.substr(0, 10), 1}, {Step::Bytes, OkAnswer.substr(10), 1}},
         ExchangeOutcome::Success},
        {"silence", {{Step::Timeout, "", 0}}, ExchangeOutcome::TimedOut},
        {"reset", {{Step::Bytes, "HTTP/1.1 2", 1}, {Step::Fail, "", 0}}, ExchangeOutcome::Broken},
        {"closed before the head ends",
         {{Step::Bytes, "HTTP/1.1 200 OK\r\n", 1}, {Step::End, "", 0}},
         ExchangeOutcome::Rejected},
    };
    for (const Case& c : cases) {
        // A fresh clock and network for each case keep elapsed time and unused answers from
        // leaking into the next one.
        ManualClock clock;
        ScriptedNetwork connector(clock);
        connector.answers.push_back(c.Steps);
        EXPECT_EQ(Exchange(connector, "tv", 8080, "r", ExchangeLimits{}, clock), c.Expected) << c.Name;
    }
    ManualClock clock;
    // No answer is queued, and the scripted network then refuses the connection itself.
    ScriptedNetwork refused(clock);
    EXPECT_EQ(Exchange(refused, "tv", 8080, "r", ExchangeLimits{}, clock), ExchangeOutcome::ConnectFailed);
}

// The requests as the television must see them, spelled out: the code under test
// does not build what it is checked against.
std::string Wire(const std::string& path, const std::string& body)
{
    // The length comes from the body passed in, so callers spell out only the path and the body.
    // The host is fixed to the address that the rig's target uses.
    return "POST " + path +
           " HTTP/1.1\r\n"
           "Connection: close\r\n"
           "Content-Type: text/xml\r\n"
           "Content-Length: " +
           std::to_string(body.size()) +
           "\r\n"
           "Host: 127.0.0.9:8080\r\n"
           "Accept: */*\r\n"
           "User-Agent: UDAP/2.0\r\n"
           "\r\n" +
           body;
}
// Must stay above Hello4711, which is built from it: within one source file, such objects are
// initialised in the order they are defined.
const std::string Declaration = R"(<?xml version="1.0" encoding="utf-8"?>)";
const std::string Hello4711 =
    Wire("/udap/api/pairing",
         Declaration +
             R"(<envelope><api type="pairing"><name>hello</name><value>4711</value><port></port></api></envelope>)");
std::string KeyInput(const std::string& code)
{
    return Wire("/udap/api/command", Declaration +
                                         R"(<envelope><api type="command"><name>HandleKeyInput</name><value>)" + code +
                                         R"(</value></api></envelope>)");
}

// The member order matters: the network is built on the clock and the link on both, and members
// are constructed in the order they are declared. The target's key matches the one in Hello4711.
struct Rig {
    Rig() : connector(clock), link(connector, clock, LinkLimits{}) {}
    ManualClock clock;
    ScriptedNetwork connector;
    TvLink link;
    const TvTarget target{"127.0.0.9", "4711"};
};

// One Post makes two exchanges, the pairing hello and then the key, each on its own connection.
// The single 10 ms sleep shows that the rest is taken once per Post, not once per request.
TEST(ScriptedLink, AnUnpairedKeyPairsFirstAndRestsTenMs)
{
    Rig rig;
    rig.connector.answers = {AnswersOk(), AnswersOk()};
    EXPECT_TRUE(rig.link.Post(rig.target, {21, CommandKind::Key}));
    EXPECT_EQ(rig.connector.log.Sent, (std::vector<std::string>{Hello4711, KeyInput("21")}));
    EXPECT_EQ(rig.connector.log.Connects, (std::vector<std::string>{"127.0.0.9:8080 500", "127.0.0.9:8080 500"}));
    EXPECT_EQ(rig.clock.Sleeps, std::vector<std::uint32_t>{10});
    EXPECT_TRUE(rig.link.Paired());
    EXPECT_EQ(rig.clock.TickReads, 0) << "the link reads no tick count: the menu tick is the remote's";
}

TEST(ScriptedLink, TouchKindsUseTheTouchLimits)
{
    Rig rig;
    rig.connector.answers = {AnswersOk(), AnswersOk(), AnswersOk()};
    // Uses up the first two answers and connections, so index 2 below is the touch move.
    ASSERT_TRUE(rig.link.Post(rig.target, {24, CommandKind::Key})); // pairs, then Vol+
    EXPECT_TRUE(rig.link.Post(rig.target, {0, CommandKind::Move, 3, -4}));
    ASSERT_EQ(rig.connector.log.Connects.size(), 3u);
    // The connect limit is 5000 ms for a move, against 500 ms for pairing and keys.
    EXPECT_EQ(rig.connector.log.Connects[2], "127.0.0.9:8080 5000");
    EXPECT_EQ(rig.connector.log.Sent[2],
              Wire("/udap/api/command", Declaration + R"(<envelope><api type="command"><name>HandleTouchMove</name>)"
                                                      R"(<x>3</x><y>-4</y></api></envelope>)"));
}

TEST(ScriptedLink, AFailedRequestReportsFailureAndUnpairsWithoutResting)
{
    Rig rig;
    // Two answers are enough because the first Post has key code 0, which pairs without sending a
    // key input. The time-out is therefore left for the second Post.
    rig.connector.answers = {AnswersOk(), {{Step::Timeout, "", 0}}};
    ASSERT_TRUE(rig.link.Post(rig.target, {0, CommandKind::Key}));
    ASSERT_TRUE(rig.link.Paired());
    EXPECT_FALSE(rig.link.Post(rig.target, {21, CommandKind::Key}));
    EXPECT_FALSE(rig.link.Paired());
    // The one sleep belongs to the first, successful Post; the failed one adds none.
    EXPECT_EQ(rig.clock.Sleeps, std::vector<std::uint32_t>{10}) << "the rest after a failure is the remote's";
    EXPECT_EQ(rig.connector.log.Waits.back(), 500u);
}

TEST(ScriptedLink, UnpairMakesTheNextCommandPairAgain)
{
    Rig rig;
    rig.connector.answers = {AnswersOk(), AnswersOk(), AnswersOk()};
    // Code 0 sends the hello alone, so after Unpair the second hello is at index 1 and the key at
    // index 2. Had the code 0 gone out as a key input, four requests would have been logged.
    ASSERT_TRUE(rig.link.Post(rig.target, {0, CommandKind::Key}));
    rig.link.Unpair();
    EXPECT_FALSE(rig.link.Paired());
    EXPECT_TRUE(rig.link.Post(rig.target, {24, CommandKind::Key}));
    ASSERT_EQ(rig.connector.log.Sent.size(), 3u);
    EXPECT_EQ(rig.connector.log.Sent[1], Hello4711);
    EXPECT_EQ(rig.connector.log.Sent[2], KeyInput("24"));
}

} // namespace
} // namespace brisvane
